// The answer limits over time the test passes in: each row feeds datagrams from
// sources at given times and says which are answered, and not before when.
#include <gtest/gtest.h>

#include <vector>

#include "discovery/answer_limits.h"

namespace {

// Checks, on a clock the tests supply, which datagrams get an answer and when. Each row runs its
// datagrams through TakeAnswerTurn against one AnswerLimits, which carries tokens, source
// intervals and waiting answers from one datagram to the next, so the order within a row matters.
// A simulated storm then holds the default figures to their totals, and a last table drives
// TakeQuietTurn over a RecentAddresses. Nothing sleeps: a turn names the time of its answer
// instead of waiting for it.
constexpr uint32_t A = 1, B = 2, C = 3, D = 4;
// The largest 64-bit value, which no row uses as a time, so it can share the field with real
// answer times.
constexpr uint64_t NO = ~uint64_t(0);  // not answered

// One arrival and its expected outcome. Times within a row never go back, as on a real clock.
struct Datagram {
    uint32_t source;
    uint64_t atMs;
    uint64_t answeredAtMs;  // NO: not answered
};

// Small figures, so each row shows its limit in a few datagrams.
AnswerTuning Small(DWORD intervalMs, DWORD perSecond, DWORD burst, size_t sources) {
    AnswerTuning tuning;
    tuning.sourceIntervalMs = intervalMs;
    tuning.answersPerSecond = perSecond;
    tuning.answerBurst = burst;
    tuning.sourcesMax = sources;
    // With none deferred, a datagram that finds the bucket empty is refused. An answer can still
    // wait for its source's interval, as the second row shows.
    tuning.deferredAnswersMax = 0;
    return tuning;
}

// The same, with up to waiting answers kept for tokens still to come.
AnswerTuning Deferring(DWORD intervalMs, DWORD perSecond, DWORD burst, size_t waiting) {
    // Eight sources are more than these rows use, so the table's size never decides their outcome.
    AnswerTuning tuning = Small(intervalMs, perSecond, burst, 8);
    tuning.deferredAnswersMax = waiting;
    return tuning;
}

TEST(AnswerLimits, AnswerAsTheBucketAndTheSourceIntervalAllow) {
    // Worked through for the row where waiting answers are paid off first: at 2 tokens a second,
    // one is earned every 500 ms. A takes the only token at 0, B waits for the one at 500, and C,
    // coming at 600, for the one at 1000. Nobody waits for the token of 1500, so it fills the
    // bucket, which holds 1. D takes it at 2000, and the second D waits until 2500.
    struct Row {
        const char* title;
        AnswerTuning tuning;
        std::vector<Datagram> datagrams;
    } rows[] = {
        {"a source's first datagram is answered at once", Small(1000, 20, 128, 8), {{A, 5, 5}}},
        {"one within the interval waits for its end; further ones fold into it",
         Small(1000, 20, 128, 8),
         {{A, 0, 0}, {A, 10, 1000}, {A, 20, NO}, {A, 999, NO}}},
        {"after the waiting answer's time, the interval counts from it",
         Small(1000, 20, 128, 8),
         {{A, 0, 0}, {A, 10, 1000}, {A, 1500, 2000}, {A, 3000, 3000}}},
        {"sources have intervals of their own", Small(1000, 20, 128, 8), {{A, 0, 0}, {B, 1, 1}, {A, 2, 1000}}},
        {"the burst, then nothing until tokens are earned",
         Small(0, 2, 3, 8),
         {{A, 0, 0}, {B, 0, 0}, {C, 0, 0}, {D, 0, NO}, {D, 499, NO}, {D, 500, 500}, {A, 500, NO}}},
        {"sustained: one answer for each token earned",
         Small(0, 2, 1, 8),
         {{A, 0, 0}, {A, 400, NO}, {A, 500, 500}, {A, 999, NO}, {A, 1000, 1000}}},
        {"a long quiet fills the bucket no higher than the burst",
         Small(0, 20, 2, 8),
         {{A, 0, 0}, {A, 0, 0}, {A, 0, NO}, {A, 3600000, 3600000}, {A, 3600000, 3600000}, {A, 3600000, NO}}},
        {"a waiting answer takes its token when it is given",
         Small(1000, 0, 2, 8),
         {{A, 0, 0}, {A, 1, 1000}, {B, 2, NO}}},
        {"a datagram turned away costs no token",
         Small(1000, 0, 2, 1),
         {{A, 0, 0}, {B, 1, NO}, {B, 2, NO}, {A, 3, 1000}}},
        {"a full table turns a new source away until an entry's interval has run out",
         Small(1000, 20, 128, 2),
         {{A, 0, 0}, {B, 0, 0}, {C, 999, NO}, {C, 1000, 1000}, {A, 1000, 1000}, {B, 1001, NO}}},
        {"an entry with an answer still waiting is never given away",
         Small(1000, 20, 128, 1),
         {{A, 0, 0}, {A, 1, 1000}, {B, 1500, NO}, {B, 2000, 2000}}},
        {"no interval: every datagram is answered while tokens last",
         Small(0, 0, 3, 1),
         {{A, 0, 0}, {A, 0, 0}, {B, 0, 0}, {B, 0, NO}}},
        {"an empty bucket keeps answers waiting for their tokens, as many as may wait",
         Deferring(0, 2, 1, 2),
         {{A, 0, 0}, {B, 0, 500}, {C, 0, 1000}, {D, 0, NO}, {D, 1000, 1500}}},
        {"a kept answer goes at the later of its source's interval and its token",
         Deferring(1000, 2, 1, 2),
         {{A, 0, 0}, {A, 10, 1000}, {B, 20, 1000}, {C, 30, NO}}},
        {"tokens earned pay the waiting answers off before they fill the bucket",
         Deferring(0, 2, 1, 1),
         {{A, 0, 0}, {B, 0, 500}, {C, 600, 1000}, {D, 2000, 2000}, {D, 2000, 2500}}},
        {"no rate: nothing is ever earned, so nothing waits", Deferring(0, 0, 1, 4), {{A, 0, 0}, {B, 0, NO}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        // Fresh limits for each row, started at time 0 with a full bucket, so no row inherits
        // tokens or sources from the one before.
        AnswerLimits limits = FreshAnswerLimits(row.tuning, 0);
        for (size_t i = 0; i < row.datagrams.size(); ++i) {
            const Datagram& d = row.datagrams[i];
            SCOPED_TRACE("datagram " + std::to_string(i));
            AnswerTurn turn = TakeAnswerTurn(limits, row.tuning, d.source, d.atMs);
            EXPECT_EQ(turn.answer, d.answeredAtMs != NO);
            // A refused turn has no answer time to compare.
            if (turn.answer) {
                EXPECT_EQ(turn.atMs, d.answeredAtMs);
            }
            // Checked after refused datagrams too, since a source turned away must not grow the
            // table either.
            EXPECT_LE(limits.sources.entries.size(), row.tuning.sourcesMax);
        }
    }
}

// The real figures: a storm of one datagram a millisecond for ten seconds from a
// hundred forged sources gets no more than the burst and 20 a second, and each source
// no more than one a second.
TEST(AnswerLimits, HoldAStormToTheBucketsBounds) {
    const AnswerTuning tuning;
    AnswerLimits limits = FreshAnswerLimits(tuning, 0);
    std::vector<std::vector<uint64_t>> answers(100);
    size_t total = 0;
    size_t withinTenSeconds = 0;
    // Each source comes back every 100 ms, far more often than its interval lets it be answered.
    for (uint64_t ms = 0; ms < 10000; ++ms) {
        uint32_t source = uint32_t(ms % 100);
        AnswerTurn turn = TakeAnswerTurn(limits, tuning, source, ms);
        if (!turn.answer) continue;
        ++total;
        if (turn.atMs < 10000) ++withinTenSeconds;
        answers[source].push_back(turn.atMs);
    }
    // The answers kept waiting for tokens go out later, never sooner.
    EXPECT_LE(withinTenSeconds, size_t(tuning.answerBurst + 10 * tuning.answersPerSecond));
    // Deferred answers count here although their time may lie past the ten seconds, hence the
    // extra allowance.
    EXPECT_LE(total, size_t(tuning.answerBurst + 10 * tuning.answersPerSecond) + tuning.deferredAnswersMax);
    // The lower bound keeps limits that refuse nearly everything from passing; it leaves one
    // second's tokens as slack.
    EXPECT_GE(total, size_t(tuning.answerBurst + 9 * tuning.answersPerSecond));
    // Compares the times answers go out, not when their datagrams came, so a deferred answer must
    // keep its distance as well.
    for (const std::vector<uint64_t>& times : answers)
        for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i], times[i - 1] + tuning.sourceIntervalMs);
    EXPECT_LE(limits.sources.entries.size(), tuning.sourcesMax);
}

TEST(AnswerLimits, AQuietTurnComesOncePerIntervalAndAddress) {
    struct Turn {
        uint32_t address;
        uint64_t atMs;
        bool taken;
    };
    // In the last row, with room for 2, C is refused at 20 because A and B both hold entries. A's
    // interval ends at exactly 60000, so C gets its place. A then finds no room at 60001 and must
    // wait until B's interval ends at 60010.
    struct Row {
        const char* title;
        size_t capacity;
        std::vector<Turn> turns;
    } rows[] = {
        {"once in the interval", 4, {{A, 0, true}, {A, 1, false}, {A, 59999, false}, {A, 60000, true}}},
        {"addresses apart", 4, {{A, 0, true}, {B, 1, true}, {A, 2, false}, {B, 3, false}}},
        {"no room: no turn, until an address's interval has run out",
         2,
         {{A, 0, true}, {B, 10, true}, {C, 20, false}, {C, 60000, true}, {A, 60001, false}, {A, 60010, true}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        RecentAddresses recent;
        for (const Turn& t : row.turns) {
            SCOPED_TRACE(t.atMs);
            EXPECT_EQ(TakeQuietTurn(recent, row.capacity, t.address, t.atMs, 60000), t.taken);
            EXPECT_LE(recent.entries.size(), row.capacity);
        }
    }
}

}  // namespace
