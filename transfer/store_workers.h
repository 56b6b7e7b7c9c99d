// The one owner of storing a stream: every directory and file that a stream creates
// goes through it, whatever the file's size, and it alone decides when each is made,
// written and closed. The stored tree is the one that making the records one after
// another in stream order gives:
//
// - A file is stored whole by the worker that its full path picks: the same name
//   always goes to the same worker, which takes its files in stream order, so a name
//   received twice ends with its last content and files of other names are made side
//   by side. Creating files of different names commutes (a file never makes a path
//   below it possible), so their order between workers does not matter.
// - A directory makes paths below it possible, so it is made only once every file
//   begun before it has been opened: "file x, directory x/, file x/y" keeps the file x
//   and refuses x/y, as stream order does. (Batches send their directories first, so
//   this costs nothing there.)
//
// Content is read straight into the owner's memory, chunks of a fixed size of which a
// fixed number exist: the reader waits when every chunk still holds bytes not yet
// written, so memory is bounded by bytes whatever the files' sizes. A large file's
// content, once the file is mapped, goes instead straight into the file's storage
// (MappedSpace). Without worker threads (none could be started) everything is stored
// on the caller's thread.
//
// One reader thread calls every member function.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Why a file was not stored whole.
enum StoreFailureKind {
    STORE_NO_SPACE,      // its file system was full
    STORE_CANNOT_WRITE,  // it could not be made, written or named
    STORE_CUT_OFF,       // its content stopped short (the stream broke off, Stop)
    STORE_REFUSED,       // the reader's own: its name or folder was refused, nothing made
};
struct StoreFailure {
    std::string path;
    StoreFailureKind kind;
};
constexpr size_t STORE_FAILURES_KEPT = 8;
// How many of the files replaced are kept by name.
constexpr size_t STORE_REPLACED_KEPT = 8;

class StoreWorkers {
public:
    // Starts up to workerCount threads; fewer (none) when threads cannot be started.
    explicit StoreWorkers(int workerCount);
    // Stores what was begun (Finish) and ends the threads.
    ~StoreWorkers();
    StoreWorkers(const StoreWorkers&) = delete;
    StoreWorkers& operator=(const StoreWorkers&) = delete;

    // Creates the directory (once every file begun before is opened); false when it
    // could not be made. An existing directory is not made again (false as well).
    bool MakeDirectory(const std::string& path);
    // Begins a file at path, replacing a regular file of that name; only a regular or
    // new file is written (a FIFO, device or directory of that name counts as a file
    // that cannot be opened). Its content follows through ContentSpace and
    // ContentFilled (or MappedSpace and MappedFilled), then EndFile. size: the content
    // announced; a large file is opened at once, under its temporary name, and that
    // temporary file is mapped at that size (never a file under its own name).
    void BeginFile(const std::string& path, int64_t size = 0);
    // Room for the next content bytes of the file begun last: room is set to at least
    // 1 and at most wanted (wanted > 0) bytes.
    char* ContentSpace(int64_t wanted, int& room);
    // The first bytes of the room given last are filled.
    void ContentFilled(int bytes);
    // Once the file begun last is mapped (a large one, soon after BeginFile; never
    // when mapping or faulting ahead is not available): the place where its next
    // content bytes go, straight into the file, and room set to at least 1 and at most
    // wanted bytes. Only the system may fill it (a receive into it), never the program:
    // a file cut short under it by someone else then makes the receive fail instead of
    // stopping the program. Its pages are given storage ahead of the receives on a few
    // threads of the owner's. Null while the content goes through ContentSpace; once
    // it gave a place, every further byte of the file goes through it.
    char* MappedSpace(int64_t wanted, int& room);
    // The first bytes of the room that MappedSpace gave last are filled.
    void MappedFilled(int bytes);
    // Receiving into what MappedSpace gave failed: the file is not stored whole, and
    // no more bytes go there.
    void MappedFailed();
    // Ends the file begun last with the content filled so far; whole: every byte
    // announced arrived. A whole file takes its own name once written; one that is not
    // whole (the stream broke off, Stop) is moved aside as interrupted content
    // (store_file.h). A mapped file is cut to the bytes that arrived.
    void EndFile(bool whole = true);
    // Waits until every file begun is written, closed and named; false when any since
    // the last call was not whole, could not be opened, written whole, closed or named,
    // or was removed before it was closed. A file begun and not ended counts as not
    // whole.
    bool Finish();
    // The files not stored whole since the last call, the first STORE_FAILURES_KEPT in
    // the order they were closed; count: all of them.
    std::vector<StoreFailure> TakeFailures(int& count);
    // How many files this store has closed and named whole so far; after Finish, every
    // file of the stream that was stored.
    int64_t StoredFiles() const;
    // The files stored whole over a regular file that stood under their names before
    // the stream (a name the stream brings twice counts once, with its first file), the
    // first STORE_REPLACED_KEPT in stream order; count: all of them. In a folder too
    // large to be listed, a name counts wherever a file stood under it as it was opened.
    std::vector<std::string> Replaced(int64_t& count) const;

    struct State;

private:
    std::unique_ptr<State> state_;
};
