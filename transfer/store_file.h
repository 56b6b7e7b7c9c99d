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

#include "platform/windef.h"

// Beside NAME: the interrupted content of NAME.
extern const char PART_SUFFIX[];

// Opens what content for path goes into; tempPath is set to the temporary file's path,
// or left empty when the file is written under its own name (wholeInOneWrite: all of
// its content is at hand and goes in one write, and the name is new). A name that holds
// anything but a regular file is refused. INVALID_HANDLE_VALUE when nothing could be
// made (GetLastError says why).
HANDLE OpenStoredFile(const std::string& path, bool wholeInOneWrite, std::string& tempPath);

// Once the file's handle is closed: a whole file takes its own name and its
// .pelican-part goes; an interrupted one is moved aside (written: whether it holds any
// byte; one that holds none is removed). false when a whole file could not take its
// name (it is then moved aside as well; GetLastError says why).
bool SettleStoredFile(const std::string& path, const std::string& tempPath, bool whole, bool written);
