#include "engine/raster/ThreadPool.h"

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

ThreadPool::ThreadPool(int workers) {
    for (int i = 0; i < workers; ++i) workers_.emplace_back([this] { WorkerLoop(); });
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

void ThreadPool::WorkerLoop() {
    std::uint64_t seen = 0;
    for (;;) {
        for (int i = 0; i < kSpins && generation_.load(std::memory_order_acquire) == seen; ++i) Relax();
        for (int i = 0; i < kBurstSpins && bursts_.load(std::memory_order_relaxed) > 0 &&
                        generation_.load(std::memory_order_acquire) == seen;
             ++i)
            Relax();
        if (generation_.load(std::memory_order_acquire) == seen) {
            std::unique_lock<std::mutex> lock(mutex_);
            const std::uint64_t prewakes = prewakes_;
            sleeping_.fetch_add(1, std::memory_order_relaxed);
            wake_.wait(lock, [&] {
                return stop_ || prewakes_ != prewakes || generation_.load(std::memory_order_acquire) != seen;
            });
            sleeping_.fetch_sub(1, std::memory_order_relaxed);
            if (stop_) return;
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
