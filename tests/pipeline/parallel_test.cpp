/*
 * Checks that a batch of jobs is complete, keeps to the permitted cores and respects a shared byte
 * limit. Jobs run inside parallel_for and report through atomics or a locked set, which the test
 * thread reads after the call returns. That works because the call comes back, or rethrows, only
 * once its jobs are done.
 */
#include "pipeline/parallel.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>
#include <stdexcept>
#include <vector>

namespace rw {
namespace {

TEST(ParallelFor, RunsEveryJobOnceAlsoNested) {
    // A batch inside a job runs on that job's thread.
    for (const size_t count : {size_t(0), size_t(1), size_t(7), size_t(500)}) {
        // One counter per inner job: outer job 2 with inner job 1 raises runs[2 * 3 + 1], which is
        // runs[7]. A count of 0 leaves the vector empty and the check loop idle.
        std::vector<std::atomic<int>> runs(count * 3);
        parallel_for(count, [&](size_t i) {
            // Jobs that start batches of their own.
            parallel_for(3, [&](size_t k) { runs[i * 3 + k].fetch_add(1); });
        });
        for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << "job " << i << " of " << count;
    }
}

TEST(ParallelFor, AFailingJobIsRethrownAfterTheOthersRan) {
    std::atomic<int> ran{0};
    EXPECT_THROW(parallel_for(64,
                              [&](size_t i) {
                                  if (i == 5) throw std::runtime_error("job 5");
                                  ran.fetch_add(1);
                              }),
                 std::runtime_error);
    EXPECT_EQ(ran.load(), 63);
    // The helpers it took are free again.
    EXPECT_EQ(parallel_busy_helpers(), 0u);
}

TEST(ParallelFor, StaysOnTheCoresTheProcessMayUse) {
    cpu_set_t saved, one;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &saved)) {
            CPU_SET(c, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    // Asked while the thread is still pinned to one core; after the mask is restored the answer
    // could be larger.
    const unsigned cores = parallel_cores();
    std::mutex lock;
    std::set<std::thread::id> threads;
    parallel_for(64, [&](size_t) {
        const std::lock_guard<std::mutex> hold(lock);
        threads.insert(std::this_thread::get_id());
    });
    sched_setaffinity(0, sizeof saved, &saved);
    EXPECT_EQ(cores, 1u);
    EXPECT_EQ(threads.size(), 1u);
}

TEST(ByteBudget, ItemsStartOnlyWhileTheirBytesFit) {
    // Item 3 alone is larger than the budget: it still runs, alone. In turn and in any order alike.
    for (const bool inTurn : {true, false}) {
        SCOPED_TRACE(inTurn ? "in turn" : "in any order");
        ByteBudget budget(100);
        std::atomic<uint64_t> held{0};
        const uint64_t bytes[] = {40, 40, 40, 250, 10, 60, 30, 0};
        parallel_for(std::size(bytes), [&](size_t i) {
            if (inTurn) budget.acquire_in_turn(i, bytes[i]);
            else budget.acquire(bytes[i]);
            // fetch_add returns the total before this job, so its own bytes are added to get the
            // total it caused.
            const uint64_t now = held.fetch_add(bytes[i]) + bytes[i];
            if (bytes[i] > 100) EXPECT_EQ(now, bytes[i]);
            else EXPECT_LE(now, 100u);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // Lowered before the release: a waiting job admitted first would count these bytes too
            // and seem to exceed 100.
            held.fetch_sub(bytes[i]);
            budget.release(bytes[i]);
        });
    }
}

}  // namespace
}  // namespace rw
