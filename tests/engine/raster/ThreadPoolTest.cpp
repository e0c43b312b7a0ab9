// The renderer's thread pool: every slice of every job runs exactly once,
// including jobs handed out back to back, jobs with fewer slices than
// threads and jobs for workers woken ahead; idle workers stop spinning, even
// within a burst of jobs; a sleeping worker wakes on another core than the
// caller's; a process allowed on one core gets no workers.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "engine/core/UsableCores.h"
#include "engine/raster/ThreadPool.h"

namespace {

TEST(ThreadPool, RunsEverySliceOnceAcrossManyJobs) {
    raster::ThreadPool pool(3);
    ASSERT_EQ(pool.MaxThreads(), 4);
    std::vector<std::atomic<int>> hits(4);
    long total = 0;
    for (int job = 0; job < 600; ++job) {
        const int n = 1 + job % 5;  // 5 asks for more slices than threads
        for (auto& h : hits) h.store(0);
        pool.Run(n, [&](int i) { hits[static_cast<std::size_t>(i)].fetch_add(1); });
        const int expected = n > 4 ? 4 : n;
        for (int i = 0; i < 4; ++i) {
            ASSERT_EQ(hits[static_cast<std::size_t>(i)].load(), i < expected ? 1 : 0) << "job " << job;
            total += hits[static_cast<std::size_t>(i)].load();
        }
    }
    EXPECT_GT(total, 600);
}

double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

TEST(ThreadPool, WorkersSpinOnlyBrieflyWithinABurst) {
    raster::ThreadPool pool(3);
    std::atomic<long> sum{0};
    {
        const raster::ThreadPool::Burst burst(pool);
        for (int job = 0; job < 200; ++job) pool.Run(4, [&](int i) { sum.fetch_add(i + 1); });
        EXPECT_EQ(sum.load(), 200 * 10);
        // Still within the burst, but with no job for 200 ms: the workers'
        // spin is bounded, so they sleep and use next to no time.
        const double c0 = ProcessCpuMs();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_LT(ProcessCpuMs() - c0, 50.0);
    }
    pool.Run(4, [&](int i) { sum.fetch_add(i + 1); });
    const double c0 = ProcessCpuMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_LT(ProcessCpuMs() - c0, 50.0);
}

// A render wakes sleeping workers as it starts: woken ahead, they still run
// every slice of the next job once (a second thread waking them all the
// while), and with no job coming they go back to sleep.
TEST(ThreadPool, PrewokenWorkersTakeTheNextJobOrSleepAgain) {
    raster::ThreadPool pool(3);
    std::atomic<bool> done{false};
    std::thread waker([&] {
        while (!done.load()) {
            pool.Prewake();
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    std::vector<std::atomic<int>> hits(4);
    for (int job = 0; job < 300; ++job) {
        if (job % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));  // let the workers sleep
        for (auto& h : hits) h.store(0);
        const raster::ThreadPool::Burst burst(pool);
        pool.Prewake();
        pool.Run(4, [&](int i) { hits[static_cast<std::size_t>(i)].fetch_add(1); });
        for (int i = 0; i < 4; ++i) ASSERT_EQ(hits[static_cast<std::size_t>(i)].load(), 1) << "job " << job;
    }
    done.store(true);
    waker.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    {
        const raster::ThreadPool::Burst burst(pool);
        pool.Prewake();
        const double c0 = ProcessCpuMs();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_LT(ProcessCpuMs() - c0, 50.0);
    }
}

// The render thread wakes a sleeping worker while it keeps running: the
// worker must start on another core, not queue behind the caller on its
// own, and must have its whole affinity back once it runs.
TEST(ThreadPool, SleepingWorkersWakeOffTheCallersCore) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one usable core: there is no other core to wake on";
    raster::ThreadPool pool(1);
    const int callerCore = sched_getcpu();
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(callerCore, &one);
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);
    const std::thread::id caller = std::this_thread::get_id();
    for (int round = 0; round < 20; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));  // the worker sleeps
        std::atomic<bool> workerStarted{false};
        int workerCore = -1;
        cpu_set_t workerSet;
        CPU_ZERO(&workerSet);
        pool.Run(2, [&](int) {
            if (std::this_thread::get_id() != caller) {
                workerCore = sched_getcpu();
                pthread_getaffinity_np(pthread_self(), sizeof workerSet, &workerSet);
                workerStarted.store(true);
                return;
            }
            // The caller keeps its core busy until the worker has started.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (!workerStarted.load() && std::chrono::steady_clock::now() < until) {}
        });
        ASSERT_TRUE(workerStarted.load()) << "round " << round;
        EXPECT_NE(workerCore, callerCore) << "round " << round;
        EXPECT_TRUE(CPU_EQUAL(&workerSet, &all)) << "round " << round;
    }
    pthread_setaffinity_np(pthread_self(), sizeof all, &all);
}

// Narrowed to one core (taskset, a container's cpuset), the process renders
// and reads on one thread: two would only take turns on that core.
TEST(ThreadPool, OneAllowedCoreMeansNoWorkers) {
    // A fresh process, as the core count and the shared pool are made once.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(sched_getcpu(), &one);
            if (sched_setaffinity(0, sizeof one, &one) != 0) std::exit(2);
            std::exit(cores::Usable() == 1 && raster::ThreadPool::Shared().MaxThreads() == 1 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
