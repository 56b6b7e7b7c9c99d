// The power manager: unattended mode keeps the machine from sleeping while a transfer
// runs (a logind "sleep" inhibitor lock). Calls are counted: the lock is held from the
// first TRUE until as many FALSE have followed. Without logind nothing happens.
#pragma once

#include "platform/windef.h"

#define PPN_UNATTENDEDMODE 0x0003
BOOL PowerPolicyNotify(DWORD message, DWORD data);
