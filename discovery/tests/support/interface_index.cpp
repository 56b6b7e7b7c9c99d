// Apart from the other support files: the system's network headers and the layer's
// winsock.h spell the same names.
#include <net/if.h>

#include "discovery/tests/support/discovery_fixture.h"

namespace discovery_test {

unsigned InterfaceIndex(const std::string& name) { return if_nametoindex(name.c_str()); }

}  // namespace discovery_test
