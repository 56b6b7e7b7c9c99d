// The names a received file goes through on its way to its place, so that a file under
// its own name is always its old content or its whole new content, whatever stops the
// stream (a break, Stop, Exit, a full disk, a kill):
//
// - Content goes into a new file of a temporary name in the same folder
//   (.pelican-XXXXXXXX.tmp) and takes the file's own name by one rename once its last
//   byte is written. The new file keeps the old one's permission bits; a symbolic link
//   of that name is replaced by the file, not written through.
// - Content that stopped short is moved aside to NAME.pelican-part (a suffix of our own:
//   a download folder holds other programs' .part files, which are never touched), so
//   nothing that arrived is lost and nothing cut off looks whole; where the name is too
//   long for the suffix it stays under its temporary name. A later whole arrival of the
//   same file removes its .pelican-part, and only that.
// - The one exception, for speed: a new name (nothing stands under it) whose whole
//   content is at hand and goes in with one write is created under its own name, with
//   O_EXCL so that it never replaces anything. No break of the stream can cut it; a kill
//   inside that one write can leave it empty.
//
// Nothing is synced to the disk: after a power cut the file system may hold either
// name's content as it last wrote it back (docs/transfer.md).
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/windef.h"

// Beside NAME: the interrupted content of NAME.
extern const char PART_SUFFIX[];

// What one store has seen of the folders it stores into: the names each holds, listed
// once a folder (a folder the store made itself is known to be empty), kept by the
// store's own thread, the one that begins its files. With it a replaced file takes no
// failed O_EXCL, and a file that has no .pelican-part beside it no failed removal of
// one, so that a small file costs about the system calls of writing it in place. Only speed rests on it: a name
// that appeared since it was listed is found by O_EXCL all the same, and one that went
// is replaced all the same. It also tells a name that stood there before the batch from
// one the batch made, for the count of files replaced.
struct KnownFolder {
    bool listed = false;  // false: too many names to keep (or unreadable): all unknown
    // Each name, and whether it stood there before the batch with no file of the batch
    // begun under it yet.
    std::unordered_map<std::string, bool> names;
};
struct KnownFolders {
    std::unordered_map<std::string, KnownFolder> folders;
};

// What was known of a file's names when it began.
struct StoredNames {
    bool namePresent = false;  // its name holds something (false: nothing, or unknown)
    bool partAbsent = false;   // no NAME.pelican-part stands beside it (false: one may)
    bool listed = false;       // its folder was listed: the two below are known
    // Its name stood there before the batch, and this is the batch's first file of
    // that name.
    bool stoodBefore = false;
};

// A folder the store has just made: it holds nothing.
void NoteNewFolder(KnownFolders& known, const std::string& folder);
// What is known of path's names now (its folder listed when first asked for); path
// counts as present from here on, as it will be once the file is whole.
StoredNames BeginStoredNames(KnownFolders& known, const std::string& path);

// Opens what content for path goes into; tempPath is set to the temporary file's path,
// or left empty when the file is written under its own name (wholeInOneWrite: all of
// its content is at hand and goes in one write, and the name is new). A name that holds
// anything but a regular file is refused. INVALID_HANDLE_VALUE when nothing could be
// made (GetLastError says why).
// names: what BeginStoredNames said of path. replacing is set to whether a regular file
// stood under path as it was opened (learnt from the looks the opening makes anyway).
HANDLE OpenStoredFile(const std::string& path, const StoredNames& names, bool wholeInOneWrite, std::string& tempPath,
                      bool& replacing);

// Once the file's handle is closed: a whole file takes its own name and its
// .pelican-part goes; an interrupted one is moved aside (written: whether it holds any
// byte; one that holds none is removed). false when a whole file could not take its
// name (it is then moved aside as well; GetLastError says why).
// partMayExist: a NAME.pelican-part may stand beside it (one was there when the file
// began, or the store has moved content aside since).
bool SettleStoredFile(const std::string& path, const std::string& tempPath, bool whole, bool written,
                      bool partMayExist);
