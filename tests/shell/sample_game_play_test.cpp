// The bundled sample game played as a new player would, without a display: the keys are pressed
// in answer to what the game shows (a message waits for confirm, a choice for the cursor and
// confirm, the hero walks until it stands where it should), and at each stage the presented
// frame is looked at for what the player must be able to see: the opening picture, a message
// standing on a panel it can be read on, the choice cursor moving, the save line in the small
// library, and the loaded game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "display/message_window.h"
#include "gamedata/database_file.h"
#include "interpreter/event_interpreter.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "platform/input/keyboard.h"
#include "platform/render/window.h"
#include "shell/map_scene.h"
#include "shell/run_loop.h"
#include "shell/save_cache.h"
#include "state/run_state.h"
#include "state/save_game.h"
#include "state/system_state.h"
#include "state/variable_access.h"
#include "support/sample_game_drive.h"
#include "support/sample_game_writer.h"

namespace {

using namespace ruvo_test;

// ---- What the frame shows ----

struct Box {
    int x, y, w, h;
};

int Luminance(uint32_t argb) {
    return static_cast<int>((299 * ((argb >> 16) & 0xFF) + 587 * ((argb >> 8) & 0xFF) + 114 * (argb & 0xFF)) / 1000);
}

// Calls look(pixel) for every pixel of the box that lies on the frame.
template <class Look>
void ForEachPixel(const kit::Image& frame, Box box, Look look) {
    for (int y = std::max(box.y, 0); y < std::min(box.y + box.h, frame.height); ++y) {
        for (int x = std::max(box.x, 0); x < std::min(box.x + box.w, frame.width); ++x) {
            look(frame.pixels[static_cast<size_t>(y) * frame.width + x], x, y);
        }
    }
}

// The share of the box's pixels that differ from the same pixels of `other` by more than a
// faint shade in some channel.
double ChangedShare(const kit::Image& frame, const kit::Image& other, Box box) {
    int changed = 0, all = 0;
    ForEachPixel(frame, box, [&](uint32_t pixel, int x, int y) {
        const uint32_t before = other.pixels[static_cast<size_t>(y) * other.width + x];
        bool differs = false;
        for (int shift = 0; shift < 24; shift += 8) {
            const int d = static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((before >> shift) & 0xFF);
            differs = differs || d > 24 || d < -24;
        }
        changed += differs ? 1 : 0;
        ++all;
    });
    return all == 0 ? 0.0 : static_cast<double>(changed) / all;
}

double MeanLuminance(const kit::Image& frame, Box box) {
    double sum = 0;
    int all = 0;
    ForEachPixel(frame, box, [&](uint32_t pixel, int, int) {
        sum += Luminance(pixel);
        ++all;
    });
    return all == 0 ? 0.0 : sum / all;
}

// A line of text is readable when it stands on one backdrop (most of its pixels near one
// luminance, the median) and its strokes stand far from it.
struct Legibility {
    double backdropShare = 0;  // pixels within a faint shade of the median
    double strokeShare = 0;    // pixels far (100 of 255) from it
};

Legibility MeasureLegibility(const kit::Image& frame, Box box) {
    std::vector<int> lum;
    ForEachPixel(frame, box, [&](uint32_t pixel, int, int) { lum.push_back(Luminance(pixel)); });
    Legibility result;
    if (lum.empty()) return result;
    std::vector<int> sorted = lum;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    const int median = sorted[sorted.size() / 2];
    for (const int l : lum) {
        result.backdropShare += std::abs(l - median) <= 16 ? 1 : 0;
        result.strokeShare += std::abs(l - median) >= 100 ? 1 : 0;
    }
    result.backdropShare /= static_cast<double>(lum.size());
    result.strokeShare /= static_cast<double>(lum.size());
    return result;
}

// The message window's text lines as laid out, in screen pixels.
std::vector<Box> MessageLines() {
    std::vector<Box> lines;
    const MessageWindow& w = *ActiveMessageWindow;
    for (size_t i = 0; i < w.LineTops.size() && i < w.LineHeights.size() && i < w.LineWidths.size(); ++i) {
        if (w.LineWidths[i] <= 0 || w.LineHeights[i] <= 0) continue;
        lines.push_back({static_cast<int>(w.OriginX), static_cast<int>(w.OriginY) + w.LineTops[i], w.LineWidths[i],
                         w.LineHeights[i]});
    }
    return lines;
}

// Each line of the shown message can be read: checked line by line, so a line that falls where
// the others do not (below a small map) is caught.
void ExpectMessageLegible(const kit::Image& frame) {
    const std::vector<Box> lines = MessageLines();
    ASSERT_FALSE(lines.empty());
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i) + " at y " + std::to_string(lines[i].y));
        const Legibility l = MeasureLegibility(frame, lines[i]);
        EXPECT_GE(l.backdropShare, 0.6) << "the line stands on no even backdrop";
        EXPECT_GE(l.strokeShare, 0.04) << "the letters hardly differ from what is behind them";
    }
}

