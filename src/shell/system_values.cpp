// The system values: variable numbers 9000000 + i.
#include <algorithm>
#include <cmath>

#include "catalog/ui_language.h"
#include "common/globals.h"
#include "common/runtime_version.h"
#include "display/font_cache.h"
#include "display/image_cache.h"
#include "gamedata/game_info.h"
#include "interpreter/event_interpreter.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "map/map_background.h"
#include "platform/input/mouse.h"
#include "platform/render/graph.h"
#include "platform/render/window.h"
#include "platform/system/clock.h"
#include "shell/frame_stats.h"
#include "shell/game_ini.h"
#include "shell/installed_services.h"
#include "state/input_state.h"
#include "state/key_config.h"
#include "common/random.h"
#include "shell/start_up.h"
#include "shell/test_play_tools.h"
#include "sound/midi_player.h"
#include "sound/sound_manager.h"
#include "state/download_job.h"
#include "state/run_state.h"
#include "state/system_state.h"
#include "state/variable_store.h"

namespace {

constexpr int32_t kNoValue = -1;
// Game data from this version on counts the choice margins, and leaves the time the window was
// inactive out of the play-time milliseconds.
constexpr int kChoiceMarginVersion = 230;
constexpr int kInactiveTimeVersion = 334;
constexpr int32_t kMaxPlayTimeMs = 1999;
// Game.dat's settings byte of the interface language, and of the tile size.
constexpr int kLanguageByte = 20;
constexpr int kTileSizeByte = 0;
// Window styles of the kit: a plain window, and a window that takes a maximise.
constexpr int kStyleFixed = 7;
constexpr int kStyleMaximizable = 2;
// The fade of a script volume change, in ticks.
constexpr int32_t kVolumeFadeTicks = 3;

// Keeps only the low 16 bits and reads them as signed, so 65535 becomes -1 and 70000 becomes 4464.
// Values 5, 6, 36, 37, 40 and 41 are stored this way.
int16_t Low16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }
// Saturates rather than wraps. A product that passes the int32 range, such as a scroll times 4 or
// a mouse place times ScreenScale, becomes INT32_MAX or INT32_MIN.
int32_t Cut32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The map scroll in pixels along one axis (values 104, 105): the scroll wrapped into the map's
// size, kept below the size less a screen (as a real number for the y axis).
int32_t ReadScroll(int32_t scrollQuarter, int32_t tiles, double screenTiles) {
    // The map keeps its scroll in quarter pixels (the writers store value * 4), so this gives
    // whole pixels, truncated toward zero.
    const int64_t s = scrollQuarter / 4;
    const int64_t size = int64_t{tiles} * TileSize;
    // A map of no width, or a zero TileSize, would make the modulo below divide by zero, so the
    // raw pixel scroll is returned instead.
    if (size <= 0) return static_cast<int32_t>(s);
    // Example for x with 20 tiles of 16 pixels: size is 320 and the limit is (20 - 10) * 16 = 160.
    // A scroll of 1200 gives 1200 % 320 = 240, which is above 160, so the result is 240 - 320 =
    // -80. A negative scroll keeps the negative C++ remainder and skips the loop.
    int64_t r = s % size;
    while (static_cast<double>(r) > (tiles - screenTiles) * TileSize) r -= size;
    return Cut32(r);
}

// Clamps a script x scroll in pixels and stores it in quarter pixels. A looping map allows 1 - 10
// tiles up to width - 10 tiles. A fixed map allows 0 up to width - 20 tiles, so a fixed map 20
// tiles wide or less cannot scroll.
void WriteScrollX(int32_t value) {
    const int64_t t = TileSize;
    const int64_t w = CurrentMap.Width;
    int64_t v = value;
    if (CurrentMap.LoopsHorizontally != 0) {
        // std::clamp needs low <= high, so the std::max raises the upper bound to the lower one. A
        // map of 0 tiles at t = 16 gives (0 - 10) * 16 = -160, which is below -159, so both bounds
        // are -159.
        v = std::clamp(v, 1 - 10 * t, std::max(1 - 10 * t, (w - 10) * t));
    } else {
        // A fixed map 15 tiles wide gives (15 - 20) * 16 = -80, which is raised to 0, so the
        // scroll stays at 0.
        v = std::clamp<int64_t>(v, 0, std::max<int64_t>(0, (w - 20) * t));
    }
    CurrentMap.ScrollX = Cut32(v * 4);
}

