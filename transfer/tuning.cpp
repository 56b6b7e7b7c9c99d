/*
 * Holds the one copy of the tuning figures that senders and receivers share.
 */
#include "transfer/tuning.h"

// All defaults are constants, so they are in place before any dynamic initialization.
TransferTuning transferTuning;
