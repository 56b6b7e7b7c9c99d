// Notifications on the desktop: a short message shown beside the windows, with an
// action the user may pick from it.
#pragma once

#include <functional>
#include <string>

struct DesktopNotification {
    std::wstring summary;      // one line
    std::wstring body;         // plain text, lines separated by "\n"
    std::wstring actionLabel;  // the action's button; empty: no action
    bool failed = false;       // a transfer that failed (else one that completed)
};

// Posts the notification to the desktop's notification service, from any thread, and
// returns at once. When the user picks its action (or clicks the notification, where
// the desktop makes a click the default action), action runs on the user-interface
// thread, at most once. Without a service (no session bus, nobody serving
// notifications on it) nothing is shown, nothing fails and action never runs; no bus is
// ever started or autolaunched for it.
void PostDesktopNotification(const DesktopNotification& notification, std::function<void()> action);
