#include "engine/raster/ThreadPool.h"

#include <pthread.h>

#include <algorithm>

#include "engine/core/UsableCores.h"

namespace raster {
namespace {

// A waiting thread spins this many pauses (a few microseconds) before it
// sleeps on the condition variable. Renders hand out a few large jobs, so
// the spin only saves a wake-up when a job follows right away; longer spins
// steal the core from the threads doing the work when cores are shared.
constexpr int kSpins = 64;
// Within a burst a worker spins up to this many pauses (some hundreds of
// microseconds) for the next job, and stops as soon as the burst ends; the
// caller as long for the slices still running.
constexpr int kBurstSpins = 4096;

inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

ThreadPool& ThreadPool::Shared() {
    static ThreadPool pool(std::min(cores::Usable(), 4) - 1);
    return pool;
}

ThreadPool::ThreadPool(int workers) : sleepers_(static_cast<std::size_t>(std::max(workers, 0))) {
    for (int i = 0; i < workers; ++i) workers_.emplace_back([this, i] { WorkerLoop(i); });
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
}

void ThreadPool::Prewake() {
    if (sleeping_.load(std::memory_order_relaxed) == 0) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++prewakes_;
        SteerSleepers();
    }
    wake_.notify_all();
}

void ThreadPool::RunRaw(int n, Call call, void* ctx) {
    std::lock_guard<std::mutex> run(runMutex_);
    std::uint64_t generation;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        call_ = call;
        ctx_ = ctx;
        slices_ = n;
        pending_.store(n, std::memory_order_relaxed);
        generation = generation_.fetch_add(1, std::memory_order_release) + 1;
        next_.store(generation << 32, std::memory_order_release);
        SteerSleepers();
    }
    wake_.notify_all();
    // The caller takes slices too, and every slice no worker has started yet:
    // when the cores are busy with other work a worker may wake late, and
    // the job then finishes on this thread instead of waiting for it.
    RunSlices(generation, n, call, ctx);
    for (int i = 0; i < kSpins && pending_.load(std::memory_order_acquire) != 0; ++i) Relax();
    for (int i = 0; i < kBurstSpins && bursts_.load(std::memory_order_relaxed) > 0 &&
                    pending_.load(std::memory_order_acquire) != 0;
         ++i)
        Relax();
    if (pending_.load(std::memory_order_acquire) != 0) {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return pending_.load(std::memory_order_acquire) == 0; });
    }
}

void ThreadPool::RunSlices(std::uint64_t generation, int n, Call call, void* ctx) {
    // next_ holds the job's generation above the next slice to take, so a
    // worker that woke for an earlier job can never take a slice of this one.
    std::uint64_t v = next_.load(std::memory_order_acquire);
    for (;;) {
        if ((v >> 32) != (generation & 0xFFFFFFFFu) || static_cast<int>(v & 0xFFFFFFFFu) >= n) return;
        if (!next_.compare_exchange_weak(v, v + 1, std::memory_order_acq_rel, std::memory_order_acquire)) continue;
        call(ctx, static_cast<int>(v & 0xFFFFFFFFu));
        if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::lock_guard<std::mutex> lock(mutex_);
            done_.notify_one();
        }
        v = next_.load(std::memory_order_acquire);
    }
}

// A sleeping worker woken by a thread that is running is often queued on
// that thread's core (the kernel's wake-up placement prefers the waker's
// core and the sleeper's last one), and then waits there for milliseconds
// while another core idles: the frame runs on one core. This happens after
// every pause long enough for the worker to sleep (a redraw after a click),
// and when other programs keep the cores busy. So the sleepers' affinity
// leaves out the caller's core while they are woken; each puts its own
// affinity back as soon as it runs. Called under mutex_.
void ThreadPool::SteerSleepers() {
    if (sleeping_.load(std::memory_order_relaxed) == 0) return;
    const int here = sched_getcpu();
    if (here < 0 || here >= CPU_SETSIZE) return;
    for (std::size_t i = 0; i < sleepers_.size(); ++i) {
        Sleeper& s = sleepers_[i];
        if (!s.asleep || s.steered || !CPU_ISSET(here, &s.own)) continue;
        cpu_set_t others = s.own;
        CPU_CLR(here, &others);
        if (CPU_COUNT(&others) == 0) continue;
        s.steered = pthread_setaffinity_np(workers_[i].native_handle(), sizeof others, &others) == 0;
    }
}

// Sleeps until a job, a prewake or the pool's end; false at the end.
bool ThreadPool::SleepUntilWoken(int index, std::uint64_t seen) {
    // The affinity as it is now, which a user or the system may have
    // changed since the worker started: steering narrows it, never widens.
    cpu_set_t own;
    CPU_ZERO(&own);
    const bool known = pthread_getaffinity_np(pthread_self(), sizeof own, &own) == 0;
    std::unique_lock<std::mutex> lock(mutex_);
    Sleeper& s = sleepers_[static_cast<std::size_t>(index)];
    if (known) s.own = own;
    s.asleep = known;
    const std::uint64_t prewakes = prewakes_;
    sleeping_.fetch_add(1, std::memory_order_relaxed);
    wake_.wait(lock, [&] {
        return stop_ || prewakes_ != prewakes || generation_.load(std::memory_order_acquire) != seen;
    });
    sleeping_.fetch_sub(1, std::memory_order_relaxed);
    s.asleep = false;
    const bool stop = stop_;
    if (s.steered) {
        s.steered = false;
        own = s.own;
        lock.unlock();
        pthread_setaffinity_np(pthread_self(), sizeof own, &own);
    }
    return !stop;
}

void ThreadPool::WorkerLoop(int index) {
    std::uint64_t seen = 0;
    for (;;) {
        for (int i = 0; i < kSpins && generation_.load(std::memory_order_acquire) == seen; ++i) Relax();
        for (int i = 0; i < kBurstSpins && bursts_.load(std::memory_order_relaxed) > 0 &&
                        generation_.load(std::memory_order_acquire) == seen;
             ++i)
            Relax();
        if (generation_.load(std::memory_order_acquire) == seen) {
            if (!SleepUntilWoken(index, seen)) return;
            // Woken ahead of a job: wait for it awake.
            if (generation_.load(std::memory_order_acquire) == seen) continue;
        }
        Call call;
        void* ctx;
        int slices;
        {
            // The job's fields were written under the mutex before the
            // generation moved on.
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_) return;
            seen = generation_.load(std::memory_order_acquire);
            call = call_;
            ctx = ctx_;
            slices = slices_;
        }
        RunSlices(seen, slices, call, ctx);
    }
}

}  // namespace raster
