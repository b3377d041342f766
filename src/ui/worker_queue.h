// The one object the worker thread and the UI thread share: an unbounded FIFO of WorkerMessage.
#pragma once

#include <deque>
#include <mutex>
#include <optional>

#include "ui/worker_message.h"

namespace ui {

/// Thread-safe first-in-first-out queue; posting never blocks for long, taking never waits.
class WorkerQueue {
public:
    /// Appends a record (worker thread).
    void post(WorkerMessage message);
    /// The oldest record, or nothing when the queue is empty (UI thread).
    std::optional<WorkerMessage> try_take();

private:
    std::mutex mutex_;
    std::deque<WorkerMessage> messages_;
};

}  // namespace ui
