// Two pieces of a large transfer in flight at once.
#include "transfer/piece_pipeline.h"

#include "core/shared_thread.h"
#include "platform/winbase.h"

// Passes bytes from one filling caller to one consumer thread through two slots used in turn. A
// slot's full flag says whose it is: the caller's while clear, the consumer's while set. Both
// sides start at slot 0 and flip after each piece, which keeps the order. One lock and one
// condition variable serve every wait, and the consumer thread runs until EndPipeline.
PiecePipeline::PiecePipeline(size_t pieceSize, std::function<bool(void*, const char*, int)> consumer)
    : consume(std::move(consumer)) {
    for (auto& piece : pieces) piece = std::make_unique<char[]>(pieceSize);
}

void ConsumePieces(PiecePipeline& p) {
    int next = 0;
    std::unique_lock<std::mutex> held(p.lock);
    for (;;) {
        p.changed.wait(held, [&] { return p.full[next] || p.closing; });
        if (!p.full[next]) break;  // closing, and nothing left
        const char* data = p.outside[next] != nullptr ? p.outside[next] : p.pieces[next].get();
        int size = p.sizes[next];
        void* tag = p.tags[next];
        // The consumer runs unlocked so that the caller can fill the other slot meanwhile; this
        // slot stays full, so its bytes are not overwritten.
        held.unlock();
        bool consumed = p.consume(tag, data, size);
        held.lock();
        if (!consumed) p.failed = true;
        p.full[next] = false;
        p.outside[next] = nullptr;
        next ^= 1;
        p.changed.notify_all();
    }
    p.ended = true;
    p.changed.notify_all();
}

std::shared_ptr<PiecePipeline> StartPipeline(size_t pieceSize, std::function<bool(void*, const char*, int)> consume) {
    auto pipeline = std::make_shared<PiecePipeline>(pieceSize, std::move(consume));
    if (!StartSharedThread<ConsumePieces>(pipeline)) return nullptr;
    return pipeline;
}

char* PieceToFill(PiecePipeline& p) {
    std::unique_lock<std::mutex> held(p.lock);
    p.changed.wait(held, [&] { return !p.full[p.fillNext]; });
    return p.pieces[p.fillNext].get();
}

bool HandOverBytes(PiecePipeline& p, const char* data, int size, void* tag) {
    std::unique_lock<std::mutex> held(p.lock);
    p.changed.wait(held, [&] { return !p.full[p.fillNext]; });
    p.outside[p.fillNext] = data;
    p.full[p.fillNext] = true;
    p.sizes[p.fillNext] = size;
    p.tags[p.fillNext] = tag;
    p.fillNext ^= 1;
    p.changed.notify_all();
    // Reports failures of earlier pieces; this one has usually not been consumed yet, so its own
    // failure shows up in a later call.
    return !p.failed;
}

// The piece that PieceToFill gave is free already, so this never waits.
bool HandOver(PiecePipeline& p, int size, void* tag) { return HandOverBytes(p, nullptr, size, tag); }

bool DrainPipeline(PiecePipeline& p) {
    std::unique_lock<std::mutex> held(p.lock);
    // A slot is cleared only after its consumption returns, so two clear flags also mean that no
    // consumption is still running.
    p.changed.wait(held, [&] { return !p.full[0] && !p.full[1]; });
    bool consumed = !p.failed;
    p.failed = false;
    return consumed;
}

bool EndPipeline(PiecePipeline& p) {
    std::unique_lock<std::mutex> held(p.lock);
    p.closing = true;
    p.changed.notify_all();
    p.changed.wait(held, [&] { return p.ended; });
    // A failure that DrainPipeline already reported was cleared there and does not count here.
    return !p.failed;
}