// The y counterpart of WriteScrollX. It uses half a screen of 7.5 tiles and a screen of 15 tiles,
// and adds one pixel to the ends of each range.
void WriteScrollY(int32_t value) {
    const double t = TileSize;
    const int64_t h = CurrentMap.Height;
    int64_t v = value;
    if (CurrentMap.LoopsVertically != 0) {
        // 7.5 * t is truncated before it is negated: t = 16 gives -121, and t = 15 gives -112 - 1
        // = -113.
        const int64_t low = -static_cast<int64_t>(7.5 * t) - 1;
        v = std::clamp(v, low, std::max(low, static_cast<int64_t>((h - 7.5) * t + 1)));
    } else {
        // A fixed map 20 tiles high with 16-pixel tiles allows 0 to (20 - 15) * 16 + 1 = 81.
        v = std::clamp<int64_t>(v, 0, std::max<int64_t>(0, (h - 15) * TileSize + 1));
    }
    CurrentMap.ScrollY = Cut32(v * 4);
}

// Values 95 and 97: a script volume for the playing music or sound, faded in over 3 ticks.
void SetPlayingVolume(sound::SoundStream& stream, int32_t& paramsVolume, int32_t master, int32_t value) {
    // A new 3-tick fade starts only when no fade is running. A running fade keeps its remaining
    // ticks and is retargeted from the current volume.
    if (stream.FadeLeft < 0) stream.FadeLeft = stream.FadeLength = kVolumeFadeTicks;
    stream.FadeFrom = stream.Volume;
    paramsVolume = value;
    // RowVolume keeps the unscaled script volume so that SetMasterVolume can rescale it later.
    stream.RowVolume = value;
    // The heard volume is the script volume scaled by the master percentage: value 80 at master 50
    // gives 40.
    stream.Volume = Cut32(int64_t{value} * master / 100);
}

// Values 100 and 101: a master volume; the playing volume follows at once.
void SetMasterVolume(sound::SoundStream& stream, int32_t& master, int32_t value, bool live) {
    // live is true only for the running system state. For any other store, only the master field
    // changes.
    if (live) {
        if (stream.FadeLeft < 0) {
            stream.FadeLength = 1;
            stream.FadeLeft = 0;
        }
        stream.FadeFrom = stream.Volume;
        // The playing volume is rescaled at once from the stored script volume: RowVolume 80 with
        // a new master of 50 gives 40.
        stream.Volume = Cut32(int64_t{value} * stream.RowVolume / 100);
    }
    // The stored master is never below 0, even when the stream is not touched.
    master = std::max(0, value);
}

void SetTempo(sound::SoundStream& stream, int32_t value) {
    stream.Tempo = value;
    const int handle = stream.CurHandle;
    // The frequency follows the tempo only when a base frequency is recorded for the stream's
    // current handle: base 44100 at tempo 150 gives 66150. Otherwise only Tempo changes.
    const auto base = SoundManager.BaseFrequency.find(handle);
    if (base != SoundManager.BaseFrequency.end()) SetFrequencySoundMem(Cut32(int64_t{base->second} * value / 100), handle);
}

// The largest window magnification (in 1/unit of the game size) that the desktop holds.
int64_t MaxExtend(int64_t unit) {
    // Example: a usable desktop of 1920 x 1040 and a 640 x 480 game with unit 100 give min(300,
    // 216) = 216. The std::max calls keep a zero screen size from dividing by zero.
    const kit::ScreenSize usable = kit::GetUsableDesktopSize();
    return std::min(usable.width * unit / std::max(1, ScreenWidth), usable.height * unit / std::max(1, ScreenHeight));
}

