#include "discovery/answer_limits.h"

namespace {

constexpr uint64_t TOKEN = 1000;  // one answer, in the bucket's thousandths

// Where address's turn is recorded: its own entry (*own true), else an entry whose
// interval has run out, else a new entry while there is room; -1 when there is none.
long SlotFor(const RecentAddresses& recent, size_t capacity, uint32_t address, uint64_t nowMs, uint64_t intervalMs,
             bool* own) {
    *own = false;
    long stale = -1;
    for (size_t i = 0; i < recent.entries.size(); ++i) {
        const RecentAddress& entry = recent.entries[i];
        if (entry.address == address) {
            *own = true;
            return long(i);
        }
        if (stale < 0 && entry.atMs + intervalMs <= nowMs) stale = long(i);
    }
    if (stale >= 0) return stale;
    return recent.entries.size() < capacity ? long(recent.entries.size()) : -1;
}

void Put(RecentAddresses& recent, long slot, RecentAddress entry) {
    if (size_t(slot) == recent.entries.size()) {
        recent.entries.push_back(entry);
    } else {
        recent.entries[size_t(slot)] = entry;
    }
}

// The tokens earned since the last refill: first paying what waiting answers owe, then
// into the bucket, never more than it holds.
void Refill(AnswerLimits& limits, const AnswerTuning& tuning, uint64_t nowMs) {
    const uint64_t capacity = uint64_t(tuning.answerBurst) * TOKEN;
    const uint64_t room = capacity + limits.owed;
    uint64_t elapsed = nowMs > limits.refilledAtMs ? nowMs - limits.refilledAtMs : 0;
    // elapsed milliseconds at answersPerSecond give that many thousandths each.
    uint64_t earned = elapsed >= room ? room * tuning.answersPerSecond : elapsed * tuning.answersPerSecond;
    uint64_t paid = earned < limits.owed ? earned : limits.owed;
    limits.owed -= paid;
    earned -= paid;
    limits.tokens = limits.tokens + earned >= capacity ? capacity : limits.tokens + earned;
    if (nowMs > limits.refilledAtMs) limits.refilledAtMs = nowMs;
}

// Takes one answer's token on credit when the bucket lacks it: false when no more may
// wait (or none is ever earned); else *atMs becomes no earlier than the moment the
// credit is paid off.
bool TakeOnCredit(AnswerLimits& limits, const AnswerTuning& tuning, uint64_t nowMs, uint64_t* atMs) {
    const uint64_t owed = limits.owed + (TOKEN - limits.tokens);
    if (tuning.answersPerSecond == 0 || owed > uint64_t(tuning.deferredAnswersMax) * TOKEN) return false;
    limits.owed = owed;
    limits.tokens = 0;
    // answersPerSecond thousandths are earned each millisecond.
    uint64_t paidAt = nowMs + (owed + tuning.answersPerSecond - 1) / tuning.answersPerSecond;
    if (paidAt > *atMs) *atMs = paidAt;
    return true;
}

}  // namespace

AnswerLimits FreshAnswerLimits(const AnswerTuning& tuning, uint64_t nowMs) {
    AnswerLimits limits;
    limits.tokens = uint64_t(tuning.answerBurst) * TOKEN;
    limits.refilledAtMs = nowMs;
    return limits;
}

AnswerTurn TakeAnswerTurn(AnswerLimits& limits, const AnswerTuning& tuning, uint32_t source, uint64_t nowMs) {
    Refill(limits, tuning, nowMs);
    const uint64_t interval = tuning.sourceIntervalMs;
    bool own = false;
    long slot = SlotFor(limits.sources, tuning.sourcesMax, source, nowMs, interval, &own);
    if (slot < 0) return {false, 0};
    uint64_t at = nowMs;
    if (own) {
        const RecentAddress& last = limits.sources.entries[size_t(slot)];
        if (last.atMs > nowMs) return {false, 0};  // its waiting answer will say the same
        if (nowMs < last.atMs + interval) at = last.atMs + interval;
    }
    if (limits.tokens >= TOKEN) {
        limits.tokens -= TOKEN;
    } else if (!TakeOnCredit(limits, tuning, nowMs, &at)) {
        return {false, 0};
    }
    Put(limits.sources, slot, {source, at});
    return {true, at};
}

bool TakeQuietTurn(RecentAddresses& recent, size_t capacity, uint32_t address, uint64_t nowMs, uint64_t intervalMs) {
    bool own = false;
    long slot = SlotFor(recent, capacity, address, nowMs, intervalMs, &own);
    if (slot < 0) return false;
    if (own && nowMs < recent.entries[size_t(slot)].atMs + intervalMs) return false;
    Put(recent, slot, {address, nowMs});
    return true;
}
