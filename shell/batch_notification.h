// The desktop notification of a batch this window received (or refused): who sent it,
// how many files and bytes were stored, the result, the files it replaced, and an
// "Open folder" action that shows the batch's first top-level item in its folder.
#pragma once

#include "core/face.h"
#include "platform/notifications.h"

// The notification's texts for a received batch's report (summary, body, action label),
// from the string table; the action is offered only where the batch stored a top-level
// item to show.
DesktopNotification BatchNotification(const BatchReport& report);

// Posts the notification of a received batch, from any thread; a batch this side sent
// has none. Returns at once; without a notification service nothing happens.
void NotifyBatchReceived(const BatchReport& report);