// Values are 2 for full screen, 1 for a maximised window and 0 for a plain window; any other value
// changes nothing. Value 138 reads back the same codes.
void SetScreenMode(int32_t value, const SystemState& s) {
    // Taken before WindowModeFlag changes. The window cases therefore reload graphics only when
    // they leave full screen, while the full-screen case always reloads.
    const bool wasFullScreen = WindowModeFlag == 0;
    switch (value) {
        case 2:
            WindowModeFlag = 0;
            kit::ChangeWindowMode(0);
            kit::SetDrawScreen(kit::kScreenBack);
            ReloadGraphics();
            kit::SetMouseDispFlag(s.MouseCursorVisible);
            break;
        case 1:
            WindowModeFlag = 1;
            kit::ChangeWindowMode(1);
            kit::SetDrawScreen(kit::kScreenBack);
            kit::SetWindowStyleMode(kStyleMaximizable);
            kit::SendWindowMessage(kit::WindowMessage::kMaximize);
            kit::SetMouseDispFlag(s.MouseCursorVisible);
            if (wasFullScreen) ReloadGraphics();
            break;
        case 0: {
            WindowModeFlag = 1;
            double rate = kit::GetWindowSizeExtendRate();
            // The current magnification is kept unless it is near zero, or the window comes from
            // full screen or from a maximised state; in those cases it starts again at 1.0.
            if (rate <= 0.01 || wasFullScreen || WindowMaximized != 0) rate = 1.0;
            kit::ChangeWindowMode(1);
            kit::SetDrawScreen(kit::kScreenBack);
            kit::SendWindowMessage(kit::WindowMessage::kRestore);
            kit::SetMouseDispFlag(s.MouseCursorVisible);
            if (wasFullScreen) ReloadGraphics();
            kit::SetWindowStyleMode(kStyleFixed);
            kit::SetWindowSizeExtendRate(rate + 0.01, -1);
            kit::SetWindowStyleMode(kStyleFixed);
            kit::SetWindowSizeExtendRate(rate, -1);
            int x = 0;
            int y = 0;
            kit::GetWindowPosition(&x, &y);
            // A window whose top lies above the desktop is moved down to y 0, keeping its x.
            if (y < 0) kit::SetWindowPosition(x, 0);
            break;
        }
        default:
            break;
    }
}

// Indexes 77 to 82 give the year, month, day, hour, minute and second of the clock shifted by
// ClockOffsetSeconds. The caller passes only 77 to 82, the range parts covers.
int32_t ClockPart(int32_t i) {
    const kit::CalendarTime t = kit::GetCalendarTime(CurrentRun.ClockOffsetSeconds, CurrentRun.ClockMode == 1);
    const int32_t parts[] = {t.year, t.month, t.day, t.hour, t.minute, t.second};
    return parts[i - 77];
}

}  // namespace

