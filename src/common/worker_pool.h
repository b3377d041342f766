// A few threads kept for the whole program that run short jobs: compressing a block of a part,
// serializing a batch of rows. Starting a thread for each such job costs more than the job on a
// small workbook, and a kept thread keeps its stack and its memory arena warm.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace corvenna {

class WorkerPool {
public:
    /// The program's pool, started on first use with one thread per core the process may use
    /// (`cores`, as the caller counts them: this layer makes no system calls), at least two;
    /// later calls get the same pool. More threads than cores would only take turns on them,
    /// and the oldest job, which the caller waits for, would finish later.
    static WorkerPool& shared(std::size_t cores);

    explicit WorkerPool(std::size_t threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    /// Queues `job`; its result or its exception arrives through the future. Jobs must not wait
    /// for other jobs of the pool.
    template <typename Job>
    std::future<std::invoke_result_t<Job&>> submit(Job job) {
        using Result = std::invoke_result_t<Job&>;
        auto task = std::make_shared<std::packaged_task<Result()>>(std::move(job));
        std::future<Result> result = task->get_future();
        enqueue([task] { (*task)(); });
        return result;
    }

private:
    void enqueue(std::function<void()> job);
    void run();

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace corvenna