bool MessageUp() { return ActiveMessageWindow != nullptr && ActiveMessageWindow->Open != 0; }
bool ChoiceUp() { return ActiveChoiceWindow != nullptr && ActiveChoiceWindow->Open != 0; }
bool WindowUp() { return MessageUp() || ChoiceUp(); }
// The choices take keys: laid out, faded in, their message (if any) typed out.
bool ChoiceTakesKeys() {
    return ChoiceUp() && ActiveChoiceWindow->OpenDelay <= 0 && ActiveChoiceWindow->FadeAlpha == 255;
}

// ---- Playing ----

// One stage of a play-through: given every frame until it answers true.
struct Step {
    std::string name;
    std::function<bool()> done;
};

class SampleGamePlayTest : public SampleGameDrive {
protected:
    void SetUp() override {
        SampleGameDrive::SetUp();
        ASSERT_TRUE(WritePlayableSampleGame(folder_.Path()));
        LoadDatabases(false);
        BuildDatabaseNameIndex();
        kit::SetGraphMode(640, 480, 32);
    }

    // Plays the steps in turn, one call a frame, and stops the game after the last; a step that
    // is never done stops it after a minute and a half of play.
    void Play(std::vector<Step> steps) {
        size_t at = 0;
        WatchedMapScene scene;
        scene.onFrame = [&](int frame) {
            clock_.AdvanceMs(17);
            frame_ = frame;
            if (tapped_ != -1) {  // a tap is one frame long
                input_.Hold(tapped_, false);
                tapped_ = -1;
                return;
            }
            while (at < steps.size() && steps[at].done()) {
                ++at;
                stepFrame_ = frame;
                quiet_ = textOutFrames_ = 0;
            }
            if (at == steps.size() || frame > 5400) CurrentRun.RunMode = -1;
        };
        RunGame(scene);
        ASSERT_EQ(at, steps.size()) << "stopped at \"" << steps[at].name << "\": hero at (" << Player.x / 2 << ", "
                                    << Player.y / 2 << ") on map " << CurrentMap.MapId;
        for (const auto& e : errors_.errors()) ADD_FAILURE() << e.line1 << " / " << e.line2 << " / " << e.line3;
    }

    void Hold(int key) {
        if (held_ == key) return;
        if (held_ != -1) input_.Hold(held_, false);
        held_ = key;
        if (key != -1) input_.Hold(key);
    }
    void Tap(int key) {
        Hold(-1);
        input_.Hold(key);
        tapped_ = key;
    }
    int FramesInStep() const { return frame_ - stepFrame_; }

    // The opening, answered as a new player does: every message confirmed, a new game chosen.
    Step PassOpening() {
        return {"the opening", [this] {
                    if (WindowUp()) {
                        quiet_ = 0;
                        if (ChoiceTakesKeys() && ActiveChoiceWindow->Cursor == 0) {
                            Tap(kit::kKeyDown);
                        } else if (frame_ % 8 == 0) {
                            Tap(kit::kKeyZ);
                        }
                        return false;
                    }
                    return GetVariable(2000000) == 1 && MainInterpreter.IsIdle() && ++quiet_ > 10;
                }};
    }

    // Walks to tile (x, y) of the map: across first, then up or down.
    Step WalkTo(int x, int y) {
        return {"walking to (" + std::to_string(x) + ", " + std::to_string(y) + ")", [=, this] {
                    if (WindowUp() || CurrentRun.TransitionRunning != 0 || !MainInterpreter.IsIdle()) {
                        Hold(-1);
                        return false;
                    }
                    const int dx = 2 * x - Player.x, dy = 2 * y - Player.y;
                    const int across = dx > 0 ? kit::kKeyRight : kit::kKeyLeft;
                    const int upDown = dy > 0 ? kit::kKeyDown : kit::kKeyUp;
                    if (dx != 0) {
                        Hold(across);
                    } else if (dy != 0) {
                        Hold(upDown);
                    } else {
                        Hold(-1);
                        return !Player.IsMoving();
                    }
                    return false;
                }};
    }

