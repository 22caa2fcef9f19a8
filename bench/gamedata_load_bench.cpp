// Loading the common events of a large game (1,000 common events of 200 commands each) and a
// 500 x 500 map with 200 events, plain and packed with LZ4, through the loaders that a run start
// and a map transfer call.
//
// The files are laid out here in the plain form as the test writers lay them out
// (tests/support/common_event_writer.h, map_writer.h, event_writer.h); the benchmark binary
// does not link the test support.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/globals.h"
#include "gamedata/common_event.h"
#include "gamedata/map_data.h"
#include "platform/files/game_folder.h"

namespace {

// Chainable byte builder for the plain file forms; every method appends to one vector returned by
// Get.
class Bytes {
public:
    Bytes& Byte(uint8_t b) {
        bytes_.push_back(b);
        return *this;
    }
    Bytes& I32(int32_t value) {
        // Low byte first, through an unsigned cast, so -1 becomes four 0xFF bytes and 2000000 its
        // four little-endian bytes.
        for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> shift));
        return *this;
    }
    Bytes& String(const std::string& text) {
        // The length prefix counts the trailing zero byte and the UTF-8 bytes, not characters:
        // "ab" is written as 3, 'a', 'b', 0.
        I32(static_cast<int32_t>(text.size() + 1));
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return Byte(0);
    }
    std::vector<uint8_t>& Get() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// A message command with one text, or every tenth command a move-route command with two steps.
void Command(Bytes& out, int index) {
    // Indices 9, 19, 29 and so on are move-route commands, so 20 of every 200 commands and none of
    // a five-command page.
    const bool route = index % 10 == 9;
    out.Byte(2).I32(route ? 201 : 101).I32(index).Byte(static_cast<uint8_t>(index % 4));
    if (route) {
        out.Byte(0).Byte(1);
        out.Byte(3).Byte(3).Byte(3).Byte(1).Byte(3).Byte(2).I32(2);
        out.Byte(1).Byte(0).Byte(1).Byte(0);
        out.Byte(14).Byte(2).I32(1).I32(2).Byte(5).Byte('w').Byte('a').Byte('i').Byte('t').Byte(0);
    } else {
        out.Byte(1).String("こんにちは、世界。メッセージの本文です。").Byte(0);
    }
}

void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    // Creates the parent folders first, since Data/BasicData does not exist in a fresh temporary
    // folder.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// CommonEvent.dat in the plain form: every record reaches its last level.
std::vector<uint8_t> CommonEventDat(int eventCount, int commandCount) {
    Bytes out;
    out.Byte(0).Byte('R').Byte(0).Byte(0).Byte('U').Byte('V').Byte('U').Byte('O').Byte('C').Byte(0);
    out.Byte(0x90).I32(eventCount);
    // Each event carries id e and a numbered name, then its commandCount commands, then fixed
    // trailing fields: 11 strings (only the first named), 10 bytes, 10, 10 and 5 ints, and 100
    // strings of which the first three are named.
    for (int e = 0; e < eventCount; ++e) {
        out.Byte(1).I32(e).Byte(0x20).I32(2000000).I32(0).Byte(1).Byte(1).String("コモン" + std::to_string(e));
        out.I32(commandCount);
        for (int c = 0; c < commandCount; ++c) Command(out, c);
        out.I32(1).Byte(0).String("メモ").Byte(0x8F);
        out.I32(11);
        for (int i = 0; i < 11; ++i) out.String(i == 0 ? "引数" : "");
        out.I32(10);
        for (int i = 0; i < 10; ++i) out.Byte(0);
        out.I32(10);
        for (int i = 0; i < 10; ++i) out.I32(0);
        out.I32(10);
        for (int i = 0; i < 10; ++i) out.I32(0);
        out.I32(5);
        for (int i = 0; i < 5; ++i) out.I32(0);
        out.Byte(0x90).I32(0);
        for (int i = 0; i < 100; ++i) out.String(i < 3 ? "変数" : "");
        out.Byte(0x91).String("").Byte(0x92).String("").I32(-1).Byte(0x92);
    }
    out.Byte(0x90);
    return out.Get();
}