// Most values come from the store's owner s. Values 21 to 23, 95, 97 and 146 always come from the
// running state, and others come from the run, map, download, sound and window globals. A store
// without an owner reads 0.
int32_t ReadSystemValue(VariableStore& store, int32_t i) {
    if (store.Owner == nullptr) return 0;
    SystemState& s = *store.Owner;
    SystemState& live = CurrentSystemState;
    switch (i) {
        case 0: return s.FaceNumber;
        case 1: return s.MessageWindowX;
        case 2: return s.MessageWindowY;
        case 3: return s.ChoiceWindowX;
        case 4: return s.ChoiceWindowY;
        case 5: return s.PauseCursorX;
        case 6: return s.PauseCursorY;
        case 7: return s.ChoiceInitialPosition;
        case 8: return s.BaseFontSize;
        case 9: return s.TextSpeed;
        case 10: return s.TextWait;
        case 11: return s.PictureTextSpeed;
        case 12: return CurrentRun.ShowingText;
        case 13: return MainInterpreter.IsIdle() ? 0 : 1;
        // The writer stores the low byte unsigned, so reading it as signed makes 255 read back as
        // -1.
        case 14: return static_cast<int8_t>(s.ShowChoiceWindow);
        case 15: return s.KeyRepeatFirstWait;
        case 16: return s.KeyRepeatNextWait;
        case 17: return s.ChoiceConfirmSe;
        case 18: return s.ChoiceCursorSe;
        case 19: return s.ChoiceCancelSe;
        case 20: return CurrentRun.ChoiceResult;
        case 21: return live.TextShadow;
        case 22: return live.ChoiceCursorDrawMode;
        case 23: return live.RubyFontSize;
        case 24: return s.LoadCheck;
        case 25: return s.CurrentSaveNumber;
        case 26: return s.ChoiceMarginX;
        case 27: return s.ChoiceMarginY;
        case 28: return s.FrameCount;
        case 29: return s.PlayTimeSeconds;
        case 30: {
            const int64_t inactive = CurrentGameInfo.GameDataVersion() >= kInactiveTimeVersion ? CurrentRun.InactiveTotalMs : 0;
            // Elapsed milliseconds since PlayTimeStamp, taken as an unsigned 32-bit difference so
            // a wrapped tick count still subtracts right: stamp 4294967000 and now 300 give 596.
            // Game data from version 334 on also takes off the inactive time.
            const int64_t ms = static_cast<int32_t>(static_cast<uint32_t>(kit::GetNowCount()) -
                                                    static_cast<uint32_t>(CurrentRun.PlayTimeStamp)) -
                               inactive;
            return static_cast<int32_t>(std::min<int64_t>(ms, kMaxPlayTimeMs));
        }
        case 31: return s.LoopRate;
        case 32: return s.DrawRate;
        case 33: return s.FrameSkipLevel;
        case 35: return Player.IsMoving() ? 1 : 0;
        case 36: return s.HeroShadowNumber;
        case 37: return s.PartySeparation;
        case 39: return s.KeyboardEntryState;
        case 40: return s.KeyboardStringX;
        case 41: return s.KeyboardStringY;
        case 42: return s.StringInputSmoothing;
        case 43: return CurrentDownload.ShownReceived;
        case 44: return CurrentDownload.ShownTotal;
        case 45: return CurrentDownload.ShownSpeed;
        case 46: return CurrentDownload.ShownElapsed;
        case 47: return CurrentDownload.ShownRemaining;
        case 48: return CurrentDownload.ShownStatus;
        case 49: return s.CharacterOffsetY;
        case 50: return s.RouteImmediateMode;
        case 51: return CurrentRun.LastHttpStatus;
        // Key slots 0 to 2 are read with the flag true for 52 to 54 and false for 55 to 57. The
        // writer uses the same split.
        case 52: case 53: case 54: return GetKeyConfig(i - 52, true, &s);
        case 55: case 56: case 57: return GetKeyConfig(i - 55, false, &s);
        case 59: return s.KeyInputRepeatsConfirm;
        case 60: return s.KeyInputRepeatsCancel;
        case 61: return s.FogNumber;
        case 62: return s.FogSpeedX;
        case 63: return s.FogSpeedY;
        case 64: return s.FogBlendMode;
        case 65: return s.FogOpacity;
        case 66: return s.BackgroundNumber;
        case 67: return s.BackgroundSpeedX;
        case 68: return s.BackgroundSpeedY;
        case 69: return CurrentRun.CursorLockAllowed;
        case 70: return CurrentRun.CursorLockOn;
        case 71: return CurrentInput.MouseX;
        case 72: return CurrentInput.MouseY;
        case 73: return s.WindowMouseInput;
        case 74: return s.MouseCursorVisible;
        case 75: return CurrentRun.ClockMode;
        case 76: return kit::GetCalendarTime(0, false).daylightSaving ? 1 : 0;
        case 77: case 78: case 79: case 80: case 81: case 82: return ClockPart(i);
        case 83: return CurrentRun.ClockOffsetSeconds;
        case 84: {
            const int w = CurrentGameInfo.SettingShort(GameInfo::kGameScreenWidth);
            const int h = CurrentGameInfo.SettingShort(GameInfo::kGameScreenHeight);
            // Only the three listed screen sizes map to 0, 1 and 2; any other size reads -1.
            return w == 320 && h == 240 ? 0 : w == 640 && h == 480 ? 1 : w == 800 && h == 600 ? 2 : -1;
        }
        // Inverted: reads 0 when the kit reports hardware rendering as 1, and 1 otherwise.
        case 85: return kit::GetUseHardwareRendering() == 1 ? 0 : 1;
        case 87: case 88: case 89: case 90: case 91: {
            const size_t k = static_cast<size_t>(i - 87);
            // Slots past the list's end read 0, while the writer pads new slots with -1. Writing
            // only slot 3 into an empty list makes slots 0 to 2 read -1 and slot 4 read 0.
            return k < s.AllyShadowNumbers.size() ? s.AllyShadowNumbers[k] : 0;
        }
        case 95: return live.CurrentBgmParams[0];
        case 96: return SoundManager.Bgm.Tempo;
        case 97: return live.CurrentBgsParams[0];
        case 98: return SoundManager.Bgs.Tempo;
        case 100: return s.BgmMasterVolume;
        case 101: return s.BgsMasterVolume;
        case 102: return s.SeMasterVolume;
        // The x scroll is kept against a screen of 10 tiles and the y scroll against 7.5 tiles.
        case 104: return ReadScroll(CurrentMap.ScrollX, CurrentMap.Width, 10.0);
        case 105: return ReadScroll(CurrentMap.ScrollY, CurrentMap.Height, 7.5);
        case 108: return CurrentRun.CommandsThisFrame;
        case 110: return static_cast<int32_t>(Random(kRandomGetSeed));
        case 111: return kit::GetActiveFlag();
        case 112: return TestPlay;
        // Values 113 and 114 always read 0.
        case 113: case 114: return 0;
        case 115: return RuntimeVersion;
        // The game screen size in game pixels: a 1280-wide screen at scale 2 reads 640.
        case 116: return ScreenWidth / std::max(1, ScreenScale);
        case 117: return ScreenHeight / std::max(1, ScreenScale);
        case 118: return CurrentGameInfo.SettingByte(kTileSizeByte);
        case 119: return ScreenScale;
        case 120: return ResetHistory;
        case 121: return s.TileImageMode;
        case 122: return s.SmoothMapZoom;
        case 123: return s.PicturesUnsmoothed;
        case 125: return s.FontThickness;
        case 127: return s.MapTilesNotSaved;
        case 129: return s.EventDiagonalSpeedX;
        case 130: return s.EventDiagonalSpeedY;
        case 131: return s.HeroCenterOffsetX;
        case 132: return s.HeroCenterOffsetY;
        case 134: return s.PovDirectionInput;
        case 135: return s.StickDirectionInput;
        // Magnification in thousandths (136) or hundredths (137). The small addition keeps a rate
        // such as 1.4999999 from truncating down, so it reads 1500 or 150.
        case 136: return static_cast<int32_t>((kit::GetWindowSizeExtendRate() + 0.0001) * 1000);
        case 137: return static_cast<int32_t>((kit::GetWindowSizeExtendRate() + 0.001) * 100);
        // Reads the same codes SetScreenMode takes: 2 for full screen, 1 for maximised, 0 for a
        // window.
        case 138: return WindowModeFlag == 0 ? 2 : WindowMaximized != 0 ? 1 : 0;
        case 139: return s.MapBeyondEdges;
        case 141: return UiLanguage;
        case 143: return 1;
        case 146: return live.PadsThroughDirectInput;
        case 148: return StartWindowScale;
        default: return kNoValue;
    }
}

