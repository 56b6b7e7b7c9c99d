// The user's home folder, where the file dialogs open when they have no folder of
// their own to go back to.
#pragma once

#include <string>

// $HOME without a final "/" ("/" for a home of "/"); empty when HOME is unset, empty,
// relative or longer than a path may be.
std::string HomeFolder();
