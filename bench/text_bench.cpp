#include <benchmark/benchmark.h>

#include <string>

#include "common/text.h"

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

}  // namespace
