/*
 * Checks that whole-file reads through kit's stream table join short reads, stop at a size limit
 * and cope with streams that end early. A table installed for each test serves one name. Each Open
 * hands out a fresh stream that returns at most three bytes a call and reports a size chosen by
 * the test, so a reader cannot rely on one Read or on Size matching the content.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/files/file_read.h"

namespace {

// Serves "data.bin" as `content`, at most `chunk` bytes a read, claiming `claimedSize` bytes.
class ChunkedStream : public kit::FileStream {
public:
    ChunkedStream(std::string content, size_t chunk, int64_t claimedSize)
        : content_(std::move(content)), chunk_(chunk), claimedSize_(claimedSize) {}
    int64_t Size() const override { return claimedSize_; }
    int64_t Tell() const override { return static_cast<int64_t>(pos_); }
    // Seeking always fails, so any reading has to go forward from position zero.
    bool Seek(int64_t, int) override { return false; }
    size_t Read(void* out, size_t bytes) override {
        // Takes the smallest of the request, the chunk and what is left: ten bytes with a chunk of
        // three come back as 3, 3, 3 and 1, and a read at the end returns 0.
        const size_t n = std::min({bytes, chunk_, content_.size() - pos_});
        std::memcpy(out, content_.data() + pos_, n);
        pos_ += n;
        return n;
    }
    bool AtEnd() const override { return pos_ == content_.size(); }

private:
    std::string content_;
    size_t chunk_;
    int64_t claimedSize_;
    size_t pos_ = 0;
};

class ChunkedTable : public kit::FileStreamTable {
public:
    ChunkedTable(std::string content, int64_t claimedSize) : content_(std::move(content)), claimedSize_(claimedSize) {}
    std::unique_ptr<kit::FileStream> Open(std::string_view path) override {
        if (path != "data.bin") return nullptr;
        // Each stream gets its own copy of the content and starts at position zero, so every open
        // reads from the beginning.
        return std::make_unique<ChunkedStream>(content_, 3, claimedSize_);
    }
    std::unique_ptr<kit::FileSearch> Find(std::string_view) override { return nullptr; }

private:
    std::string content_;
    int64_t claimedSize_;
};

class FileReadWholeTest : public ::testing::Test {
protected:
    // Removes the table so that later tests do not read through this one.
    void TearDown() override { kit::SetFileStreamTable(nullptr); }
    static void Serve(const std::string& content, int64_t claimedSize) {
        kit::SetFileStreamTable(std::make_shared<ChunkedTable>(content, claimedSize));
    }
};

TEST_F(FileReadWholeTest, GathersShortReadsUpToTheSize) {
    Serve("0123456789", 10);
    EXPECT_EQ(kit::FileRead_wholeString("data.bin"), "0123456789");
    const std::optional<std::vector<uint8_t>> bytes = kit::FileRead_whole("data.bin", 10);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "0123456789");
}

TEST_F(FileReadWholeTest, MissingTooLargeAndCutShortFiles) {
    Serve("0123456789", 10);
    EXPECT_FALSE(kit::FileRead_whole("other.bin").has_value());
    EXPECT_EQ(kit::FileRead_wholeString("data.bin", 9), "");  // larger than allowed: empty, not missing
    Serve("01234", 10);                                         // the stream ends before its size
    // The claimed size of 10 is larger than the five bytes served, and the test expects the bytes
    // that were read rather than a failure.
    EXPECT_EQ(kit::FileRead_wholeString("data.bin"), "01234");
    Serve("", 0);
    EXPECT_EQ(kit::FileRead_wholeString("data.bin"), "");
}

}  // namespace
