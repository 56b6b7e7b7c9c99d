// Sockets, with the handheld's socket API spelled as it spells it.
//
// The names live in namespace winsock and are brought into the program's code by the
// using-directive at the end; the layer's own implementation defines
// PLATFORM_IMPLEMENTATION so that they do not meet the system's names of the same
// spelling.
//
// send and recv here are whole-transfer calls where that is what callers need:
// send carries out the whole buffer, continuing short and interrupted sends, and never
// raises SIGPIPE; recv retries interrupted calls and returns what one read delivered.
// closesocket shuts the socket down first, so a send or recv blocked on it in another
// thread returns at once; it is never retried.
#pragma once

#include "platform/windef.h"

namespace winsock {

typedef intptr_t SOCKET;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;

constexpr int AF_INET = 2;
constexpr int SOCK_STREAM = 1;
constexpr int SOCK_DGRAM = 2;
constexpr int IPPROTO_IP = 0;
constexpr int IPPROTO_TCP = 6;
constexpr int IPPROTO_UDP = 17;
constexpr int SOL_SOCKET = 1;
constexpr int SO_REUSEADDR = 2;
constexpr int SO_RCVTIMEO = 20;
// With l_onoff 1 and l_linger 0, the socket's close ends the connection with a reset
// instead of an orderly close; l_onoff 0 puts the orderly close back.
constexpr int SO_LINGER = 13;
// IPPROTO_TCP: how long, in milliseconds, sent bytes may stay unacknowledged (a
// receiver that takes no data counts) before the connection fails with WSAETIMEDOUT.
constexpr int TCP_USER_TIMEOUT = 18;
// Milliseconds (a DWORD), as SO_RCVTIMEO. Here it also bounds connect: a connect that
// has not completed when it runs out fails with WSAETIMEDOUT, as Linux does.
constexpr int SO_SNDTIMEO = 21;
constexpr int IP_MULTICAST_IF = 32;
constexpr int IP_MULTICAST_TTL = 33;
constexpr int IP_MULTICAST_LOOP = 34;
constexpr int IP_ADD_MEMBERSHIP = 35;
constexpr int IP_DROP_MEMBERSHIP = 36;
constexpr int IP_MULTICAST_ALL = 49;
// recv: wait until the whole length has arrived (or the connection ended, failed, or
// its receive timeout ran out, which give what arrived so far).
constexpr int MSG_WAITALL = 0x100;
// ioctlsocket: the bytes that have arrived on a connection and wait to be received.
constexpr long FIONREAD = 0x541B;
constexpr int SD_RECEIVE = 0;
constexpr int SD_SEND = 1;
constexpr int SD_BOTH = 2;
constexpr uint32_t INADDR_ANY = 0;
constexpr uint32_t INADDR_NONE = 0xffffffffu;

// Error numbers of WSAGetLastError (the handheld's numbers).
constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;  // a receive into memory that cannot take the bytes
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSAHOST_NOT_FOUND = 11001;

struct in_addr {
    uint32_t s_addr;  // network byte order
};
struct sockaddr {
    uint16_t sa_family;
    char sa_data[14];
};
struct sockaddr_in {
    uint16_t sin_family;
    uint16_t sin_port;  // network byte order
    in_addr sin_addr;
    char sin_zero[8];
};
typedef sockaddr_in SOCKADDR_IN;
struct linger {
    int l_onoff;
    int l_linger;  // seconds
};
struct ip_mreq {
    in_addr imr_multiaddr;
    in_addr imr_interface;
};
// The membership (IP_ADD_MEMBERSHIP, IP_DROP_MEMBERSHIP) and the sending interface
// (IP_MULTICAST_IF) chosen by interface index: an address can stand for several
// interfaces, an index for one. imr_address is the source address of what is sent.
struct ip_mreqn {
    in_addr imr_multiaddr;
    in_addr imr_address;
    int imr_ifindex;
};

#define MAKEWORD(low, high) ((WORD)(((BYTE)(low)) | ((WORD)((BYTE)(high))) << 8))
struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
};
// Succeed and do nothing: the sockets need no start-up here.
int WSAStartup(WORD version, WSADATA* data);
int WSACleanup();
int WSAGetLastError();