    // Turns the hero with one tap of a direction key towards someone who stands there.
    Step Face(int key, int direction) {
        return {"facing " + std::to_string(direction), [=, this] {
                    if (Player.direction == direction) return !Player.IsMoving();
                    Tap(key);
                    return false;
                }};
    }

    // One press of confirm must start the talk: a message within a few frames, no second try.
    Step TalkOnce() {
        return {"talking with one press", [this] {
                    if (!pressed_) {
                        pressed_ = true;
                        Tap(kit::kKeyZ);
                        return false;
                    }
                    if (WindowUp()) {
                        pressed_ = false;
                        return true;
                    }
                    if (FramesInStep() >= 20) {
                        ADD_FAILURE() << "one press of confirm facing the person started nothing";
                        CurrentRun.RunMode = -1;
                    }
                    return false;
                }};
    }

    // Waits for the shown message to be typed out and drawn, then hands the presented frame over.
    Step LookAtMessage(std::string name, std::function<void(const kit::Image&)> look) {
        return {std::move(name), [this, look] {
                    if (!MessageUp() || ActiveMessageWindow->CursorVisible == 0) {
                        textOutFrames_ = 0;
                        return false;
                    }
                    if (++textOutFrames_ < 3) return false;
                    look(kit::ReadPresentedFrame());
                    return true;
                }};
    }

    // Confirms the shown windows until none is up for a while.
    Step ConfirmAll() {
        return {"confirming the messages", [this] {
                    if (WindowUp()) {
                        quiet_ = 0;
                        if (frame_ % 8 == 0) Tap(kit::kKeyZ);
                        return false;
                    }
                    return MainInterpreter.IsIdle() && ++quiet_ > 10;
                }};
    }

    // Holds a direction key until the hero has stepped through a door onto map `mapId`.
    Step Through(int key, int mapId) {
        return {"through the door to map " + std::to_string(mapId), [=, this] {
                    if (CurrentMap.MapId == mapId && CurrentRun.TransitionRunning == 0 && MainInterpreter.IsIdle()) {
                        Hold(-1);
                        return true;
                    }
                    Hold(WindowUp() || CurrentMap.MapId == mapId ? -1 : key);
                    return false;
                }};
    }

    static Step Wait(std::string name, std::function<bool()> condition) { return {std::move(name), std::move(condition)}; }

    // The steps from the start to the book's save in the library, its message shown.
    std::vector<Step> ToTheSave() {
        return {PassOpening(),
                WalkTo(kSampleDoorX, kSampleDoorY - 1),
                Through(kit::kKeyDown, 1),
                WalkTo(kSampleBookX, kSampleBookY + 1),
                Face(kit::kKeyUp, 8),
                TalkOnce()};
    }

    std::string SavePath() const { return folder_.Path() + "/Save/SaveData01.sav"; }

    int frame_ = 0;
    int stepFrame_ = 0;
    int held_ = -1;
    int tapped_ = -1;
    int quiet_ = 0;
    int textOutFrames_ = 0;
    bool pressed_ = false;
};

TEST_F(SampleGamePlayTest, TheOpeningPictureSlidesIn) {
    kit::Image shown;
    ASSERT_NO_FATAL_FAILURE(Play({
        Wait("the opening's first message", [] { return MessageUp(); }),
        Step{"a few frames later", [&] {
                 if (FramesInStep() < 3) return false;
                 shown = kit::ReadPresentedFrame();
                 return true;
             }},
    }));
    // The banner (320 x 96 at (160, 32)) is mostly its deep blue, not the map.
    int blue = 0, all = 0;
    ForEachPixel(shown, {160 + 12, 32 + 12, 320 - 24, 96 - 24}, [&](uint32_t p, int, int) {
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        blue += (b >= r + 50 && b >= g + 40) ? 1 : 0;
        ++all;
    });
    EXPECT_GE(blue, all * 6 / 10) << "the title picture is not on the screen";
}

TEST_F(SampleGamePlayTest, AMessageStandsOnAPanelItCanBeReadOn) {
    kit::Image message, bare;
    Box text{};
    ASSERT_NO_FATAL_FAILURE(Play({
        LookAtMessage("the welcome message",
                      [&](const kit::Image& frame) {
                          message = frame;
                          const std::vector<Box> lines = MessageLines();
                          ASSERT_FALSE(lines.empty());
                          int right = 0;
                          for (const Box& l : lines) right = std::max(right, l.x + l.w);
                          text = {lines.front().x, lines.front().y, right - lines.front().x,
                                  lines.back().y + lines.back().h - lines.front().y};
                          ExpectMessageLegible(frame);
                      }),
        PassOpening(),
        Step{"the map without a message", [&] {
                 bare = kit::ReadPresentedFrame();
                 return true;
             }},
    }));
    // Behind and around the text the map is covered, not just where the letters are.
    const Box behind{text.x - 6, text.y - 6, text.w + 12, text.h + 12};
    EXPECT_GE(ChangedShare(message, bare, behind), 0.9) << "the message is bare text on the map";
}

