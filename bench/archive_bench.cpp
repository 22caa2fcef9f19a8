// Reading every file of a 50 MB game tree through the kit's file functions: as plain files, and
// from the same tree packed into an archive (LZ-coded and stored files), held in memory after
// PreloadArchive or left on disk. Also the archive reader alone (Archive::ReadEntry), opening the
// archive, and the LZ decoder by kind of content.
// The goal: archived reading at least half as fast as plain files.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_layer.h"
#include "archive/archive_lz.h"
#include "platform/files/file_read.h"
#include "platform/files/game_folder.h"
#include "support/archive_writer.h"

namespace {

constexpr std::string_view kKeyString = "bench key";

// The content of a file of the tree, of one of three kinds:
//  - map-like (LZ-coded): layers of 32-bit tile numbers in runs of 3 to 32 equal tiles, four in
//    ten of them empty (0), the rest one of a few hundred tile numbers;
//  - record-like (LZ-coded): 16-byte records of a counter and small numbers, one byte in
//    sixteen random (compresses about 2.5 to 1, with short back references);
//  - media-like (stored): random bytes, as pictures and sounds are already compressed.
enum class ContentKind { kMap, kRecords, kMedia };

std::vector<uint8_t> FileContent(size_t size, unsigned seed, ContentKind kind) {
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed * 2654435761u + 12345u;
    uint32_t tile = 0;
    size_t runEnd = 0;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        switch (kind) {
            case ContentKind::kMap:
                if (i % 4 == 0 && i >= runEnd) {
                    const uint32_t r = state >> 8;
                    tile = (r % 10) < 4 ? 0 : 100000 + (r / 10) % 40 * 10000 + (r / 400) % 48;
                    runEnd = i + 4 * (3 + (r / 20000) % 30);
                }
                bytes[i] = static_cast<uint8_t>(tile >> (8 * (i % 4)));
                break;
            case ContentKind::kRecords:
                bytes[i] = (i % 16 < 4) ? static_cast<uint8_t>(i / 16)
                                        : ((state >> 28) == 0 ? static_cast<uint8_t>(state >> 20) : 0);
                break;
            case ContentKind::kMedia: bytes[i] = static_cast<uint8_t>(state >> 23); break;
        }
    }
    return bytes;
}

// The game folder: Plain/ holds the tree as files, Data.ruvo the same tree packed.
class GameTree {
public:
    GameTree() {
        char pattern[] = "/tmp/ruvo-archive-bench-XXXXXX";
        root_ = ::mkdtemp(pattern);
        ruvo_test::ArchiveWriter writer({.keyString = std::string(kKeyString)});
        size_t total = 0;
        // Half of the bytes LZ-coded (maps and records alternately), half stored.
        for (unsigned i = 0; total < (50u << 20); ++i) {
            const bool compressible = i % 2 == 0;
            const ContentKind kind = !compressible ? ContentKind::kMedia
                                     : i % 4 == 0  ? ContentKind::kMap
                                                   : ContentKind::kRecords;
            const size_t size = 4096 + (i * 7919u) % (256u << 10);
            const std::string path = std::string(i % 3 == 0 ? "BasicData/" : i % 3 == 1 ? "Picture/Chara/" : "Sound/") +
                                     "File" + std::to_string(i) + (compressible ? ".dat" : ".png");
            const std::vector<uint8_t> bytes = FileContent(size, i, kind);
            std::filesystem::create_directories(std::filesystem::path(root_ + "/Plain/" + path).parent_path());
            ruvo_test::WriteBytesToFile(root_ + "/Plain/" + path, bytes);
            writer.AddFile(path, bytes, compressible ? ruvo_test::ArchiveCoding::kLz : ruvo_test::ArchiveCoding::kPlain);
            paths_.push_back(path);
            total += size;
        }
        totalBytes_ = total;
        const std::vector<uint8_t> archive = writer.Build();
        archiveBytes_ = archive.size();
        ruvo_test::WriteBytesToFile(root_ + "/Data.ruvo", archive);
    }
    ~GameTree() {
        CloseArchiveLayer();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    const std::string& Root() const { return root_; }
    const std::vector<std::string>& Paths() const { return paths_; }
    size_t TotalBytes() const { return totalBytes_; }
    size_t ArchiveBytes() const { return archiveBytes_; }

private:
    std::string root_;
    std::vector<std::string> paths_;
    size_t totalBytes_ = 0;
    size_t archiveBytes_ = 0;
};

GameTree& Tree() {
    static GameTree tree;
    kit::SetGameFolder(tree.Root());
    return tree;
}

// Reads every file under `folder` through FileRead_*; false when one fails.
bool ReadAll(const GameTree& tree, const std::string& folder, std::vector<uint8_t>& buffer) {
    for (const std::string& path : tree.Paths()) {
        const int handle = kit::FileRead_open(folder + path);
        if (handle == -1) return false;
        const int64_t size = kit::FileRead_size_handle(handle);
        buffer.resize(static_cast<size_t>(size));
        const int64_t read = kit::FileRead_read(buffer.data(), size, handle);
        kit::FileRead_close(handle);
        if (read != size) return false;
        benchmark::DoNotOptimize(buffer.data());
    }
    return true;
}

void BM_ReadPlainFiles(benchmark::State& state) {
    GameTree& tree = Tree();
    SetUseDXArchiveFlag(false);
    std::vector<uint8_t> buffer;
    for (auto _ : state) {
        if (!ReadAll(tree, "Plain/", buffer)) state.SkipWithError("a plain file could not be read");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * tree.TotalBytes()));
}
BENCHMARK(BM_ReadPlainFiles)->Unit(benchmark::kMillisecond);

