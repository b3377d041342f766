#include "package/entry_pipe.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace package {

namespace {

// Chunks waiting for the compressing side: enough to ride over uneven speeds, few enough to
// keep memory small.
constexpr std::size_t QUEUE_CAPACITY = 4;

// Thrown inside the producer's thread when the pulling side has gone away.
struct Abandoned {};

}  // namespace

struct PipeState {
    EntryProducer produce;
    std::size_t chunk_size;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> chunks;
    std::vector<std::string> spare;  ///< buffers the pulling side gave back, to fill again
    bool finished = false;   ///< the producer has returned or thrown
    bool abandoned = false;  ///< the pulling side is gone
    std::exception_ptr failure;
    std::thread worker;         ///< set under the mutex, once
    std::weak_ptr<PipeState> next;  ///< the entry that starts when this producer returns

    PipeState(EntryProducer p, std::size_t size) : produce(std::move(p)), chunk_size(size) {}

    // Starts the producer unless it has started already. The thread is set while the mutex is
    // held, so whoever sees it finished (under the mutex) also sees the thread.
    void start() {
        std::lock_guard lock(mutex);
        if (!worker.joinable() && !finished) worker = std::thread([this] { run(); });
    }

    ~PipeState() {
        {
            std::lock_guard lock(mutex);
            abandoned = true;
        }
        changed.notify_all();
        if (worker.joinable()) worker.join();
    }

    void push(std::string chunk) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return abandoned || chunks.size() < QUEUE_CAPACITY; });
        if (abandoned) throw Abandoned{};
        chunks.push_back(std::move(chunk));
        changed.notify_all();
    }

    void run() {
        std::exception_ptr error;
        try {
            ChunkSink sink(*this);
            produce(sink);
            if (!sink.buffer_.empty()) push(std::move(sink.buffer_));
        } catch (const Abandoned&) {
            // nobody is left to tell
        } catch (...) {
            error = std::current_exception();
        }
        std::shared_ptr<PipeState> following;
        {
            std::lock_guard lock(mutex);
            failure = error;
            finished = true;
            if (!error) following = next.lock();
            changed.notify_all();
        }
        if (following) following->start();
    }

    // An empty buffer for the next chunk, with room for a little more than a chunk: one the
    // pulling side gave back when there is one, since fresh memory costs more than the copy.
    std::string take_spare() {
        std::string buffer;
        {
            std::lock_guard lock(mutex);
            if (!spare.empty()) {
                buffer = std::move(spare.back());
                spare.pop_back();
            }
        }
        buffer.clear();
        buffer.reserve(chunk_size + chunk_size / 4);
        return buffer;
    }

    // Moves the next chunk into `out`; false once the entry is complete.
    bool pull(std::string& out) {
        start();
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return !chunks.empty() || finished; });
        if (!chunks.empty()) {
            out.swap(chunks.front());  // the puller's earlier buffer comes back in exchange
            if (chunks.front().capacity() >= chunk_size && spare.size() < QUEUE_CAPACITY)
                spare.push_back(std::move(chunks.front()));
            chunks.pop_front();
            changed.notify_all();
            return true;
        }
        lock.unlock();
        if (worker.joinable()) worker.join();  // set before finished, and joined only here
        if (failure) std::rethrow_exception(failure);
        return false;
    }
};

void ChunkSink::pass_on() {
    if (buffer_.size() < state_.chunk_size) return;
    std::string next = state_.take_spare();
    next.swap(buffer_);
    state_.push(std::move(next));
}

xlsx::ZipWriter::ChunkProducer pipe_entry(EntryProducer produce, std::size_t chunk_size) {
    return PipeChain().add(std::move(produce), chunk_size);
}

xlsx::ZipWriter::ChunkProducer PipeChain::add(EntryProducer produce, std::size_t chunk_size) {
    auto state = std::make_shared<PipeState>(std::move(produce), chunk_size);
    if (const std::shared_ptr<PipeState> before = last_.lock()) {
        bool start_now = false;
        {
            std::lock_guard lock(before->mutex);
            before->next = state;
            start_now = before->finished && !before->failure;
        }
        if (start_now) state->start();
    }
    last_ = state;
    return [state](std::string& buffer) { return state->pull(buffer); };
}

}  // namespace package