// A map with its layers, eventCount events of two pages of five commands.
std::vector<uint8_t> MapFile(int width, int height, int eventCount, bool packed) {
    Bytes body;
    body.String("ベンチマップ").I32(1).I32(width).I32(height).I32(eventCount);
    // Three layers of width times height ints, written with x outer and y inner; 500 x 500 gives
    // 750,000 values, 3,000,000 bytes. Layer 0 holds (x * 7 + y) % 5000, e.g. x = 2, y = 3 gives
    // 17; the other layers hold 100000 everywhere.
    for (int layer = 0; layer < 3; ++layer) {
        for (int x = 0; x < width; ++x) {
            for (int y = 0; y < height; ++y) body.I32(layer == 0 ? (x * 7 + y) % 5000 : 100000);
        }
    }
    for (int e = 0; e < eventCount; ++e) {
        // Positions are e % width and e / width, so with width 500 all 200 events lie in row 0 at
        // x 0 to 199.
        body.Byte(0x6F).I32(0).I32(eventCount - e).String("イベント").I32(e % width).I32(e / width).I32(2).I32(0);
        for (int p = 0; p < 2; ++p) {
            body.Byte(0x79).I32(-1).String("CharaChip/人物.png").Byte(2).Byte(1).Byte(255).Byte(0).Byte(0);
            // Of the four bytes only the first on the second page differs, 0x21 instead of 0x20.
            for (int i = 0; i < 4; ++i) body.Byte(i == 0 && p == 1 ? 0x21 : 0x20);
            for (int i = 0; i < 8; ++i) body.I32(0);
            body.Byte(3).Byte(3).Byte(3).Byte(0).Byte(3).Byte(2).I32(0);
            body.I32(5);
            for (int c = 0; c < 5; ++c) Command(body, c);
            body.I32(3).Byte(0).Byte(0).Byte(0).Byte(0x7A);
        }
        body.Byte(0x70);
    }
    body.Byte(0x66);

    // A 25-byte header of zeros with fixed letters at offsets 10 to 16, 'f' at 24, and at offset
    // 20 the form byte: 100 plain, 101 packed.
    std::vector<uint8_t> file(25, 0);
    const char kLetters[] = "RUVOM";
    std::copy(kLetters, kLetters + 5, file.begin() + 10);
    file[16] = 'U';
    file[20] = packed ? 101 : 100;
    file[24] = 'f';
    const std::vector<uint8_t>& plain = body.Get();
    if (!packed) {
        file.insert(file.end(), plain.begin(), plain.end());
        return file;
    }
    // The buffer is sized to LZ4's worst case; the file then stores the plain size and the
    // compressed size as I32 before only the blockBytes compressed bytes.
    std::vector<char> block(static_cast<size_t>(LZ4_compressBound(static_cast<int>(plain.size()))));
    const int blockBytes = LZ4_compress_default(reinterpret_cast<const char*>(plain.data()), block.data(),
                                                static_cast<int>(plain.size()), static_cast<int>(block.size()));
    Bytes sizes;
    sizes.I32(static_cast<int32_t>(plain.size())).I32(blockBytes);
    file.insert(file.end(), sizes.Get().begin(), sizes.Get().end());
    file.insert(file.end(), block.begin(), block.begin() + blockBytes);
    return file;
}

// A game folder under /tmp with the files of these benchmarks, made once.
const std::string& GameFolderWithData() {
    // A function-local static, so the three files are written once per process; mkdtemp fills the
    // pattern in place, and if it fails the files go under /tmp itself.
    static const std::string folder = [] {
        char pattern[] = "/tmp/ruvo-bench-events-XXXXXX";
        const std::string path = ::mkdtemp(pattern) != nullptr ? pattern : "/tmp";
        Write(path + "/Data/BasicData/CommonEvent.dat", CommonEventDat(1000, 200));
        Write(path + "/Data/plain.mps", MapFile(500, 500, 200, false));
        Write(path + "/Data/packed.mps", MapFile(500, 500, 200, true));
        return path;
    }();
    // Set on every call, not only the first, so each benchmark points the loaders at this folder
    // before it runs.
    kit::SetGameFolder(folder);
    DataFolderPath = folder + "/Data/";
    return folder;
}

void BM_LoadCommonEvents1000x200(benchmark::State& state) {
    GameFolderWithData();
    for (auto _ : state) {
        if (!LoadCommonEvents("BasicData/CommonEvent.dat")) state.SkipWithError("CommonEvent.dat did not load");
        benchmark::DoNotOptimize(CommonEvents.data());
    }
    // Counts the events that loaded times 200 commands each, 200,000 for the full file.
    state.counters["commands"] = static_cast<double>(CommonEvents.size() * 200);
}
BENCHMARK(BM_LoadCommonEvents1000x200)->Unit(benchmark::kMillisecond);

void BM_LoadMap500x500(benchmark::State& state) {
    GameFolderWithData();
    // Arg 0 loads plain.mps, Arg 1 the LZ4-packed copy of the same map, labelled so the two
    // results can be compared.
    const bool packed = state.range(0) != 0;
    MapData map;
    for (auto _ : state) {
        if (!map.Load(packed ? "packed.mps" : "plain.mps")) state.SkipWithError("the map did not load");
        benchmark::DoNotOptimize(map.layers[0].data());
    }
    state.SetLabel(packed ? "LZ4" : "plain");
}
BENCHMARK(BM_LoadMap500x500)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