SOCKET socket(int family, int type, int protocol);
int bind(SOCKET s, const sockaddr* address, int length);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, sockaddr* address, int* length);
int connect(SOCKET s, const sockaddr* address, int length);
// The address a socket is bound to (the port the system chose for port 0).
int getsockname(SOCKET s, sockaddr* address, int* length);
// Sends all length bytes or fails: returns length or SOCKET_ERROR.
int send(SOCKET s, const char* buffer, int length, int flags);
// Returns the bytes one read delivered, 0 when the peer closed, SOCKET_ERROR on failure.
int recv(SOCKET s, char* buffer, int length, int flags);
int sendto(SOCKET s, const char* buffer, int length, int flags, const sockaddr* to, int toLength);
int recvfrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, int* fromLength);
int setsockopt(SOCKET s, int level, int name, const char* value, int length);
int shutdown(SOCKET s, int how);
int closesocket(SOCKET s);
// Ours: ends the connection with a reset, never an orderly close, so that the peer
// learns that it was not read to its end as it was meant to be: a receive blocked on
// the socket in another thread returns at once, as with closesocket, but no FIN goes
// out first (closesocket's shutdown would send one, after which the peer sees an
// orderly close whatever follows). Like closesocket, never retried.
int AbortSocket(SOCKET s);
// FIONREAD only: *argument becomes the count of bytes waiting to be received.
int ioctlsocket(SOCKET s, long command, unsigned long* argument);
// Our own call: how many of the bytes handed to send on a connection the peer's system
// has not acknowledged yet (bytes still queued count; so does our end of the stream
// after shutdown until it is acknowledged); 0 once everything arrived there, also on a
// connection that has ended in order since. SOCKET_ERROR on failure, and on a connection
// that broke (reset, or given up on by the system) before everything arrived. Reports
// no failure that a later recv would report, and takes none of them.
int PendingSendBytes(SOCKET s);
// Our own call: waits up to milliseconds until a recv on the socket would not block (bytes
// or the peer's end of the stream have arrived, the connection broke, or it was closed
// meanwhile): 1 then, 0 when the time ran out, SOCKET_ERROR on failure. Takes nothing:
// the recv that follows reports what came, a failure included.
int WaitReadable(SOCKET s, DWORD milliseconds);

uint16_t htons(uint16_t value);
uint16_t ntohs(uint16_t value);
uint32_t htonl(uint32_t value);
uint32_t ntohl(uint32_t value);
// Dotted IPv4 text to an address in network byte order; INADDR_NONE when it is not one.
uint32_t inet_addr(const char* text);
// Address to dotted text into out (room for 16 bytes); returns out.
char* inet_ntoa_r(in_addr address, char* out);
// Looks a host name up (thread-safe) and gives its first IPv4 address; 0 on success,
// else WSAHOST_NOT_FOUND (also what WSAGetLastError then says).
int ResolveHostIPv4(const char* name, in_addr* address);
// Our own call: the system resolver's host name for the address (thread-safe; it may
// wait for the network, so it is never called on the user-interface thread), into name
// (room bytes, NUL-terminated, cut to fit). 0 when a name was found; WSAHOST_NOT_FOUND
// otherwise, also when the fault hook fails CALL_RESOLVE.
int LookUpHostName(in_addr address, char* name, size_t room);

}  // namespace winsock

#ifndef PLATFORM_IMPLEMENTATION
using namespace winsock;
#endif

namespace winsock {

// The host's addresses, as the handheld's look-up returns them: here one IPv4 address
// (the first that getaddrinfo gives) in network byte order, h_length 4.
struct hostent {
    char* h_name;
    char** h_aliases;
    short h_addrtype;
    short h_length;
    char** h_addr_list;
};
// Looks the name up; null when it cannot be found (WSAGetLastError then says
// WSAHOST_NOT_FOUND). The record belongs to the calling thread and stays valid until
// that thread's next call, so look-ups on several threads never share one. Goes through
// the fault hook as CALL_RESOLVE.
hostent* gethostbyname(const char* name);

// Address to dotted text in a buffer of the calling thread, valid until its next call.
char* inet_ntoa(in_addr address);

}  // namespace winsock
