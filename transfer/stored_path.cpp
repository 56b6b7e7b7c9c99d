// Where a received record is stored under the store path.
#include "transfer/stored_path.h"

#include "core/text_helpers.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

bool DirectoryComponents(const std::string& value, std::vector<std::string>& components) {
    components.clear();
    if (value.size() > WIRE_TEXT_MAX || value.find('\0') != std::string::npos) return false;
    size_t p = 0;
    while (p < value.size()) {
        size_t q = p;
        while (q < value.size() && !IsSeparator(value[q])) ++q;
        if (q > p) {
            std::string component = value.substr(p, q - p);
            if (component == "." || component == "..") return false;
            components.push_back(std::move(component));
        }
        p = q + 1;
    }
    // "/etc/" would be a path of its own on the sender's side; only "/" or "\" alone
    // (no subdirectory) may start with a separator.
    if (!value.empty() && IsSeparator(value[0]) && !components.empty()) return false;
    return true;
}

bool IsAcceptableName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.size() > WIRE_TEXT_MAX) return false;
    // A backslash is an ordinary character of a name here: a\b is one file name.
    return name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

std::string JoinStorePath(const std::string& storePath, const std::vector<std::string>& components, size_t count,
                          const std::string& name) {
    std::string path = storePath;
    auto append = [&path](const std::string& part) {
        if (path.empty() || path.back() != '/') path += '/';
        path += part;
    };
    for (size_t i = 0; i < count && i < components.size(); ++i) append(components[i]);
    if (!name.empty()) append(name);
    // A character takes at least one byte, so only long paths need counting.
    if (path.size() > STORED_PATH_MAX && Widen(path).size() > STORED_PATH_MAX) return std::string();
    return path;
}
