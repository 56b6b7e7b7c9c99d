// A directory tree of a test's own under the temporary directory, removed again when
// the test ends. Names are bytes: any Linux name can be made, valid UTF-8 or not.
#pragma once

#include <cstddef>
#include <string>

struct FixtureTree {
    FixtureTree();
    ~FixtureTree();
    FixtureTree(const FixtureTree&) = delete;
    FixtureTree& operator=(const FixtureTree&) = delete;

    // The tree's absolute path, without symbolic links, ending with "/".
    std::string root;

    // Each takes a path relative to root and makes the missing directories on the way.
    void MakeDirectory(const std::string& relative) const;
    void MakeFile(const std::string& relative, size_t size = 0) const;
    void Remove(const std::string& relative) const;
    std::wstring Wide(const std::string& relative) const;  // root + relative, widened
};
