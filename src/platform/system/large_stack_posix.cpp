// POSIX glue of the large-stack thread.
#include "platform/system/large_stack.h"

#include <pthread.h>
#include <signal.h>

namespace kit {
namespace {

struct Job {
    const std::function<int()>* body = nullptr;
    int result = 0;
};

void* RunJob(void* argument) {
    Job& job = *static_cast<Job*>(argument);
    job.result = (*job.body)();
    return nullptr;
}

}  // namespace

int RunWithLargeStack(const std::function<int()>& body, size_t stackBytes) {
    Job job;
    job.body = &body;
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0) return body();
    pthread_t thread{};
    const bool started = ::pthread_attr_setstacksize(&attributes, stackBytes) == 0 &&
                         ::pthread_create(&thread, &attributes, &RunJob, &job) == 0;
    ::pthread_attr_destroy(&attributes);
    if (!started) return body();
    // The new thread took the signal mask as it was; only this one, which waits, stops taking
    // the stop signals.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigset_t previous;
    const bool masked = ::pthread_sigmask(SIG_BLOCK, &stops, &previous) == 0;
    ::pthread_join(thread, nullptr);
    if (masked) ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return job.result;
}

}  // namespace kit
