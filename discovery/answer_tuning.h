// Discovery's figures for answering peers, in one place, each with its reason. Every
// accepted "notify" or "request" is answered by a TCP connection to its sender, and the
// sender's address is whatever the datagram says: these figures keep a storm of forged
// datagrams from turning the program into a flood of connections towards someone else,
// or into a stack of error boxes. StartDiscovery reads them, so a test may set them
// (AnswerTuningOverride in the tests' support) before it starts discovery; the program
// itself never changes them.
#pragma once

#include <cstddef>

#include "platform/windef.h"

struct AnswerTuning {
    // One source address is answered at most once in this time. A datagram that comes
    // sooner has its answer wait for the end of the interval (one waiting answer per
    // source: later ones would say the same), so a user who presses Request IP twice
    // still gets the second answer.
    DWORD sourceIntervalMs = 1000;
    // All sources together: a token bucket refilled with this many answers a second,
    // holding at most this many, so a burst of peers starting together is answered at
    // once while a storm from forged addresses gets 20 connections a second.
    DWORD answersPerSecond = 20;
    DWORD answerBurst = 128;
    // Answers that find the bucket empty wait for the tokens to come, this many at most,
    // instead of being dropped: a crowd of peers starting together (more than the burst)
    // is answered a little later, while a storm gets no more connections a second than
    // the bucket gives, and waits no longer than this many answers take to earn.
    size_t deferredAnswersMax = 16;
    // Sources remembered at once. Every source answered within one interval holds an
    // entry, and the bucket answers at most burst + rate in one, so with this many a
    // source the bucket would answer is never turned away for want of room.
    size_t sourcesMax = 256;
    // The threads that answer, and the answers that may wait for them (those waiting
    // for their source's interval included); an answer that finds the queue full is
    // dropped. Answers never run on a discovery receiver, which goes on reading.
    int answerThreads = 2;
    size_t queuedAnswersMax = 64;
    // A connect that has not completed by then fails: an address that drops the
    // connection attempt holds an answering thread no longer than this.
    DWORD connectTimeoutMs = 3000;
    // A failed answer is shown in a box at most once in this time per address, and
    // only while no other such box is up; every other failure goes to the standard
    // error. Addresses remembered for it at once (one that finds no room gets no box).
    DWORD failureBoxIntervalMs = 60000;
    size_t failureAddressesMax = 64;
};

// The figures in force. Written only by tests, before they start discovery.
extern AnswerTuning answerTuning;