// With `preload` the archive is read into memory once (PreloadArchive, as start-up does);
// otherwise the layer opens it with its data left on disk.
void ReadArchived(benchmark::State& state, bool preload) {
    GameTree& tree = Tree();
    CloseArchiveLayer();
    SetDXArchiveExtension("ruvo");
    SetDXArchiveKeyString(kKeyString);
    if (preload && PreloadArchive("Data.ruvo") != 0) {
        state.SkipWithError("the archive could not be preloaded");
        return;
    }
    SetUseDXArchiveFlag(true);
    std::vector<uint8_t> buffer;
    for (auto _ : state) {
        if (!ReadAll(tree, "Data/", buffer)) state.SkipWithError("an archived file could not be read");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * tree.TotalBytes()));
    state.counters["archive_MB"] = static_cast<double>(tree.ArchiveBytes()) / (1 << 20);
    CloseArchiveLayer();
}

void BM_ReadArchivePreloaded(benchmark::State& state) { ReadArchived(state, true); }
BENCHMARK(BM_ReadArchivePreloaded)->Unit(benchmark::kMillisecond);

void BM_ReadArchiveOnDisk(benchmark::State& state) { ReadArchived(state, false); }
BENCHMARK(BM_ReadArchiveOnDisk)->Unit(benchmark::kMillisecond);

// The archive reader without the kit's stream layer: look up and decode every file.
void BM_ArchiveReadEntry(benchmark::State& state) {
    GameTree& tree = Tree();
    const std::optional<Archive> archive =
        Archive::OpenFile(tree.Root() + "/Data.ruvo", true, {.keyString = kKeyString});
    if (!archive) {
        state.SkipWithError("the archive could not be opened");
        return;
    }
    std::vector<uint8_t> buffer;
    for (auto _ : state) {
        for (const std::string& path : tree.Paths()) {
            const std::optional<ArchiveEntry> entry = archive->FindEntry(path);
            buffer.resize(entry ? entry->DataSize() : 0);
            if (!entry || !archive->ReadEntry(*entry, buffer)) state.SkipWithError("an entry could not be read");
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * tree.TotalBytes()));
}
BENCHMARK(BM_ArchiveReadEntry)->Unit(benchmark::kMillisecond);

// Opening the 50 MB archive: reading it whole, decoding the table block, checking every entry
// and converting the stored bytes in place.
void BM_ArchiveOpenWhole(benchmark::State& state) {
    GameTree& tree = Tree();
    for (auto _ : state) {
        const std::optional<Archive> archive =
            Archive::OpenFile(tree.Root() + "/Data.ruvo", true, {.keyString = kKeyString});
        if (!archive) state.SkipWithError("the archive could not be opened");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * tree.ArchiveBytes()));
}
BENCHMARK(BM_ArchiveOpenWhole)->Unit(benchmark::kMillisecond);

