// The renderer's thread pool: every slice of every job runs exactly once,
// including jobs handed out back to back and jobs with fewer slices than
// threads.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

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

}  // namespace
