#include "engine/raster/ThreadPool.h"

#include <algorithm>

namespace raster {

ThreadPool& ThreadPool::Shared() {
    static ThreadPool pool(std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 4) - 1);
    return pool;
}

ThreadPool::ThreadPool(int workers) {
    for (int i = 0; i < workers; ++i) workers_.emplace_back([this, i] { WorkerLoop(i + 1); });
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
}

void ThreadPool::RunRaw(int n, Call call, void* ctx) {
    std::lock_guard<std::mutex> run(runMutex_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        call_ = call;
        ctx_ = ctx;
        slices_ = n;
        pending_ = n - 1;
        ++generation_;
    }
    wake_.notify_all();
    call(ctx, 0);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
}

void ThreadPool::WorkerLoop(int index) {
    std::uint64_t seen = 0;
    for (;;) {
        Call call;
        void* ctx;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
            if (stop_) return;
            seen = generation_;
            if (index >= slices_) continue;
            call = call_;
            ctx = ctx_;
        }
        call(ctx, index);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (--pending_ == 0) done_.notify_one();
        }
    }
}

}  // namespace raster
