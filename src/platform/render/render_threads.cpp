#include "platform/render/render_threads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <time.h>

namespace kit::render {
namespace {

constexpr int kMostThreads = 4;

// The first line of a small file ("" when it cannot be read).
std::string FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The CPU quota of the process's control group as a number of processors; 0 when none is set
// or none can be read. Version 2 groups keep it in cpu.max, version 1 groups in two files of
// the cpu controller. The group's own folder is tried first, then the root of the mount (the
// group a container sees as its root).
int CgroupQuotaProcessors() {
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    std::string unified, cpuV1;
    while (std::getline(groups, line)) {
        // "hierarchy:controllers:path"
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        if (path.find("..") != std::string::npos) continue;
        if (line.compare(0, first, "0") == 0 && controllers.empty()) unified = path;
        std::stringstream list(controllers);
        for (std::string c; std::getline(list, c, ',');) {
            if (c == "cpu") cpuV1 = path;
        }
    }
    for (const std::string& folder : {"/sys/fs/cgroup" + unified, std::string("/sys/fs/cgroup")}) {
        const std::string max = FirstLine(folder + "/cpu.max");
        if (!max.empty()) return QuotaProcessors(max);
    }
    for (const std::string& folder :
         {"/sys/fs/cgroup/cpu" + cpuV1, std::string("/sys/fs/cgroup/cpu")}) {
        const std::string quota = FirstLine(folder + "/cpu.cfs_quota_us");
        const std::string period = FirstLine(folder + "/cpu.cfs_period_us");
        if (!quota.empty() && !period.empty()) return QuotaProcessors(quota + " " + period);
    }
    return 0;
}

int DefaultThreads() {
    if (const char* value = std::getenv("RUVO_RENDER_THREADS"); value != nullptr && *value != 0) {
        char* end = nullptr;
        const long n = std::strtol(value, &end, 10);
        if (end != value && *end == 0) {
            return static_cast<int>(std::clamp<long>(n, 1, kMostThreads));
        }
    }
    return std::clamp(UsableProcessors() - 1, 1, kMostThreads);
}

std::atomic<int> chosenThreads{0};   // 0: the default
std::atomic<int> defaultThreads{0};  // 0: not yet worked out

// Waits a moment for another thread: a few pauses, then handing the processor over (on a busy
// machine the thread waited for may need this one's core), and after a long wait (a thread
// taken off its core) short sleeps, so that waiting does not burn a core.
void Pause(int& spins) {
    ++spins;
    if (spins > 4096) {
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    } else if (spins % 64 == 0) {
        std::this_thread::yield();
    } else {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
}

// The processor time the calling thread has used, in nanoseconds.
int64_t ThreadCpuNanos() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// Workers sleep until a job comes; the calling thread takes part in it. It does not sleep while
// waiting for the last bands (waking it would cost more than the bands), and returns only when
// every band is done and no worker still holds the job.
class Pool {
public:
    void Run(int count, const std::function<void(int)>& band, int threads) {
        const auto start = std::chrono::steady_clock::now();
        Grow(threads - 1);
        bool wakeSleepers;
        {
            std::lock_guard lock(mutex_);
            job_ = &band;
            count_ = count;
            next_.store(0, std::memory_order_relaxed);
            finished_.store(0, std::memory_order_relaxed);
            workNanos_.store(0, std::memory_order_relaxed);
            workersWanted_ = threads - 1;
            ++generation_;
            wakeSleepers = sleepers_ > 0;
        }
        if (wakeSleepers) wake_.notify_all();
        TakeBands(band, count);
        int spins = 0;
        while (finished_.load(std::memory_order_acquire) < count) Pause(spins);
        {
            // No worker joins the job from here on; those that did leave it at once.
            std::lock_guard lock(mutex_);
            job_ = nullptr;
        }
        while (busy_.load(std::memory_order_acquire) > 0) Pause(spins);
        // When the threads together took about as long as the work would take on one (the
        // machine is busy with other work and takes them off their cores), waiting for them
        // costs more than they save: draw on this thread alone for a while.
        const int64_t work = workNanos_.load(std::memory_order_relaxed);
        const auto now = std::chrono::steady_clock::now();
        const int64_t wall = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start).count();
        if (work < kJudgedWork) return;
        if (wall * 5 > work * 4) {
            // Each trial that fails again keeps the threads apart twice as long (up to a few
            // seconds): a machine busy for long pays for a slow trial only now and then.
            aloneUntil_ = now + aloneFor_;
            aloneFor_ = std::min(aloneFor_ * 2, kAloneAtMost);
        } else {
            aloneFor_ = kAloneFor;
        }
    }

private:
    // Runs bands of the job until none is left, and counts them and the time they took.
    void TakeBands(const std::function<void(int)>& job, int count) {
        const int64_t cpuFrom = ThreadCpuNanos();
        int doneHere = 0;
        for (int i; (i = next_.fetch_add(1, std::memory_order_relaxed)) < count;) {
            job(i);
            ++doneHere;
        }
        if (doneHere > 0) workNanos_.fetch_add(ThreadCpuNanos() - cpuFrom, std::memory_order_relaxed);
        finished_.fetch_add(doneHere, std::memory_order_acq_rel);
    }

    void Grow(int workers) {
        while (static_cast<int>(workers_.size()) < workers) {
            const int index = static_cast<int>(workers_.size());
            workers_.emplace_back([this, index] { Work(index); });
            workers_.back().detach();
        }
    }

    void Work(int index) {
        uint64_t seen = 0;
        for (;;) {
            const std::function<void(int)>* job;
            int count;
            // A worker sleeps as soon as its job is done: the draws of a frame are run as one
            // list, so the next job comes a frame later, and looking out for it in the meantime
            // would only burn the processor.
            {
                std::unique_lock lock(mutex_);
                const auto ready = [&] {
                    return job_ != nullptr && generation_ != seen && index < workersWanted_;
                };
                if (!ready()) {
                    ++sleepers_;
                    wake_.wait(lock, ready);
                    --sleepers_;
                }
                seen = generation_;
                job = job_;
                count = count_;
                busy_.fetch_add(1, std::memory_order_relaxed);
            }
            TakeBands(*job, count);
            busy_.fetch_sub(1, std::memory_order_release);
        }
    }

public:
    static constexpr std::chrono::milliseconds kAloneFor{500};
    // Until when large draws run on the calling thread alone.
    std::chrono::steady_clock::time_point aloneUntil_{};
    std::chrono::milliseconds aloneFor_ = kAloneFor;  // the next stretch of drawing alone

private:
    // Below this much work (in nanoseconds) a job says too little about the threads' speed.
    static constexpr int64_t kJudgedWork = 500000;
    static constexpr std::chrono::milliseconds kAloneAtMost{8000};

    std::mutex mutex_;
    std::condition_variable wake_;
    // The threads wait on the pool for as long as the program runs (it is never destroyed).
    std::vector<std::thread> workers_;
    const std::function<void(int)>* job_ = nullptr;
    int count_ = 0;
    std::atomic<int> next_{0};
    std::atomic<int> finished_{0};
    std::atomic<int> busy_{0};
    std::atomic<int64_t> workNanos_{0};  // processor time the bands of the job took
    int workersWanted_ = 0;
    uint64_t generation_ = 0;
    int sleepers_ = 0;                    // workers waiting on wake_
};

Pool& ThePool() {
    static Pool* pool = new Pool;  // never destroyed: its threads outlive every static
    return *pool;
}

}  // namespace

int QuotaProcessors(std::string_view cpuMax) {
    const std::string text(cpuMax);
    long long quota = 0, period = 0;
    if (std::sscanf(text.c_str(), "%lld %lld", &quota, &period) != 2) return 0;
    if (quota <= 0 || period <= 0) return 0;  // "max", or -1: no quota
    const long long processors = (quota + period - 1) / period;
    return static_cast<int>(std::min<long long>(processors, 1 << 16));
}

int UsableProcessors() {
    int processors = static_cast<int>(std::thread::hardware_concurrency());
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) processors = CPU_COUNT(&set);
    const int quota = CgroupQuotaProcessors();
    if (quota > 0) processors = std::min(processors, quota);
    return std::max(processors, 1);
}

int RenderThreads() {
    int n = chosenThreads.load(std::memory_order_relaxed);
    if (n == 0) {
        n = defaultThreads.load(std::memory_order_relaxed);
        if (n == 0) {
            n = DefaultThreads();
            defaultThreads.store(n, std::memory_order_relaxed);
        }
    }
    if (n > 1 && std::chrono::steady_clock::now() < ThePool().aloneUntil_) return 1;
    return n;
}

void SetRenderThreads(int count) {
    chosenThreads.store(count == 0 ? 0 : std::clamp(count, 1, kMostThreads),
                        std::memory_order_relaxed);
    if (count == 0) defaultThreads.store(0, std::memory_order_relaxed);
    ThePool().aloneUntil_ = {};
    ThePool().aloneFor_ = Pool::kAloneFor;
}

void ForEachBand(int count, const std::function<void(int)>& band) {
    const int threads = std::min(RenderThreads(), count);
    if (threads <= 1) {
        for (int i = 0; i < count; ++i) band(i);
        return;
    }
    ThePool().Run(count, band, threads);
}

}  // namespace kit::render
