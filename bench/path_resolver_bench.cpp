// Look-ups of data paths in a folder of 10,000 files with mixed-case names: cold (the folder's
// listing dropped before each look-up), warm (the listing cached) and exact-case hits.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files/file_read.h"
#include "platform/files/game_folder.h"
#include "platform/files/path_resolver.h"

namespace {

constexpr int kFileCount = 10'000;

// The game folder with Data/Picture holding kFileCount files, made once and removed at exit.
class PictureFolder {
public:
    PictureFolder() {
        char pattern[] = "/tmp/ruvo-bench-XXXXXX";
        root_ = ::mkdtemp(pattern);
        std::filesystem::create_directories(root_ + "/Data/Picture");
        for (int i = 0; i < kFileCount; ++i) {
            // Mixed case, e.g. "Chara_00042_Face.PNG" or "chara_00043_FACE.png".
            const std::string n = std::to_string(100000 + i).substr(1);
            const std::string name = (i % 2 == 0) ? "Chara_" + n + "_Face.PNG" : "chara_" + n + "_FACE.png";
            std::ofstream(root_ + "/Data/Picture/" + name) << 'x';
            exact_.push_back("Data/Picture/" + name);
            std::string upper = "DATA\\PICTURE\\" + name;
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            mixed_.push_back(upper);
        }
        kit::SetGameFolder(root_);
    }
    ~PictureFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    const std::string& Folder() const { return root_; }
    const std::string& Exact(size_t i) const { return exact_[i % exact_.size()]; }
    const std::string& Mixed(size_t i) const { return mixed_[i % mixed_.size()]; }

private:
    std::string root_;
    std::vector<std::string> exact_;
    std::vector<std::string> mixed_;
};

PictureFolder& Pictures() {
    static PictureFolder folder;
    kit::SetGameFolder(folder.Folder());
    return folder;
}

void BM_ResolveColdMixedCase(benchmark::State& state) {
    PictureFolder& pictures = Pictures();
    const std::string picture = pictures.Folder() + "/Data/Picture";
    size_t i = 0;
    for (auto _ : state) {
        kit::NotifyFolderChanged(picture);  // the listing of 10,000 names is read again
        benchmark::DoNotOptimize(kit::ResolveDataPath(pictures.Mixed(i++ * 7919)));
    }
}
BENCHMARK(BM_ResolveColdMixedCase)->Unit(benchmark::kMicrosecond);

void BM_ResolveWarmMixedCase(benchmark::State& state) {
    PictureFolder& pictures = Pictures();
    benchmark::DoNotOptimize(kit::ResolveDataPath(pictures.Mixed(0)));
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(kit::ResolveDataPath(pictures.Mixed(i++ * 7919)));
}
BENCHMARK(BM_ResolveWarmMixedCase)->Unit(benchmark::kMicrosecond);

void BM_ResolveExactCase(benchmark::State& state) {
    PictureFolder& pictures = Pictures();
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(kit::ResolveDataPath(pictures.Exact(i++ * 7919)));
}
BENCHMARK(BM_ResolveExactCase)->Unit(benchmark::kMicrosecond);

// What a loader pays: open and close through the kit's file functions, mixed case, warm.
void BM_FileReadOpenWarmMixedCase(benchmark::State& state) {
    PictureFolder& pictures = Pictures();
    size_t i = 0;
    for (auto _ : state) {
        const int handle = kit::FileRead_open(pictures.Mixed(i++ * 7919));
        if (handle <= 0) state.SkipWithError("not found");
        kit::FileRead_close(handle);
    }
}
BENCHMARK(BM_FileReadOpenWarmMixedCase)->Unit(benchmark::kMicrosecond);

}  // namespace
