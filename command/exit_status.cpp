// How the end of send's batch becomes its exit status.
#include "command/commands.h"

int SendExitStatus(const BatchReport* report) {
    if (report == nullptr) return EXIT_NO_BATCH;
    switch (report->end) {
        case BATCH_WHOLE: return EXIT_DONE;
        case BATCH_SHORT:
        case BATCH_REFUSED: return EXIT_SHORT;
        case BATCH_NOT_CONNECTED:
        case BATCH_CANCELLED: return EXIT_NO_BATCH;
    }
    return EXIT_NO_BATCH;
}
