// Sets tuning figures for one test and puts the program's back when it ends.
#pragma once

#include "transfer/tuning.h"

namespace transfer_test {

struct TuningOverride {
    TuningOverride() = default;
    TuningOverride(const TuningOverride&) = delete;
    TuningOverride& operator=(const TuningOverride&) = delete;
    ~TuningOverride() { transferTuning = saved; }
    const TransferTuning saved = transferTuning;
};

// The large-file path taken on a machine of any size.
struct ForcedMapping : TuningOverride {
    ForcedMapping() { transferTuning.mappedCoresMin = 1; }
};

}  // namespace transfer_test
