#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "common/globals.h"
#include "common/text.h"
#include "common/text_markers.h"
#include "display/font_cache.h"
#include "display/text_expand.h"
#include "display/text_object.h"
#include "gamedata/database.h"
#include "gamedata/game_info.h"
#include "map/game_map.h"
#include "platform/font/font.h"
#include "platform/render/graph.h"
#include "platform/render/render_list.h"
#include "platform/render/window.h"
#include "platform/text/unicode.h"
#include "shell/start_up.h"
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
// ---- The text renderer -----------------------------------------------------------------------
// A 2,000-character message (Japanese and ASCII, lines of 30 characters) with 200 markers:
// colours, sizes, outline on and off, icons and ruby, as the text-code expander writes them.
// The measuring pass (goal 0.2 ms) and the drawing pass of every frame with the text typed out,
// its first lines on a 640 x 480 screen and the rest below it (goal 0.3 ms). Side by side, the
// floor: the kit's width of each of the same characters, the least any layout must do.
// Counters: "ms" the pass, "goal_ms" and "x_goal", "floor_ms" and "x_floor".

std::string ThreeGroupMarker(char code, int v, bool closing) {
    std::string m{'\x01', static_cast<char>(closing ? 6 : 5), code, static_cast<char>((v >> 12) + 14),
                  static_cast<char>(((v >> 6) & 63) + 14), static_cast<char>((v & 63) + 14)};
    if (closing) m += '\x01';
    return m;
}
std::string TwoGroupMarker(char code, int v) {
    return std::string{'\x01', '\x05', code, static_cast<char>(v / 64 + 14), static_cast<char>(v % 64 + 14), '\x01'};
}

// The message and its characters one by one (for the floor).
struct Message {
    std::string text;
    std::vector<std::string> characters;
};

Message MakeMessage() {
    const std::u16string sample = u"勇者ソフィアは魔王の城へ向かった。「表に出ろ！」HP 120/120 MP 35/40 アイテムを手に入れた";
    Message m;
    int placed = 0;
    int markers = 0;
    size_t k = 0;
    while (placed < 2000) {
        if (placed % 10 == 0 && markers < 200) {
            switch (markers % 5) {
            case 0: m.text += ThreeGroupMarker('\x02', markers % 7, true); break;          // \c
            case 1: m.text += TwoGroupMarker('\x03', 18 + markers % 10); break;             // \f
            case 2: m.text += std::string{'\x01', '\x02', static_cast<char>(markers % 2 ? 5 : 6)}; break;  // \E, \N
            case 3: m.text += ThreeGroupMarker('\x16', 1, false); break;                   // \i[1]
            case 4: m.text += std::string{'\x01', '\x02', '\x09'} + "王,おう]"; break;       // \r[王,おう]
            }
            ++markers;
        }
        const char16_t c = sample[k++ % sample.size()];
        const std::string ch = kit::Utf16ToUtf8(std::u16string_view(&c, 1));
        m.text += ch;
        m.characters.push_back(ch);
        ++placed;
        if (placed % 30 == 0) m.text += '\n';
    }
    return m;
}

struct TextBenchSetup {
    TextBenchSetup() {
        kit::SetGraphMode(640, 480, 32);
        kit::SetDrawScreen(kit::kScreenBack);
        ScreenWidth = 640;
        ScreenHeight = 480;
        ScreenScale = 1;
        TileSize = 32;
        for (int i = 3; i <= 6; ++i) CurrentGameInfo.SettingString(i) = "ＭＳ ゴシック";
        CurrentGameInfo.SettingByte(14) = 0;
        Fonts.SetUpFonts();
        Fonts.IconHandles.assign(2, 0);
        Fonts.IconHandles[1] = kit::MakeGraph(24, 24);
        Fonts.IconWidths[1] = Fonts.IconHeights[1] = 24;
    }
    ~TextBenchSetup() {
        kit::DeleteGraph(Fonts.IconHandles[1]);
        Fonts = FontCache();
    }
};

template <class Pass>
void RunTextPass(benchmark::State& state, double goalMs, Pass pass) {
    TextBenchSetup setup;
    const Message message = MakeMessage();
    TextObject text;
    text.Instant = 1;
    text.OriginX = 16;
    text.OriginY = 304;
    text.SourceText = message.text;
    pass(text);  // lays out once and warms the glyph caches
    using Clock = std::chrono::steady_clock;
    std::vector<double> ours, floor;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        pass(text);
        kit::render::FlushDraws();
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        int width = 0;
        const int font = GetFontHandle(0, 21, 5, 0, -1);
        for (const std::string& c : message.characters) width += kit::GetDrawStringWidthToHandle(c, font);
        benchmark::DoNotOptimize(width);
        const auto t2 = Clock::now();
        ours.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        floor.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    const double o = median(ours), f = median(floor);
    state.counters["ms"] = o;
    state.counters["goal_ms"] = goalMs;
    state.counters["x_goal"] = o / goalMs;
    state.counters["floor_ms"] = f;
    state.counters["x_floor"] = f > 0 ? o / f : 0;
}

void BM_TextMeasure2000Characters(benchmark::State& state) {
    RunTextPass(state, 0.2, [](TextObject& text) { RenderText(text, false, 0, 1, 1); });
}
BENCHMARK(BM_TextMeasure2000Characters)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_TextDrawPass2000CharactersMostlyOffScreen(benchmark::State& state) {
    RunTextPass(state, 0.3, [](TextObject& text) { RenderText(text, true, 0, 1, 1); });
}
BENCHMARK(BM_TextDrawPass2000CharactersMostlyOffScreen)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A text file as scripts read it: about 1 MB in 20,000 lines with CR LF ends, every line with a
// value code. Beside it the floor: one copy of the text with its carriage returns dropped.
void BM_ExpandTextCodesLongFile(benchmark::State& state) {
    SetUpExpansionWorld();
    std::string text;
    for (int line = 0; line < 20000; ++line) {
        text += "行" + std::to_string(line) + " 勇者ソフィアは城へ向かった。所持金 \\v[1] ゴールド、宝箱を開けた。\r\n";
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration expandTime{};
    Clock::duration floorTime{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        std::string expanded = ExpandTextCodes(text, 1, -1, 3);
        benchmark::DoNotOptimize(expanded.data());
        const Clock::time_point middle = Clock::now();
        std::string floor;
        floor.reserve(text.size());
        for (char c : text) {
            if (c != '\r') floor += c;
        }
        benchmark::DoNotOptimize(floor.data());
        benchmark::ClobberMemory();
        expandTime += middle - start;
        floorTime += Clock::now() - middle;
    }
    const double iterations = static_cast<double>(state.iterations());
    const double expandMs = std::chrono::duration<double, std::milli>(expandTime).count() / iterations;
    const double floorMs = std::chrono::duration<double, std::milli>(floorTime).count() / iterations;
    state.counters["expand_ms"] = expandMs;
    state.counters["floor_ms"] = floorMs;
    state.counters["x_floor"] = floorMs > 0 ? expandMs / floorMs : 0;
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ExpandTextCodesLongFile)->Unit(benchmark::kMillisecond);

}  // namespace
