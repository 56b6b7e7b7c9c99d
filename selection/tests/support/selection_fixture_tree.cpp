/*
 * Makes a real directory tree for a test and removes it again. The constructor sets root, which
 * ends with a slash, so the other methods only append the relative path to it. The destructor
 * removes whatever the test left there.
 */
#include "selection/tests/support/selection_fixture_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "core/text_helpers.h"

namespace fs = std::filesystem;

FixtureTree::FixtureTree() {
    std::random_device random;
    fs::path base = fs::canonical(fs::temp_directory_path());
    for (;;) {
        fs::path candidate = base / ("pelican-selection-" + std::to_string(random()));
        // False means that the name is already taken, so another random one is tried.
        if (fs::create_directory(candidate)) {
            root = candidate.string() + "/";
            return;
        }
    }
}

FixtureTree::~FixtureTree() {
    std::error_code ignored;
    // A test may have taken rights away from root, without which its contents could not be
    // removed.
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root, ignored);
}

void FixtureTree::MakeDirectory(const std::string& relative) const { fs::create_directories(root + relative); }

void FixtureTree::MakeFile(const std::string& relative, size_t size) const {
    fs::path path = root + relative;
    fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    std::string bytes(size, 'x');
    file.write(bytes.data(), std::streamsize(bytes.size()));
    ASSERT_TRUE(file.good()) << path;
}

void FixtureTree::Remove(const std::string& relative) const { fs::remove_all(root + relative); }

std::wstring FixtureTree::Wide(const std::string& relative) const { return Widen(root + relative); }
