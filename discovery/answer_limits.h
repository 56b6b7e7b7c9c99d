// Which accepted datagrams get an answer, and when: a token bucket over all answers and
// a bounded table of the sources answered last. Pure functions of the state and of the
// time the caller passes in (milliseconds of a steady clock that never goes back), so a
// caller holds the state under its own lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "discovery/answer_tuning.h"

// Addresses, each with the time of its last turn, at most as many as the caller says.
struct RecentAddress {
    uint32_t address;
    uint64_t atMs;
};
struct RecentAddresses {
    std::vector<RecentAddress> entries;
};

struct AnswerLimits {
    uint64_t tokens = 0;  // thousandths of an answer
    // Thousandths owed to answers that wait for their tokens (at most deferredAnswersMax
    // answers' worth); tokens earned pay it off before they fill the bucket.
    uint64_t owed = 0;
    uint64_t refilledAtMs = 0;
    RecentAddresses sources;  // atMs: when the source's last answer goes (or went) out
};

// A full bucket and no source, at nowMs.
AnswerLimits FreshAnswerLimits(const AnswerTuning& tuning, uint64_t nowMs);

// Whether a datagram from source (network byte order) arriving at nowMs is answered,
// and if so not before atMs: nowMs, the end of the source's interval, or, when the
// bucket is empty, the time its token will have been earned (while no more than
// deferredAnswersMax answers wait so). An answer taken costs one token whether it goes
// now or later; a datagram not answered costs nothing.
struct AnswerTurn {
    bool answer;
    uint64_t atMs;
};
AnswerTurn TakeAnswerTurn(AnswerLimits& limits, const AnswerTuning& tuning, uint32_t source, uint64_t nowMs);

// True when address has had no turn in the intervalMs before nowMs, and then records
// this one; false when it had, or when all capacity entries are taken by addresses
// whose interval still runs.
bool TakeQuietTurn(RecentAddresses& recent, size_t capacity, uint32_t address, uint64_t nowMs, uint64_t intervalMs);
