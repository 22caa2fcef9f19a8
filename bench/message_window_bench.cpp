// One frame of the message and choice windows: a typed-out message of 4 lines of 30 full-width
// characters with outline and shadow, and a 4-line choice window with its frame and cursor,
// updated and drawn as the frame does, at 640 x 480 and at 1280 x 720. Its floor, timed in the
// same iterations: the same characters drawn one by one straight through the kit (the shadow
// pass and the outlined pass), without the windows and the text renderer. The reported time is
// the windows'; the counters give the floor and the ratio (windows / floor).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/render/render_list.h"
#include "common/globals.h"
#include "display/font_cache.h"
#include "display/image_cache.h"
#include "display/message_window.h"
#include "display/text_expand.h"
#include "gamedata/database.h"
#include "gamedata/game_info.h"
#include "platform/font/font.h"
#include "platform/font/font_match.h"
#include "platform/render/draw.h"
#include "platform/render/graph.h"
#include "platform/render/window.h"
#include "platform/text/unicode.h"
#include "shell/game_ini.h"
#include "state/input_state.h"
#include "shell/start_up.h"
#include "state/run_state.h"
#include "state/system_state.h"

namespace {

const std::u16string kSample = u"勇者ソフィアは魔王の城へ向かった表に出ろアイテムを手に入れた攻撃力防御力素早さ";

std::string Line(size_t offset) {
    std::u16string line;
    for (size_t i = 0; i < 30; ++i) line += kSample[(offset + i) % kSample.size()];
    return kit::Utf16ToUtf8(line);
}

// The nine cells of a plain 48 x 48 frame image (whole image first).
std::vector<int32_t> NineCells(int rows) {
    const int whole = kit::MakeGraph(48, 48 * rows);
    std::vector<int32_t> cells{whole};
    for (int r = 0; r < 3 * rows; ++r) {
        for (int c = 0; c < 3; ++c) cells.push_back(kit::DerivationGraph(c * 16, r * 16, 16, 16, whole));
    }
    return cells;
}

void BM_MessageAndChoiceWindowFrame(benchmark::State& state) {
    ScreenWidth = static_cast<int>(state.range(0));
    ScreenHeight = static_cast<int>(state.range(1));
    ScreenScale = 1;
    TileSize = 32;
    TicksPerFrame = 1;
    SoftModeFlag = 0;
    kit::SetGraphMode(ScreenWidth, ScreenHeight, 32);
    kit::SetDrawScreen(kit::kScreenBack);
    CurrentGameInfo.SettingByte(0) = 32;
    CurrentGameInfo.SettingByte(11) = 6;
    CurrentGameInfo.GameDataVersion() = 10000;
    if (const auto face = kit::FindInstalledFace("IPAGothic")) kit::AddFontResourceEx(face->path);
    for (int i = 3; i <= 6; ++i) CurrentGameInfo.SettingString(i) = "IPAGothic";
    CurrentSystemState = SystemState{};
    CurrentSystemState.TextShadow = 2;
    CurrentRun = RunState{};
    CurrentInput = InputState{};
    Fonts = FontCache();
    Fonts.SetUpFonts();

    std::string text = "\\E\\sh+";
    for (size_t i = 0; i < 4; ++i) text += Line(i * 7) + (i < 3 ? "\n" : "");
    CurrentRun.PendingMessageText = ExpandTextCodes(text, -1, -1, 0);
    CurrentRun.MessageHeldForChoices = 1;
    CurrentRun.PendingChoiceText = "はい\nいいえ\nたぶん\nもう一度\n";
    CurrentRun.PendingChoiceCount = 4;
    CurrentRun.PendingChoiceCancel = -1;

    MessageWindow message;
    ChoiceWindow choice;
    choice.FrameCells = NineCells(1);
    choice.CursorCells = NineCells(1);
    choice.FrameCellW = choice.FrameCellH = choice.CursorCellW = choice.CursorCellH = 16;
    choice.FrameLoaded = choice.CursorLoaded = 1;
    const auto frame = [&] {
        choice.Update();
        message.Update();
        message.Draw();
        choice.Draw();
    };
    for (int i = 0; i < 200 && !(choice.Open != 0 && choice.FadeAlpha == 255); ++i) frame();
    if (choice.Open == 0 || message.Open == 0) state.SkipWithError("the windows did not open");

    // The floor: every character of both windows, shadow pass and outlined pass, one call each.
    const int font = kit::CreateFontToHandle("IPAGothic", 21, 5, kit::kFontTypeAntialiasingEdge8x8, kit::kCharSetUtf8, 1);
    std::vector<std::string> characters;
    for (const std::string& s : {message.ShownText, choice.ShownText}) {
        for (char16_t c : kit::Utf8ToUtf16(s)) {
            if (c >= 0x20) characters.push_back(kit::Utf16ToUtf8(std::u16string_view(&c, 1)));
        }
    }
    const auto floorFrame = [&] {
        int x = 16, y = 304;
        for (const std::string& c : characters) {
            const int width = kit::GetDrawStringWidthToHandle(c, font);
            kit::DrawStringToHandle(x + 2, y + 2, c, 0, font, 0);
            kit::DrawStringToHandle(x, y, c, 0xFFFFFF, font, 0);
            x += width;
            if (x > ScreenWidth - 40) x = 16, y += 27;
        }
        kit::render::FlushDraws();
    };
    floorFrame();

    using Clock = std::chrono::steady_clock;
    std::vector<double> ours, floor;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        frame();
        kit::render::FlushDraws();  // the pixels drawn, not only the draws recorded
        const auto t1 = Clock::now();
        floorFrame();
        const auto t2 = Clock::now();
        ours.push_back(std::chrono::duration<double>(t1 - t0).count());
        floor.push_back(std::chrono::duration<double>(t2 - t1).count());
        state.SetIterationTime(ours.back());
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    const double o = median(ours), f = median(floor);
    state.counters["windows_ms"] = o * 1e3;
    state.counters["floor_ms"] = f * 1e3;
    state.counters["x_floor"] = f > 0 ? o / f : 0;
    state.SetLabel(std::to_string(ScreenWidth) + "x" + std::to_string(ScreenHeight));
    kit::DeleteFontToHandle(font);
    choice.FreeImages();
    CurrentRun = RunState{};
}
BENCHMARK(BM_MessageAndChoiceWindowFrame)
    ->Args({640, 480})
    ->Args({1280, 720})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
