// Threads kept between batches: a batch borrows a few of them for its work and they go
// back to waiting once that work has returned, so that a batch pays for no thread's
// start or end. The threads are started as the first batches need them and stay until
// the process ends.
#pragma once

#include <functional>

constexpr int WORKER_POOL_MAX = 8;  // threads the pool ever holds

// Hands job to count threads of the pool (started as needed, at most WORKER_POOL_MAX
// in all), each of which calls it once, as soon as it is free. Returns how many took
// it: fewer than count when no further thread could be started. A job may run after
// its caller has stopped needing it (a thread that was slow to wake up): it must then
// find out for itself that there is nothing left to do, and hold on to what it uses.
int LendWorkers(int count, const std::function<void()>& job);
