// The remembered peers' reader on any bytes: the settings file may hold anything, so the
// reader may not read out of range, and what it keeps must keep the form's promises (at
// most so many, each a peer address, none twice), and read back as it was written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/remembered_peers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> kept = ParseRememberedPeers(reinterpret_cast<const char*>(data), size);
    if (kept.size() > REMEMBERED_PEERS_MAX) std::abort();
    for (size_t i = 0; i < kept.size(); ++i) {
        if (!IsPeerAddress(kept[i])) std::abort();
        for (size_t j = 0; j < i; ++j)
            if (kept[j] == kept[i]) std::abort();
    }
    std::string text = FormatRememberedPeers(kept);
    if (text.size() > REMEMBERED_PEERS_TEXT_MAX) std::abort();
    if (ParseRememberedPeers(text.data(), text.size()) != kept) std::abort();
    return 0;
}
