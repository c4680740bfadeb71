#include "pipeline/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace rw {
namespace {

TEST(ParallelFor, RunsEveryJobOnceAlsoNested) {
    for (const size_t count : {size_t(0), size_t(1), size_t(7), size_t(500)}) {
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
    // The helpers it took are free again: a later batch still runs everything.
    std::atomic<int> later{0};
    parallel_for(100, [&](size_t) { later.fetch_add(1); });
    EXPECT_EQ(later.load(), 100);
}

}  // namespace
}  // namespace rw
