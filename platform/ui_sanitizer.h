// Settings of the thread sanitizer for the program and the test programs; included once
// by each main.
#pragma once

#if defined(__SANITIZE_THREAD__)
// The toolkit hands work to its own thread pools (painting, image conversion, fonts)
// behind futex-based locks that the sanitizer cannot see, so the pools' allocations and
// frees would be reported as races. Only memory calls made inside the toolkit's
// libraries are left out; the program's own accesses are still checked. The power
// module's D-Bus connection runs a thread of QtDBus whose GLib event loop wakes the
// caller through an eventfd it made, which the sanitizer reports as a race on the
// descriptor: GLib's and QtDBus's calls are left out as well.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6DBus.so.6\n"
           "called_from_lib:libglib-2.0.so.0\n";
}

// The programs end with quick_exit, which skips the sanitizer's exit status; a race
// must still fail the run, so the first report ends it.
extern "C" const char* __tsan_default_options() { return "halt_on_error=1"; }
#endif
