#include "common/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace {

TEST(WorkerPool, RunsEveryJobAndHandsBackResultsAndFailures) {
    corvenna::WorkerPool pool(2);
    std::vector<std::future<int>> squares;
    for (int i = 0; i < 50; ++i) squares.push_back(pool.submit([i] { return i * i; }));
    auto failing = pool.submit([]() -> int { throw std::runtime_error("compression failed"); });
    for (int i = 0; i < 50; ++i) EXPECT_EQ(squares[static_cast<std::size_t>(i)].get(), i * i);
    EXPECT_THROW(
        {
            try {
                failing.get();
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "compression failed");
                throw;
            }
        },
        std::runtime_error);
}

TEST(WorkerPool, FinishesQueuedJobsBeforeItStops) {
    std::atomic<int> done{0};
    {
        corvenna::WorkerPool pool(1);
        for (int i = 0; i < 20; ++i) pool.submit([&done] { ++done; });
    }
    EXPECT_EQ(done.load(), 20);
}

}  // namespace
