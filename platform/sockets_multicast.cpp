// What discovery needs of the sockets beyond sockets.cpp: the address-to-text call that
// hands back a buffer of its own. The multicast options themselves pass through
// setsockopt unchanged (their numbers are Linux's).
#include "platform/winsock.h"

namespace winsock {

char* inet_ntoa(in_addr address) {
    thread_local char text[16];
    return inet_ntoa_r(address, text);
}

}  // namespace winsock
