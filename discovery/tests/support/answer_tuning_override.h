// Sets discovery's answer figures for one test and puts the program's back when it ends.
// Set them before StartDiscovery, which reads them.
#pragma once

#include "discovery/answer_tuning.h"

namespace discovery_test {

struct AnswerTuningOverride {
    AnswerTuningOverride() = default;
    AnswerTuningOverride(const AnswerTuningOverride&) = delete;
    AnswerTuningOverride& operator=(const AnswerTuningOverride&) = delete;
    ~AnswerTuningOverride() { answerTuning = saved; }
    const AnswerTuning saved = answerTuning;
};

}  // namespace discovery_test
