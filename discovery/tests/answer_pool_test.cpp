// The answering threads and the program's end: a process may end (Exit does not wait
// for workers; a lost window system ends it from inside the event loop) while the
// answering threads wait for work, and that end must not wait for them.
#include <gtest/gtest.h>

#include "discovery/answer_pool.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(AnswerPool, LetsTheProcessEndWhileItsThreadsWait) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        StartAnswers();
        usleep(50 * 1000);  // the threads are waiting for an answer to queue
        exit(0);
    }
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 1000 && ended == 0; ++i) {
        ended = waitpid(child, &status, WNOHANG);
        if (ended == 0) usleep(10 * 1000);
    }
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    ASSERT_EQ(ended, child) << "the process did not end within 10 s";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
