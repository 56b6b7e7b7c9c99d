// Where a received record is stored under the store path.
//
// Nothing that a stream holds may name a place outside the store path. Values that
// could are refused, not cleaned up: the receiver handles a refused file like one that
// cannot be opened and creates nothing for a refused directory.
#pragma once

#include <string>
#include <vector>

constexpr size_t WIRE_TEXT_MAX = 260;    // bytes of a Name or Directory value
constexpr size_t STORED_PATH_MAX = 259;  // characters of a path under the store path

// The components of a Directory value, in order; "/" and "\" both separate, empty
// components are dropped, so "/" or "\" alone is no subdirectory. false when the value
// is refused: longer than WIRE_TEXT_MAX bytes, holding a NUL, absolute (a separator
// before its first component), or with a component "." or "..".
bool DirectoryComponents(const std::string& value, std::vector<std::string>& components);

// A file Name that names a file in its directory and nothing else: not empty, not "."
// or "..", no "/" or NUL, at most WIRE_TEXT_MAX bytes. A backslash is an ordinary
// character of a Linux name and is kept.
bool IsAcceptableName(const std::string& name);

// storePath, the first count components and then name (when not empty), joined with
// "/" (none doubled after a storePath that ends with one). Empty when the result would
// be longer than STORED_PATH_MAX characters.
std::string JoinStorePath(const std::string& storePath, const std::vector<std::string>& components, size_t count,
                          const std::string& name);
