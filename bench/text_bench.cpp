#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/globals.h"
#include "common/text.h"
#include "display/text_codes.h"
#include "display/text_expand.h"
#include "gamedata/database.h"
#include "map/game_map.h"
#include "state/system_state.h"
#include "state/variable_access.h"
#include "state/variable_store.h"

namespace {

// About 1 MB of Japanese game text in code page 932: kanji, both kana, ASCII, punctuation,
// half-width katakana and trail bytes of 0x5C.
std::string MakeCp932Text() {
    const char* const sample =
        "勇者ソフィアは魔王の城へ向かった。「表に出ろ！」HP 120/120 MP 35/40\r\n"
        "アイテムを手に入れた：ポーション x3、ｴﾘｸｻｰ x1 (C:\\Save\\Data01.sav)\r\n";
    const std::string unit = Utf8ToLocale(sample, "jpn_jpn.932");
    std::string text;
    text.reserve((1u << 20) + unit.size());
    while (text.size() < (1u << 20)) text += unit;
    return text;
}

void BM_LocaleToUtf8Cp932(benchmark::State& state) {
    const std::string text = MakeCp932Text();
    int byteLength = 0;
    for (auto _ : state) {
        std::string utf8 = LocaleToUtf8(text.c_str(), &byteLength, "jpn_jpn.932");
        benchmark::DoNotOptimize(utf8.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_LocaleToUtf8Cp932);

// A message of 2,000 characters (mostly full-width) with 200 codes: values, strings, system
// values, colours, sizes, icons, ruby, outlines, and one database string item that makes the
// expander scan the text a second time.
std::string MakeCodedMessage() {
    const char* const codes[] = {"\\v[1]", "\\c[3]", "\\f[20]", "\\i[12]", "\\r[漢字,かんじ]",
                                 "\\s[1]", "\\sys[3]", "\\c[0]", "\\f[24]", "\\E"};
    const std::string plain = "勇者ソフィアは城へ向";  // ten characters
    std::string text;
    for (int unit = 0; unit < 20; ++unit) {
        for (int k = 0; k < 10; ++k) {
            text += unit == 0 && k == 5 ? std::string("\\udb[0:1:2]") : std::string(codes[k]);
            text += plain;
        }
    }
    return text;
}

void SetUpExpansionWorld() {
    static bool done = false;
    if (done) return;
    done = true;
    ScreenWidth = 640;
    TestPlay = 0;
    UserDatabase = Database{};
    UserDatabase.SetTypeCount(1);
    UserDatabase.SetItemLayout(0, {1, 1, 2}, 3, {0, 0, 0});
    UserDatabase.SetDataCount(0, 4);
    CurrentMap = Game_Map{};
    CurrentMap.MapId = 3;
    CurrentSystemState = SystemState{};
    GameVariables = VariableStore{};
    SetVariable(2000001, 1234);
    SetStringVariable(3000001, "ソフィア");
    SetStringVariable(1000000102, "エクスカリバー");
}

// The expansion beside its floor: the same text copied and the 200 code spans replaced in place
// by three bytes each, from the last to the first, with no scanning, reading or encoding.
void BM_ExpandTextCodesMessage(benchmark::State& state) {
    SetUpExpansionWorld();
    const std::string message = MakeCodedMessage();
    std::vector<int> ids;
    std::vector<size_t> positions;
    ScanTextCodes(message, false, ids, positions);
    std::vector<size_t> spans;
    for (size_t pos : positions) {
        const size_t close = message.find(']', pos);
        spans.push_back(message[pos + 1] == 'E' || close == std::string::npos ? 2 : close - pos + 1);
    }
    const std::string marker = MakeTextMarker(kMarkerOutlineOn);

    using Clock = std::chrono::steady_clock;
    Clock::duration expandTime{};
    Clock::duration floorTime{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        std::string expanded = ExpandTextCodes(message, 1, -1, 3);
        benchmark::DoNotOptimize(expanded.data());
        const Clock::time_point middle = Clock::now();
        std::string floor = message;
        for (size_t k = positions.size(); k-- > 0;) floor.replace(positions[k], spans[k], marker);
        benchmark::DoNotOptimize(floor.data());
        benchmark::ClobberMemory();
        expandTime += middle - start;
        floorTime += Clock::now() - middle;
    }
    const double iterations = static_cast<double>(state.iterations());
    const double expandUs = std::chrono::duration<double, std::micro>(expandTime).count() / iterations;
    const double floorUs = std::chrono::duration<double, std::micro>(floorTime).count() / iterations;
    state.counters["expand_us"] = expandUs;
    state.counters["floor_us"] = floorUs;
    state.counters["x_floor"] = floorUs > 0 ? expandUs / floorUs : 0;
    state.counters["goal_us"] = 100;
    state.counters["codes"] = static_cast<double>(ids.size());
    size_t characters = 0;
    for (char c : message) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    state.counters["chars"] = static_cast<double>(characters);
}
BENCHMARK(BM_ExpandTextCodesMessage);

}  // namespace
