// Two pieces of a large transfer in flight at once: the caller fills one (reads a file,
// receives from the connection) while a thread of its own consumes the other (sends
// it, writes it to a file). Each side of a large copy then waits for the slower of its
// two halves instead of for both in turn.
//
// The consumer takes the pieces in the order they were handed over, each with the tag
// it was handed over with (what the piece belongs to), also after a consumption
// failed; the caller learns of a failure from HandOver, DrainPipeline and EndPipeline.
// The pieces are allocated once, so one pipeline can serve a whole stream.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/windef.h"

// The state is the pipeline's own: only the functions below reach it, each under the
// pipeline's lock.
class PiecePipeline {
public:
    PiecePipeline(size_t pieceSize, std::function<bool(void* tag, const char* data, int size)> consume);

private:
    friend void ConsumePieces(PiecePipeline& p);
    friend char* PieceToFill(PiecePipeline& pipeline);
    friend bool HandOver(PiecePipeline& pipeline, int size, void* tag);
    friend bool HandOverBytes(PiecePipeline& pipeline, const char* data, int size, void* tag);
    friend bool DrainPipeline(PiecePipeline& pipeline);
    friend bool EndPipeline(PiecePipeline& pipeline);

    std::mutex lock;
    std::condition_variable changed;
    std::function<bool(void* tag, const char* data, int size)> consume;
    std::unique_ptr<char[]> pieces[2];
    bool full[2] = {false, false};  // handed over and not yet consumed
    int sizes[2] = {0, 0};
    const char* outside[2] = {nullptr, nullptr};  // bytes of the caller's own, instead of the piece
    void* tags[2] = {nullptr, nullptr};
    int fillNext = 0;  // the piece the caller fills next
    bool failed = false;
    bool closing = false;
    bool ended = false;  // the consumer thread has left
};

// Starts the consumer thread; null when none can be started.
std::shared_ptr<PiecePipeline> StartPipeline(size_t pieceSize, std::function<bool(void*, const char*, int)> consume);
// The piece to fill next (pieceSize bytes), once the consumer is done with it.
char* PieceToFill(PiecePipeline& pipeline);
// Hands the piece from PieceToFill over with size bytes (0 is handed over too, for its
// tag); false when a consumption failed.
bool HandOver(PiecePipeline& pipeline, int size, void* tag = nullptr);
// Hands bytes of the caller's own over in place of the next piece, without copying
// them (waits, as PieceToFill does, for that piece to be free); they must stay until
// the pipeline is drained. false when a consumption failed.
bool HandOverBytes(PiecePipeline& pipeline, const char* data, int size, void* tag = nullptr);
// Waits until every piece handed over is consumed; false when a consumption failed
// since the last drain. Later pieces are consumed again.
bool DrainPipeline(PiecePipeline& pipeline);
// Waits until every piece handed over is consumed and ends the thread; false when a
// consumption failed.
bool EndPipeline(PiecePipeline& pipeline);
