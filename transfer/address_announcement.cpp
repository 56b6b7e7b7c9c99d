// Placeholder: replaced by the real code.
#include "transfer/address_announcement.h"

int AnnounceAddress(const char*, bool) { return -1; }
