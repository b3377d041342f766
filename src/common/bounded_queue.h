// A first-in first-out hand-over between one producing and one consuming thread that holds at
// most a fixed number of items, so that a fast producer waits instead of filling memory; and a
// producer thread running ahead of its consumer through two such queues.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace corvenna {

template <typename T>
class BoundedQueue {
public:
    explicit BoundedQueue(std::size_t capacity) : capacity_(capacity) {}

    /// Waits for room and appends `item`; false (the item dropped) once the queue is aborted.
    bool push(T item) {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return aborted_ || items_.size() < capacity_; });
        if (aborted_) return false;
        items_.push_back(std::move(item));
        ready_.notify_one();
        return true;
    }

    /// Whether a push would not wait now. With one producer, room seen here stays until it pushes.
    bool has_room() {
        std::lock_guard lock(mutex_);
        return items_.size() < capacity_;
    }

    /// Waits for the next item; false once the queue is closed and empty, or aborted.
    bool pop(T& item) {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return aborted_ || closed_ || !items_.empty(); });
        if (aborted_ || items_.empty()) return false;
        item = std::move(items_.front());
        items_.pop_front();
        room_.notify_one();
        return true;
    }

    /// The producer is done: pop() returns the remaining items, then false.
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        ready_.notify_all();
    }

    /// Either side gives up: waiting calls return false at once, and so do all later ones.
    void abort() {
        std::lock_guard lock(mutex_);
        aborted_ = true;
        ready_.notify_all();
        room_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable room_;
    std::deque<T> items_;
    std::size_t capacity_;
    bool closed_ = false;
    bool aborted_ = false;
};

/// Produces items on a worker thread while the calling thread consumes them in order. Items go
/// round: `produce(filled, spare)` takes empty ones from `spare` (ahead + 1 of them, made by
/// `make`) and pushes them, filled, into `filled`, stopping when either queue refuses; after
/// `consume(item)` an item goes back to `spare`. A failure of the consumer stops the producer and
/// passes on; a failure of the producer passes on once every item it handed over is consumed.
template <typename T, typename Make, typename Produce, typename Consume>
void produce_ahead(std::size_t ahead, Make make, Produce produce, Consume consume) {
    BoundedQueue<T> filled(ahead);
    BoundedQueue<T> spare(ahead + 1);
    for (std::size_t i = 0; i <= ahead; ++i) spare.push(make());
    std::exception_ptr produce_failure;
    std::thread producer([&] {
        try {
            produce(filled, spare);
        } catch (...) {
            produce_failure = std::current_exception();
        }
        filled.close();
    });
    try {
        T item;
        while (filled.pop(item)) {
            consume(item);
            spare.push(std::move(item));
        }
    } catch (...) {
        filled.abort();
        spare.abort();
        producer.join();
        throw;
    }
    producer.join();
    if (produce_failure) std::rethrow_exception(produce_failure);
}

}  // namespace corvenna
