// Loading the three databases of a large game: 10,000 rows in all (system 2,000 in 20 types,
// user 5,000 in 50 types, variable 3,000 in 30 types), each type with 6 number and 4 string
// items, strings in UTF-8 or in CP932; then building the name indexes.
//
// The files are laid out here byte by byte in the plain form, as the test writers lay them out
// (tests/support/database_writer.h).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/globals.h"
#include "common/text.h"
#include "gamedata/database.h"
#include "gamedata/database_file.h"
#include "platform/files/game_folder.h"

namespace {

constexpr int kNumberItems = 6;
constexpr int kStringItems = 4;

class Bytes {
public:
    explicit Bytes(bool utf8) : utf8_(utf8) {}
    void Byte(uint8_t b) { bytes_.push_back(b); }
    void I32(int32_t value) {
        for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> shift));
    }
    void String(const std::string& utf8Text) {
        const std::string stored = utf8_ ? utf8Text : std::string(Utf8ToLocale(utf8Text.c_str(), "jpn_jpn.932"));
        I32(static_cast<int32_t>(stored.size() + 1));
        bytes_.insert(bytes_.end(), stored.begin(), stored.end());
        bytes_.push_back(0);
    }
    std::vector<uint8_t>& Get() { return bytes_; }

private:
    bool utf8_;
    std::vector<uint8_t> bytes_;
};

void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// One database of typeCount types of rowsPerType rows: the .dat in the plain form (header
// "R", "U", "V", "O", "M", the UTF-8 marker, the byte sum) and its unscrambled .project.
void WriteDatabase(const std::string& stem, int typeCount, int rowsPerType, bool utf8) {
    Bytes dat(utf8);
    Bytes project(utf8);
    dat.Byte(0xC3);
    dat.I32(typeCount);
    project.I32(typeCount);
    for (int t = 0; t < typeCount; ++t) {
        dat.I32(-2);
        dat.I32(0);
        dat.I32(kNumberItems + kStringItems);
        for (int i = 0; i < kNumberItems; ++i) dat.I32(1000 + i);
        for (int i = 0; i < kStringItems; ++i) dat.I32(2000 + i);
        dat.I32(rowsPerType);
        for (int r = 0; r < rowsPerType; ++r) {
            for (int i = 0; i < kNumberItems; ++i) dat.I32(r * 10 + i);
            for (int i = 0; i < kStringItems; ++i) dat.String("説明文" + std::to_string(r) + "の項目" + std::to_string(i));
        }
        project.String("タイプ" + std::to_string(t));
        project.I32(kNumberItems + kStringItems);
        for (int i = 0; i < kNumberItems + kStringItems; ++i) project.String("項目" + std::to_string(i));
        project.I32(rowsPerType);
        for (int r = 0; r < rowsPerType; ++r) project.String("データ" + std::to_string(r));
        project.String("");
        project.I32(0);
        project.I32(0);
        project.I32(0);
        project.I32(0);
        project.I32(kNumberItems + kStringItems);
        for (int i = 0; i < kNumberItems + kStringItems; ++i) project.I32(i);
    }
    dat.Byte(0xC3);
    const std::vector<uint8_t>& body = dat.Get();
    unsigned sum = 0;
    for (uint8_t b : body) sum += b;
    const uint8_t header[] = {0, 'R', static_cast<uint8_t>(sum), 0, 'U', 'V', static_cast<uint8_t>(utf8 ? 'U' : 0), 'O', 'M', 0};
    std::vector<uint8_t> file(sizeof header + body.size());
    std::copy(std::begin(header), std::end(header), file.begin());
    std::copy(body.begin(), body.end(), file.begin() + sizeof header);
    Write(stem + ".dat", file);
    Write(stem + ".project", project.Get());
}

// A game folder holding the three databases, made once per encoding and removed at exit.
class LargeGame {
public:
    explicit LargeGame(bool utf8) {
        char pattern[] = "/tmp/ruvo-bench-XXXXXX";
        root_ = ::mkdtemp(pattern);
        const std::string basic = root_ + "/Data/BasicData/";
        std::filesystem::create_directories(basic);
        WriteDatabase(basic + "SysDataBase", 20, 100, utf8);
        WriteDatabase(basic + "DataBase", 50, 100, utf8);
        WriteDatabase(basic + "CDataBase", 30, 100, utf8);
    }
    ~LargeGame() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    const std::string& root() const { return root_; }

private:
    std::string root_;
};

void LoadLargeGame(benchmark::State& state, bool utf8) {
    static LargeGame utf8Game(true);
    static LargeGame legacyGame(false);
    kit::SetGameFolder((utf8 ? utf8Game : legacyGame).root());
    for (auto _ : state) {
        LoadDatabases(false);
        benchmark::DoNotOptimize(VariableDatabase.Types.data());
    }
    state.counters["rows"] = static_cast<double>(SystemDatabase.GetDataCount(0) * 20 + UserDatabase.GetDataCount(0) * 50 +
                                                 VariableDatabase.GetDataCount(0) * 30);
}

void BM_LoadDatabasesUtf8(benchmark::State& state) { LoadLargeGame(state, true); }
void BM_LoadDatabasesCp932(benchmark::State& state) { LoadLargeGame(state, false); }

void BM_BuildDatabaseNameIndex(benchmark::State& state) {
    static LargeGame game(true);
    kit::SetGameFolder(game.root());
    LoadDatabases(false);
    for (auto _ : state) {
        BuildDatabaseNameIndex();
        benchmark::DoNotOptimize(DatabaseNameIndex[2].types.size());
    }
}

BENCHMARK(BM_LoadDatabasesUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDatabasesCp932)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildDatabaseNameIndex)->Unit(benchmark::kMillisecond);

}  // namespace
