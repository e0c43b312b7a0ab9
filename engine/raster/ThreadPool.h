#pragma once
// A small persistent pool of worker threads shared by every device: a render
// hands each thread one slice of a job and waits for all of them. Jobs are
// passed by reference, so running one allocates nothing. Idle workers sleep
// on a condition variable after a very short spin, and are woken onto
// another core than the caller's; callers should hand out jobs big enough to
// pay for waking them.
#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace raster {

class ThreadPool {
public:
    // The process-wide pool: as many threads as the process has cores (see
    // cores::Usable), at most 4 in all (the calling thread counts as one).
    static ThreadPool& Shared();

    explicit ThreadPool(int workers);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Calling thread plus workers.
    int MaxThreads() const { return static_cast<int>(workers_.size()) + 1; }

    // Runs fn(i) for i in [0, n) (n clamped to MaxThreads()), each slice
    // once, on whichever thread takes it first (the calling thread takes
    // slices as well), and returns when all are done.
    template <class F>
    void Run(int n, F&& fn) {
        if (n > MaxThreads()) n = MaxThreads();
        if (n <= 1) {
            fn(0);
            return;
        }
        using Fn = std::remove_reference_t<F>;
        RunRaw(n, [](void* ctx, int i) { (*static_cast<Fn*>(ctx))(i); }, const_cast<void*>(static_cast<const void*>(&fn)));
    }

    // Wakes sleeping workers so that they wait for the next job awake (for
    // as long as a Burst lives): a render calls it as it starts, so the
    // wake-up overlaps its serial start instead of delaying its first job.
    void Prewake();

    // While a Burst lives (a render: several jobs with short serial work
    // between them), idle workers keep spinning for a while before they
    // sleep, so the next job does not wait for them to wake. Bursts nest.
    class Burst {
    public:
        explicit Burst(ThreadPool& pool) : pool_(pool) { pool_.bursts_.fetch_add(1, std::memory_order_relaxed); }
        ~Burst() { pool_.bursts_.fetch_sub(1, std::memory_order_relaxed); }
        Burst(const Burst&) = delete;
        Burst& operator=(const Burst&) = delete;

    private:
        ThreadPool& pool_;
    };

private:
    using Call = void (*)(void*, int);
    void RunRaw(int n, Call call, void* ctx);
    void RunSlices(std::uint64_t generation, int n, Call call, void* ctx);
    void WorkerLoop(int index);
    void SteerSleepers();
    bool SleepUntilWoken(int index, std::uint64_t seen);

    // A sleeping worker's processor affinity while it sleeps (see
    // SteerSleepers); asleep and steered are under mutex_.
    struct Sleeper {
        cpu_set_t own{};
        bool asleep = false, steered = false;
    };

    std::mutex runMutex_;  // one job at a time
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::vector<std::thread> workers_;
    std::vector<Sleeper> sleepers_;
    Call call_ = nullptr;
    void* ctx_ = nullptr;
    int slices_ = 0;
    std::atomic<int> pending_{0};
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<std::uint64_t> next_{0};  // job generation << 32 | next slice
    std::atomic<int> bursts_{0};
    std::atomic<int> sleeping_{0};
    std::uint64_t prewakes_ = 0;  // under mutex_
    bool stop_ = false;
};

}  // namespace raster
