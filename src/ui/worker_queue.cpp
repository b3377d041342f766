#include "ui/worker_queue.h"

#include <utility>

namespace ui {

void WorkerQueue::post(WorkerMessage message) {
    const std::lock_guard lock(mutex_);
    messages_.push_back(std::move(message));
}

std::optional<WorkerMessage> WorkerQueue::try_take() {
    const std::lock_guard lock(mutex_);
    if (messages_.empty()) return std::nullopt;
    WorkerMessage message = std::move(messages_.front());
    messages_.pop_front();
    return message;
}

}  // namespace ui
