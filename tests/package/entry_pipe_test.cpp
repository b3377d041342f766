#include "package/entry_pipe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>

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

}  // namespace
