// The table of the layer's system calls, each entry starting as the system's own.
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/internal_syscalls.h"

namespace platform_internal {

namespace {

// open takes its mode through "...": the table's entry has a fixed signature.
int OpenWithMode(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
// fcntl and ioctl as the layer uses them: one int argument, or one int to fill.
int FcntlWithInt(int fd, int command, int argument) { return ::fcntl(fd, command, argument); }
int IoctlWithInt(int fd, unsigned long request, int* argument) { return ::ioctl(fd, request, argument); }

}  // namespace

// Constant-initialised: every entry is the system's call before any code runs, in the
// order of the fields.
constinit SystemCalls sys{
    {OpenWithMode}, {::read},   {::write},      {::pwrite},     {::ftruncate},  {::fstat},   {::mkdir},
    {::close},      {::socket}, {::bind},       {::listen},     {::accept4},    {::connect}, {::poll},
    {::send},       {::recv},   {::sendto},     {::recvfrom},   {::shutdown},   {::rename},  {::unlink},
    {::statvfs},    {::fchmod}, {FcntlWithInt}, {::setsockopt}, {IoctlWithInt},
};

}  // namespace platform_internal
