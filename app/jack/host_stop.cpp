#include "host_stop.h"

#include <atomic>
#include <cerrno>
#include <semaphore.h>
#include <time.h>

namespace {

// sem_post and a lock-free atomic store are both async-signal-safe.
sem_t stop_semaphore;
std::atomic<bool> stop_flag{false};
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

void host_stop_init()
{
    stop_flag.store(false);
    sem_init(&stop_semaphore, 0, 0);
}

void host_request_stop()
{
    stop_flag.store(true);
    sem_post(&stop_semaphore);
}

bool host_stop_requested()
{
    return stop_flag.load();
}

bool host_wait_for_stop(int timeout_ms)
{
    if (stop_flag.load())
        return true;
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_nsec += static_cast<long>(timeout_ms % 1000) * 1000000L;
    deadline.tv_sec += timeout_ms / 1000 + deadline.tv_nsec / 1000000000L;
    deadline.tv_nsec %= 1000000000L;
    while (sem_timedwait(&stop_semaphore, &deadline) != 0 && errno == EINTR) {
    }
    return stop_flag.load();
}
