// The transfer's tuning figures, in one place: each with its reason and the
// measurement behind it. The code reads them when a stream or a batch starts (the
// waiting set's when a connection is accepted), so a test may set them (TuningOverride
// in the tests' support) before it starts one, for instance to take the large-file path
// on a machine of any size; nothing here is changed by the program itself.
#pragma once

#include <cstddef>
#include <cstdint>

struct TransferTuning {
    // --- Receiving ---
    // Content moves in pieces this large: far fewer receives and writes than the
    // stream's 20480 bytes, with the same bytes in the same places.
    int contentPiece = 1024 * 1024;
    // Store workers of a stream, never more than cores: on a small machine more would
    // only take turns. Each small file now costs the kernel a new inode and a rename
    // (and, replacing, the old inode's release), which spreads over workers: on tmpfs
    // over loopback, 100,000 files of 100 B went from 0.69 s fresh and 1.1 s replacing
    // with 4 workers to 0.54 s and 0.69 s with 8; 200 files of 5 MiB took the same.
    int storeWorkers = 8;
    // The store workers' memory: chunks of this size, two for each worker (one being
    // written, one waiting) and one for the reader, so the bytes held are bounded
    // whatever the files' sizes; pieces are handed over this many at a time.
    size_t chunkBytes = 1024 * 1024;
    int chunksPerWorker = 2;
    size_t batchPieces = 64;
    // A file announced at least this large is received into its mapped storage.
    // Measured on tmpfs over loopback: one file of 1 GiB arrives in about 0.8 times the
    // time it takes through the chunks; files of 5 MiB take 1.25 times as long
    // (opening, mapping and faulting in each one costs more than the copy it saves),
    // and go through the chunks.
    int64_t mappedFileMin = 32 * 1024 * 1024;
    // Mapping pays only with fault-ahead threads beside the reader, the store workers
    // and a sender on the same machine; on fewer cores files go through the chunks.
    int mappedCoresMin = 6;
    // The fault-ahead threads give storage to the pages of a mapped file in steps of
    // this size, at most this far ahead of the bytes received, starting this far beyond
    // the reader's first receive into the view (a page that both fault in at once costs
    // each of them more than either alone).
    int64_t faultStep = 2 * 1024 * 1024;
    int64_t faultAhead = 16 * 1024 * 1024;
    int64_t faultLead = 1024 * 1024;
    int faultThreadsMax = 3;
    // Of a mapped file, the pages the reader has passed are let go in steps of this
    // size, so the receiver's memory does not grow with the file, and its close does
    // not have them all to let go at once. Fault in 16 MiB ahead and let go every
    // 8 MiB halved what a 1 GiB file added to memory, at the same speed.
    int64_t receiveReleaseStep = 8 * 1024 * 1024;
    // On Exit (or a signal that ends the program like it), the owner of storing gets
    // this long to cut the file in progress to what was written and move it aside;
    // closing a mapped file of 1 GiB took well under this on tmpfs.
    unsigned exitStoringMs = 1000;

    // --- Connections ---
    // Connections accepted that have not sent their opening header yet, at most: room
    // for a burst of address streams (every peer on the network answering one notify
    // at once) beside whatever idles. When the set is full, the oldest waiting
    // connection with no bytes waiting to be read makes room for the new one.
    int waitingConnectionsMax = 128;
    // Of one source address, at most this many wait; its next evicts its own oldest.
    int waitingPerSource = 2;
    // A running stream that moves fewer than floorBytes in any floorWindowMs ends like
    // a broken one: 1 KiB/s, far below any working network, far above a trickle that
    // would hold the one storing connection for ever.
    int64_t floorBytes = 64 * 1024;
    uint32_t floorWindowMs = 60 * 1000;

    // --- Sending ---
    // Bytes gathered before they are handed on to be sent.
    size_t outgoingPiece = 1024 * 1024;
    // Read-ahead workers at most; on two cores or fewer none (the sender's own thread
    // and its sending thread keep two cores busy already).
    int readWorkersMax = 4;
    // Files up to this size are read ahead whole; larger ones are left to the sender.
    int64_t readAheadFileMax = 64 * 1024;
    // The read-ahead runs at most this many chunks of this many files ahead of the
    // sender: at most 8 x 64 files of 64 KiB, 32 MiB.
    size_t readAheadChunkFiles = 64;
    size_t readAheadChunks = 8;
    // Files this large are sent from a read-only mapping of their content, by the
    // system, without the copy into the pieces; sending from 4 MiB up measured no gain.
    int64_t mappedSendMin = 32 * 1024 * 1024;
    // Pages sent are let go this far behind, a few MiB behind the two pieces in flight.
    int64_t sendReleaseStep = 8 * 1024 * 1024;
    // A receiver that takes none of the bytes sent for this long (it vanished, froze, or
    // its link went away without a word) fails the connection (TCP_USER_TIMEOUT), and a
    // connect that gets no answer ends by then as well: without it a send to a silent
    // peer waits for ever. Two minutes ride out a roaming handheld's gap in coverage.
    unsigned sendUserTimeoutMs = 2 * 60 * 1000;
    // Once the last byte has arrived at the receiver's system (acknowledged: while bytes
    // are on their way, sendUserTimeoutMs watches them), the receiver has this long to
    // close the connection. The system gives no such limit: once the receiver has taken
    // our end of the stream, the socket waits for its close for ever.
    unsigned receiverCloseWaitMs = 2 * 60 * 1000;
};

// The figures in force. Written only by tests, before the stream or batch they tune.
extern TransferTuning transferTuning;
