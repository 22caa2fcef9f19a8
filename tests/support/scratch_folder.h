#pragma once
// A temporary folder under /tmp for tests that touch files, removed with everything in it.
// Files are put in place with the standard library, not with the kit under test.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace ruvo_test {

class ScratchFolder {
public:
    ScratchFolder() {
        char pattern[] = "/tmp/ruvo-files-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        path_ = made != nullptr ? made : "/tmp";
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Absolute, without a trailing "/".
    const std::string& Path() const { return path_; }
    std::string operator/(std::string_view relative) const {
        return path_ + "/" + std::string(relative);
    }

    // Writes a file, making its folders.
    void Put(std::string_view relative, std::string_view content) const {
        const std::filesystem::path file = *this / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        ASSERT_TRUE(out.good()) << file;
    }
    void MakeFolder(std::string_view relative) const {
        std::filesystem::create_directories(*this / relative);
    }
    // The file's bytes; "<missing>" when it cannot be read.
    std::string Read(std::string_view relative) const { return ReadPath(*this / relative); }
    static std::string ReadPath(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return "<missing>";
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }
    // Number of entries directly in a folder.
    size_t CountEntries(std::string_view relative = "") const {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e :
             std::filesystem::directory_iterator(relative.empty() ? path_ : *this / relative)) {
            ++n;
        }
        return n;
    }

private:
    std::string path_;
};

}  // namespace ruvo_test