// running is true only when the store's owner is the running system state, and the scroll and the
// live part of the master volumes act only then. Indexes left out, such as 12, 13, 20 or 31, are
// read-only and the write is dropped.
void WriteSystemValue(VariableStore& store, int32_t i, int32_t value) {
    if (store.Owner == nullptr) return;
    SystemState& s = *store.Owner;
    SystemState& live = CurrentSystemState;
    const bool running = store.Owner == &CurrentSystemState;
    switch (i) {
        case 0: s.FaceNumber = value; break;
        // -1 restores a default derived from TileSize. With 16-pixel tiles the message window sits
        // at 8, 152 and the choice window at x 160. The choice y default is 170 divided by
        // ScreenScale, which is 85 at scale 2.
        case 1: s.MessageWindowX = value == -1 ? TileSize / 2 : value; break;
        case 2: s.MessageWindowY = value == -1 ? static_cast<int32_t>(TileSize * 9.5) : value; break;
        case 3: s.ChoiceWindowX = value == -1 ? TileSize * 10 : value; break;
        case 4: s.ChoiceWindowY = value == -1 ? 170 / std::max(1, ScreenScale) : value; break;
        case 5: s.PauseCursorX = Low16(value); break;
        case 6: s.PauseCursorY = Low16(value); break;
        case 7: s.ChoiceInitialPosition = value; break;
        case 8: s.BaseFontSize = value; break;
        case 9: s.TextSpeed = value; break;
        case 10: s.TextWait = value; break;
        case 11: s.PictureTextSpeed = value; break;
        case 14: s.ShowChoiceWindow = static_cast<uint8_t>(value); break;
        // Key-repeat waits are kept at 1 or more.
        case 15: s.KeyRepeatFirstWait = std::max(1, value); break;
        case 16: s.KeyRepeatNextWait = std::max(1, value); break;
        case 17: s.ChoiceConfirmSe = value; break;
        case 18: s.ChoiceCursorSe = value; break;
        case 19: s.ChoiceCancelSe = value; break;
        case 21: live.TextShadow = value; break;
        case 22: live.ChoiceCursorDrawMode = std::clamp(value, 0, 3); break;
        case 23: live.RubyFontSize = std::max(0, value); break;
        case 25: s.CurrentSaveNumber = value; break;
        case 26:
        case 27:
            // For game data older than kChoiceMarginVersion, writes to the margins are ignored.
            if (CurrentGameInfo.GameDataVersion() >= kChoiceMarginVersion) (i == 26 ? s.ChoiceMarginX : s.ChoiceMarginY) = value;
            break;
        case 28: s.FrameCount = value; break;
        case 29: s.PlayTimeSeconds = value; break;
        case 30: s.PlayTimeMilliseconds = value; break;
        case 33:
            s.FrameSkipLevel = value;
            // The skip level is stored and also applied at once.
            SetFrameSkip(value);
            break;
        case 36: s.HeroShadowNumber = Low16(value); break;
        case 37: s.PartySeparation = Low16(value); break;
        case 40: s.KeyboardStringX = Low16(value); break;
        case 41: s.KeyboardStringY = Low16(value); break;
        case 42: s.StringInputSmoothing = std::clamp(value, 0, 3); break;
        case 48:
            // Only -1 acts, by aborting the download. The value itself is not stored, and value 48
            // reads the download's shown status.
            if (value == -1) AbortDownload();
            break;
        case 49: s.CharacterOffsetY = value; break;
        case 50: s.RouteImmediateMode = value; break;
        case 52: case 53: case 54: SetKeyConfig(value, i - 52, true, &s); break;
        case 55: case 56: case 57: SetKeyConfig(value, i - 55, false, &s); break;
        case 59: s.KeyInputRepeatsConfirm = value; break;
        case 60: s.KeyInputRepeatsCancel = value; break;
        case 61:
            s.FogNumber = value;
            // The image is reloaded at once when a fog object exists; otherwise only the number
            // changes. Value 66 does the same for the background.
            if (CurrentRun.FogObject != nullptr) CurrentRun.FogObject->LoadImage();
            break;
        case 62: s.FogSpeedX = value; break;
        case 63: s.FogSpeedY = value; break;
        case 64: s.FogBlendMode = value; break;
        case 65: s.FogOpacity = value; break;
        case 66:
            s.BackgroundNumber = value;
            if (CurrentRun.BackgroundObject != nullptr) CurrentRun.BackgroundObject->LoadImage();
            break;
        case 67: s.BackgroundSpeedX = value; break;
        case 68: s.BackgroundSpeedY = value; break;
        case 69:
            CurrentRun.CursorLockAllowed = value;
            CurrentRun.ClipMouse(-1);
            CurrentRun.InfoDisplayMode = -10;
            break;
        case 70:
            CurrentRun.ClipMouse(value);
            CurrentRun.InfoDisplayMode = -10;
            break;
        case 71:
        case 72: {
            // Only the written axis takes the new value, and the other axis keeps its current
            // place. The cursor is moved in window pixels, so x 100 at scale 2 puts it at 200.
            const int32_t x = i == 71 ? value : CurrentInput.MouseX;
            const int32_t y = i == 72 ? value : CurrentInput.MouseY;
            kit::SetMousePoint(Cut32(int64_t{x} * ScreenScale), Cut32(int64_t{y} * ScreenScale));
            if (i == 71) {
                // The previous place is set too, so the old and new places match after the jump.
                CurrentInput.MouseX = CurrentInput.MousePrevX = value;
            } else {
                CurrentInput.MouseY = CurrentInput.MousePrevY = value;
            }
            break;
        }
        case 73: s.WindowMouseInput = value; break;
        case 74:
            s.MouseCursorVisible = value != 0 ? 1 : 0;
            // The script's choice applies only while the raw mouse y is not negative and the
            // window is active; otherwise the cursor is shown.
            kit::SetMouseDispFlag(CurrentInput.MouseRawY >= 0 && kit::GetActiveFlag() != 0 ? s.MouseCursorVisible : 1);
            break;
        case 75: CurrentRun.ClockMode = value; break;
        case 83: CurrentRun.ClockOffsetSeconds = value; break;
        case 87: case 88: case 89: case 90: case 91: {
            const size_t k = static_cast<size_t>(i - 87);
            // New slots between the old end and k are filled with -1.
            if (s.AllyShadowNumbers.size() <= k) s.AllyShadowNumbers.resize(k + 1, -1);
            s.AllyShadowNumbers[k] = value;
            break;
        }
        case 95:
            SetPlayingVolume(SoundManager.Bgm, live.CurrentBgmParams[0], live.BgmMasterVolume, value);
            break;
        case 97:
            SetPlayingVolume(SoundManager.Bgs, live.CurrentBgsParams[0], live.BgsMasterVolume, value);
            break;
        case 96:
            // The MIDI player takes the tempo as a factor, so 150 becomes 1.5. The stream's own
            // tempo and frequency are set in both cases.
            if (SoundManager.CurBgmIsMidi != 0) MidiPlayer::Instance().SetMasterTempo(value * 0.01);
            SetTempo(SoundManager.Bgm, value);
            break;
        case 98: SetTempo(SoundManager.Bgs, value); break;
        case 100:
            SetMasterVolume(SoundManager.Bgm, s.BgmMasterVolume, value, running);
            break;
        case 101:
            SetMasterVolume(SoundManager.Bgs, s.BgsMasterVolume, value, running);
            break;
        case 102: s.SeMasterVolume = std::max(0, value); break;
        case 104:
            // A scroll write to a store other than the running one is ignored.
            if (running) WriteScrollX(value);
            break;
        case 105:
            if (running) WriteScrollY(value);
            break;
        case 110: Random(kRandomSetSeed, static_cast<uint32_t>(value)); break;
        case 120: ResetHistory = std::clamp(value, 0, 2); break;
        case 121: s.TileImageMode = value; break;
        case 122: s.SmoothMapZoom = std::clamp(value, 0, 1); break;
        case 123: s.PicturesUnsmoothed = std::clamp(value, 0, 1); break;
        case 125: {
            const int32_t before = s.FontThickness;
            s.FontThickness = std::clamp(value, 1, 10);
            // Font handles are dropped whenever the written value differs from the stored one.
            if (value != before) ClearFontHandleCache();
            break;
        }
        case 127: s.MapTilesNotSaved = std::clamp(value, 0, 1); break;
        case 129: s.EventDiagonalSpeedX = std::clamp(value, 0, 10000); break;
        case 130: s.EventDiagonalSpeedY = std::clamp(value, 0, 10000); break;
        case 131: s.HeroCenterOffsetX = std::clamp(value, -99999, 99999); break;
        case 132: s.HeroCenterOffsetY = std::clamp(value, -99999, 99999); break;
        case 134: s.PovDirectionInput = static_cast<uint8_t>(std::clamp(value, 0, 1)); break;
        case 135: s.StickDirectionInput = static_cast<uint8_t>(std::clamp(value, 0, 1)); break;
        case 136:
        case 137: {
            // Value 136 is in thousandths with a floor of 100, and 137 is in hundredths with a
            // floor of 25; both are capped by what the desktop holds. The cap is applied last, so
            // it wins over the floor. Example: 137 set to 300 with MaxExtend 216 gives a rate of
            // 2.16.
            const int64_t unit = i == 136 ? 1000 : 100;
            const int64_t scale = std::min({std::max<int64_t>(value, i == 136 ? 100 : 25), MaxExtend(unit)});
            // The window is restored and set to the fixed style before the rate changes. For 137
            // the rate is first set 0.01 above the target.
            kit::SendWindowMessage(kit::WindowMessage::kRestore);
            kit::SetWindowStyleMode(kStyleFixed);
            if (i == 137) {
                kit::SetWindowSizeExtendRate(static_cast<double>(scale) / 100 + 0.01, -1);
                kit::SetWindowStyleMode(kStyleFixed);
            }
            kit::SetWindowSizeExtendRate(static_cast<double>(scale) / static_cast<double>(unit), -1);
            break;
        }
        case 138: SetScreenMode(value, s); break;
        case 139: s.MapBeyondEdges = std::clamp(value, 0, 1); break;
        case 141:
            // -1 clears the override and takes the language again from the game data's settings
            // byte. Any other value is clamped to 0 or 1 and becomes both the override and the
            // shown language.
            if (value == -1) {
                live.LanguageOverride = -1;
                UiLanguage = CurrentGameInfo.SettingByte(kLanguageByte);
            } else {
                UiLanguage = live.LanguageOverride = std::clamp(value, 0, 1);
            }
            break;
        case 146: live.PadsThroughDirectInput = std::clamp(value, 0, 1); break;
        case 148: StartWindowScale = std::clamp(value, -1, 5000); break;
        default: break;
    }
}
