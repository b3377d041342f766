#include "package/entry_pipe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A text long enough for many chunks, with a byte pattern that shows any loss or reordering.
std::string pattern(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('a' + (i * 7 + i / 1000) % 26);
    return text;
}

std::string pull_all(xlsx::ZipWriter::ChunkProducer& next) {
    std::string all;
    std::string buffer;
    while (next(buffer)) {
        all += buffer;
        buffer.clear();
    }
    return all;
}

TEST(EntryPipe, DeliversEveryByteInOrder) {
    const std::string text = pattern(300000);
    for (std::size_t piece : {1u, 1000u, 4096u, 300000u}) {
        SCOPED_TRACE("piece " + std::to_string(piece));
        auto next = package::pipe_entry(
            [&](package::ChunkSink& out) {
                for (std::size_t at = 0; at < text.size(); at += piece) {
                    out.append(std::string_view(text).substr(at, piece));
                }
            },
            4096);
        EXPECT_EQ(pull_all(next), text);
    }
}

TEST(EntryPipe, EmptyEntryEndsAtOnce) {
    auto next = package::pipe_entry([](package::ChunkSink&) {});
    std::string buffer;
    EXPECT_FALSE(next(buffer));
    EXPECT_TRUE(buffer.empty());
}

TEST(EntryPipe, ProducerFailureReachesThePullingSide) {
    auto next = package::pipe_entry(
        [](package::ChunkSink& out) {
            out.append(pattern(50000));
            throw std::runtime_error("part xl/worksheets/sheet1.xml is damaged");
        },
        4096);
    try {
        pull_all(next);
        FAIL() << "the failure was lost";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "part xl/worksheets/sheet1.xml is damaged");
    }
}

TEST(EntryPipe, DroppedPipeStopsItsProducer) {
    std::atomic<bool> unwound = false;
    {
        auto next = package::pipe_entry(
            [&](package::ChunkSink& out) {
                struct Flag {
                    std::atomic<bool>& flag;
                    ~Flag() { flag = true; }
                } flag{unwound};
                for (;;) out.append(pattern(1000));  // ends only when the pipe is dropped
            },
            1000);
        std::string buffer;
        ASSERT_TRUE(next(buffer));
    }
    EXPECT_TRUE(unwound);
}

// Producers of a chain take turns: the next starts once the one before has returned, without
// waiting for its entry to be pulled, and never two at once.
TEST(PipeChain, ProducersRunInTurnAheadOfThePulls) {
    std::atomic<int> running = 0;
    std::atomic<bool> overlapped = false;
    std::vector<int> order;  // written by one producer at a time
    std::promise<void> second_done;
    package::PipeChain chain;
    std::vector<xlsx::ZipWriter::ChunkProducer> entries;
    for (int i = 0; i < 3; ++i) {
        entries.push_back(chain.add(
            [&, i](package::ChunkSink& out) {
                if (++running > 1) overlapped = true;
                order.push_back(i);
                out.append(pattern(5000 + static_cast<std::size_t>(i)));
                --running;
                if (i == 1) second_done.set_value();
            },
            4096));
    }
    EXPECT_EQ(pull_all(entries[0]), pattern(5000));
    // Entry 1 is produced although nobody has asked for it yet.
    EXPECT_EQ(second_done.get_future().wait_for(std::chrono::seconds(30)),
              std::future_status::ready);
    EXPECT_EQ(pull_all(entries[1]), pattern(5001));
    EXPECT_EQ(pull_all(entries[2]), pattern(5002));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(overlapped);
}

TEST(PipeChain, AFailedProducerStartsNoOther) {
    std::atomic<bool> second_ran = false;
    {
        package::PipeChain chain;
        auto first = chain.add([](package::ChunkSink&) { throw std::runtime_error("damaged"); });
        auto second = chain.add([&](package::ChunkSink&) { second_ran = true; });
        EXPECT_THROW(pull_all(first), std::runtime_error);
    }  // dropping the pipes waits for any producer still running
    EXPECT_FALSE(second_ran);
}

}  // namespace
