#include "discovery/answer_pool.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "core/reason_texts.h"
#include "core/text_helpers.h"
#include "core/user_messages.h"
#include "discovery/answer_limits.h"
#include "discovery/answer_tuning.h"
#include "platform/winbase.h"
#include "transfer/address_announcement.h"
#include "transfer/transfer_stream.h"

AnswerTuning answerTuning;

namespace {

struct WaitingAnswer {
    in_addr peer;
    uint64_t atMs;  // not before then
};

// Everything here is guarded by lock.
struct Answers {
    std::mutex lock;
    std::condition_variable changed;
    AnswerTuning tuning;  // the figures of the current start
    AnswerLimits limits;
    std::vector<WaitingAnswer> queue;
    // Each start's threads answer while it stays the current one; a stop or the next
    // start ends them (one inside an answer ends after it).
    uint64_t generation = 0;
    bool running = false;
    RecentAddresses boxed;  // the addresses whose failure was shown, and when
    bool boxUp = false;
};
// Never destroyed: the program may end while answering threads still wait on it (Exit
// does not wait for workers, and the window system's loss ends the process from inside
// the event loop), and destroying a condition that threads wait on never returns.
Answers& answers = *new Answers;

uint64_t NowMs() {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// The waiting answer due first; of answers due at once the first queued, so they go
// out in the order their datagrams came.
size_t NextDue(const std::vector<WaitingAnswer>& queue) {
    size_t next = 0;
    for (size_t i = 1; i < queue.size(); ++i)
        if (queue[i].atMs < queue[next].atMs) next = i;
    return next;
}

// The box runs on a thread of its own: the answering thread goes on answering, and the
// receivers reading, while it is up.
DWORD FailureBoxThread(LPVOID parameter) {
    auto* text = static_cast<std::wstring*>(parameter);
    ShowError(*text);
    delete text;
    std::lock_guard<std::mutex> held(answers.lock);
    answers.boxUp = false;
    return 0;
}

bool TakeFailureBox(in_addr peer) {
    std::lock_guard<std::mutex> held(answers.lock);
    if (answers.boxUp || !TakeQuietTurn(answers.boxed, answers.tuning.failureAddressesMax, peer.s_addr, NowMs(),
                                        answers.tuning.failureBoxIntervalMs))
        return false;
    answers.boxUp = true;
    return true;
}

// The reason names the peer: its address came from its datagram, not from the user.
bool ShowFailureBox(in_addr peer, int error) {
    char address[16];
    auto* text =
        new std::wstring(WithReason(FormatText(L"Connect error %d\n", error),
                                    ConnectFailedReason(Widen(inet_ntoa_r(peer, address)), error, REASON_SENTENCE)));
    HANDLE thread = CreateThread(nullptr, 0, FailureBoxThread, text, 0, nullptr);
    if (thread != nullptr) {
        CloseHandle(thread);
        return true;
    }
    delete text;
    std::lock_guard<std::mutex> held(answers.lock);
    answers.boxUp = false;
    return false;
}

void Answer(in_addr peer, DWORD connectTimeoutMs) {
    SOCKADDR_IN address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(TRANSFER_PORT);
    address.sin_addr = peer;
    bool connecting = false;
    int error = AnnounceAddressTo(address, false, connectTimeoutMs, &connecting);
    if (error == 0) return;
    if (connecting && TakeFailureBox(peer) && ShowFailureBox(peer, error)) return;
    char text[16];
    std::fprintf(stderr, "%s error %d answering %s\n", connecting ? "Connect" : "Socket", error,
                 inet_ntoa_r(peer, text));
}

DWORD AnswerThread(LPVOID parameter) {
    const uint64_t generation = uint64_t(reinterpret_cast<uintptr_t>(parameter));
    std::unique_lock<std::mutex> held(answers.lock);
    while (answers.generation == generation) {
        if (answers.queue.empty()) {
            answers.changed.wait(held);
            continue;
        }
        size_t next = NextDue(answers.queue);
        uint64_t now = NowMs();
        if (answers.queue[next].atMs > now) {
            answers.changed.wait_for(held, std::chrono::milliseconds(answers.queue[next].atMs - now));
            continue;
        }
        WaitingAnswer answer = answers.queue[next];
        answers.queue.erase(answers.queue.begin() + long(next));
        DWORD timeout = answers.tuning.connectTimeoutMs;
        held.unlock();
        Answer(answer.peer, timeout);
        held.lock();
    }
    return 0;
}

}  // namespace

void StartAnswers() {
    uint64_t generation = 0;
    int threads = 0;
    {
        std::lock_guard<std::mutex> held(answers.lock);
        answers.tuning = answerTuning;
        answers.limits = FreshAnswerLimits(answers.tuning, NowMs());
        answers.queue.clear();
        answers.boxed.entries.clear();
        answers.boxUp = false;  // a box of an earlier start no longer counts
        generation = ++answers.generation;
        answers.running = true;
        threads = answers.tuning.answerThreads;
    }
    answers.changed.notify_all();  // the threads of an earlier start end
    for (int i = 0; i < threads; ++i) {
        HANDLE thread =
            CreateThread(nullptr, 0, AnswerThread, reinterpret_cast<LPVOID>(uintptr_t(generation)), 0, nullptr);
        if (thread != nullptr) CloseHandle(thread);
    }
}

void StopAnswers() {
    {
        std::lock_guard<std::mutex> held(answers.lock);
        ++answers.generation;
        answers.running = false;
        answers.queue.clear();
    }
    answers.changed.notify_all();
}

// A datagram that finds the queue full is dropped before it takes a turn, so it costs
// its source nothing.
void QueueAnswer(in_addr source) {
    {
        std::lock_guard<std::mutex> held(answers.lock);
        if (!answers.running || answers.queue.size() >= answers.tuning.queuedAnswersMax) return;
        AnswerTurn turn = TakeAnswerTurn(answers.limits, answers.tuning, source.s_addr, NowMs());
        if (!turn.answer) return;
        answers.queue.push_back({source, turn.atMs});
    }
    answers.changed.notify_all();
}