// The LZ decoder alone over 8 MB of one kind of content (0 map-like, 1 record-like), in files
// of 64 KB to 256 KB.
void BM_DecodeLz(benchmark::State& state) {
    const auto kind = static_cast<ContentKind>(state.range(0));
    std::vector<std::vector<uint8_t>> codes;
    size_t total = 0;
    for (unsigned i = 0; total < (8u << 20); ++i) {
        const std::vector<uint8_t> bytes = FileContent((64u << 10) + (i * 7919u) % (192u << 10), i, kind);
        codes.push_back(ruvo_test::EncodeLz(bytes));
        total += bytes.size();
    }
    std::vector<uint8_t> out;
    for (auto _ : state) {
        for (const std::vector<uint8_t>& code : codes) {
            out.resize(LzDecodedSize(code).value_or(0));
            if (!DecodeLz(code, out)) state.SkipWithError("the code did not decode");
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}
BENCHMARK(BM_DecodeLz)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The LZ decoder side by side with LZ4's (liblz4, LZ4_decompress_safe) on the same 8 MB of
// content (0 map-like, 1 record-like), each coded by its own encoder, and a memcpy of the same
// bytes (the floor). The reported time is ours; the counters give LZ4's, the floor and the
// speed ratios (above 1: ours is faster).
void BM_DecodeLzSideBySide(benchmark::State& state) {
    const auto kind = static_cast<ContentKind>(state.range(0));
    std::vector<std::vector<uint8_t>> plain, codes, lz4Codes;
    size_t total = 0;
    for (unsigned i = 0; total < (8u << 20); ++i) {
        std::vector<uint8_t> bytes = FileContent((64u << 10) + (i * 7919u) % (192u << 10), i, kind);
        codes.push_back(ruvo_test::EncodeLz(bytes));
        std::vector<uint8_t> lz4(static_cast<size_t>(LZ4_compressBound(static_cast<int>(bytes.size()))));
        const int n = LZ4_compress_default(reinterpret_cast<const char*>(bytes.data()), reinterpret_cast<char*>(lz4.data()),
                                           static_cast<int>(bytes.size()), static_cast<int>(lz4.size()));
        lz4.resize(static_cast<size_t>(std::max(n, 0)));
        lz4Codes.push_back(std::move(lz4));
        total += bytes.size();
        plain.push_back(std::move(bytes));
    }
    std::vector<std::vector<uint8_t>> out(plain.size());
    for (size_t i = 0; i < plain.size(); ++i) out[i].resize(plain[i].size());
    // One untimed pass of each first, checked against the plain bytes, so that both start with
    // the same warm caches and decode the same content.
    for (size_t i = 0; i < codes.size(); ++i) {
        if (!DecodeLz(codes[i], out[i]) || out[i] != plain[i]) state.SkipWithError("the code did not decode");
        const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(lz4Codes[i].data()),
                                          reinterpret_cast<char*>(out[i].data()),
                                          static_cast<int>(lz4Codes[i].size()), static_cast<int>(out[i].size()));
        if (n != static_cast<int>(out[i].size()) || out[i] != plain[i]) state.SkipWithError("the LZ4 code did not decode");
    }
    using Clock = std::chrono::steady_clock;
    std::vector<double> ours, theirs, floor;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (size_t i = 0; i < codes.size(); ++i) {
            if (!DecodeLz(codes[i], out[i])) state.SkipWithError("the code did not decode");
        }
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        for (size_t i = 0; i < lz4Codes.size(); ++i) {
            const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(lz4Codes[i].data()),
                                              reinterpret_cast<char*>(out[i].data()),
                                              static_cast<int>(lz4Codes[i].size()), static_cast<int>(out[i].size()));
            if (n != static_cast<int>(out[i].size())) state.SkipWithError("the LZ4 code did not decode");
        }
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        for (size_t i = 0; i < plain.size(); ++i) std::memcpy(out[i].data(), plain[i].data(), plain[i].size());
        benchmark::ClobberMemory();
        const auto t3 = Clock::now();
        const double o = std::chrono::duration<double>(t1 - t0).count();
        ours.push_back(o);
        theirs.push_back(std::chrono::duration<double>(t2 - t1).count());
        floor.push_back(std::chrono::duration<double>(t3 - t2).count());
        state.SetIterationTime(o);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    const double o = median(ours), t = median(theirs), f = median(floor);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
    state.SetLabel(kind == ContentKind::kMap ? "map-like" : "record-like");
    state.counters["ours_GBps"] = o > 0 ? total / o / 1e9 : 0;
    state.counters["lz4_GBps"] = t > 0 ? total / t / 1e9 : 0;
    state.counters["memcpy_GBps"] = f > 0 ? total / f / 1e9 : 0;
    state.counters["x_lz4_speed"] = o > 0 ? t / o : 0;
    state.counters["x_memcpy_speed"] = o > 0 ? f / o : 0;
}
BENCHMARK(BM_DecodeLzSideBySide)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
