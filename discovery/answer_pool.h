// The answers to peers' datagrams, off the discovery receivers. An accepted "notify" or
// "request" is answered by an address announcement to its sender, but only as the
// limits of answer_limits.h allow (the sender's address may be forged), by one of a few
// threads of their own, each connect bounded by a timeout; a receiver only queues the
// answer and goes on reading. An answer that cannot connect is shown in a box at most
// once a minute per address and one box at a time; the other failures go to the
// standard error.
#pragma once

#include "platform/winsock.h"

// Fresh limits, an empty queue and the answering threads, with answerTuning's figures
// as they are now.
void StartAnswers();
// Drops the answers still waiting; a thread in the middle of one ends after it. Until
// the next start nothing is queued.
void StopAnswers();
// An accepted datagram from source: queues its answer if the limits give it one.
// Never waits for the network or a box.
void QueueAnswer(in_addr source);