TEST_F(SampleGamePlayTest, OnePressTalksAndTheChoiceCursorFollowsDown) {
    kit::Image first, second;
    Box lines[2]{};
    ASSERT_NO_FATAL_FAILURE(Play({
        PassOpening(),
        WalkTo(kSampleVillagerX, kSampleVillagerY - 1),
        Face(kit::kKeyDown, 2),
        TalkOnce(),
        Wait("the villager's choice", [] { return ChoiceTakesKeys(); }),
        Step{"Down", [&] {
                 if (FramesInStep() < 3) return false;
                 first = kit::ReadPresentedFrame();
                 const ChoiceWindow& c = *ActiveChoiceWindow;
                 for (int i = 0; i < 2; ++i) {
                     lines[i] = {c.BoxX, c.BoxY + CurrentSystemState.ChoiceMarginY + c.LineTops.at(i), c.BoxW,
                                 c.LineHeights.at(i)};
                 }
                 Tap(kit::kKeyDown);
                 return true;
             }},
        Step{"the cursor on the second answer", [&] {
                 if (FramesInStep() < 4) return false;
                 second = kit::ReadPresentedFrame();
                 EXPECT_EQ(ActiveChoiceWindow->Cursor, 1);
                 Tap(kit::kKeyZ);
                 return true;
             }},
        ConfirmAll(),
    }));
    EXPECT_EQ(GetVariable(2000001), 2);  // "The library"
    // The highlight left the first line for the second: their text is the same in both frames.
    const double firstLineChange = MeanLuminance(second, lines[0]) - MeanLuminance(first, lines[0]);
    const double secondLineChange = MeanLuminance(second, lines[1]) - MeanLuminance(first, lines[1]);
    EXPECT_LT(firstLineChange, -8.0) << "the first line stayed as it was";
    EXPECT_GT(secondLineChange, 8.0) << "the second line shows no cursor";
}

TEST_F(SampleGamePlayTest, TheSaveLineCanBeReadInTheSmallLibrary) {
    std::vector<Step> steps = ToTheSave();
    steps.push_back(LookAtMessage("the book's message", [](const kit::Image& frame) { ExpectMessageLegible(frame); }));
    steps.push_back(ConfirmAll());
    ASSERT_NO_FATAL_FAILURE(Play(std::move(steps)));
    ASSERT_TRUE(std::filesystem::exists(SavePath()));
    // The save as its file holds it, read afresh.
    SaveSlots = SaveCache{};
    EXPECT_EQ(ReadSaveSlotVariable(1, 2000000, kDefaultSaveBaseName), 1);  // the opening ran
}

TEST_F(SampleGamePlayTest, TheOpeningOffersTheSaveAndTheLoadedGameGoesOnFromIt) {
    int32_t savedX = -1, savedY = -1;
    std::vector<Step> steps = ToTheSave();
    steps.push_back(ConfirmAll());
    steps.push_back({"restarting", [&] {
                         savedX = Player.x;
                         savedY = Player.y;
                         CurrentRun.RunMode = 0;  // as the reset key does
                         return true;
                     }});
    steps.push_back(Wait("the offer to continue", [] { return ChoiceTakesKeys(); }));
    steps.push_back({"continuing", [&] {
                         EXPECT_EQ(ActiveChoiceWindow->Cursor, 0);
                         Tap(kit::kKeyZ);
                         return true;
                     }});
    steps.push_back(Wait("the loaded game", [] {
        return !WindowUp() && CurrentMap.MapId == 1 && CurrentRun.TransitionRunning == 0 && MainInterpreter.IsIdle();
    }));
    steps.push_back({"where it was saved", [&] {
                         EXPECT_EQ(Player.x, savedX);
                         EXPECT_EQ(Player.y, savedY);
                         return true;
                     }});
    // The library's door leads back to the village, beside its door.
    steps.push_back(WalkTo(kSampleHouseDoorX, kSampleHouseDoorY - 1));
    steps.push_back(Through(kit::kKeyDown, 0));
    ASSERT_NO_FATAL_FAILURE(Play(std::move(steps)));
    EXPECT_EQ(Player.x, 2 * kSampleBackX);
    EXPECT_EQ(Player.y, 2 * kSampleBackY);
}

}  // namespace
