// The map's frame: the page refresh, the scroll command, the shake, the scroll-and-zoom
// transition and every event's frame; the operations that start those view movements, and the
// map's background music and sound.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/globals.h"
#include "common/saturate.h"
#include "gamedata/common_event.h"
#include "gamedata/database.h"
#include "gamedata/database_file.h"
#include "gamedata/game_info.h"
#include "map/game_map.h"
#include "sound/sound_manager.h"
#include "state/run_state.h"
#include "state/system_state.h"
#include "state/variable_store.h"

namespace {

// frameCounter steps once per completed Update and goes back to 0 on reaching this value, so it
// stays within 0..2399999.
constexpr int32_t kFrameCounterWrap = 2400000;
// Shake frame counts at or above this are never counted down, so such a shake keeps swinging until
// a new one replaces it.
constexpr int32_t kEndlessShakeFrames = 100000;
// Game.dat settings byte 0: the tile size in pixels, which scales the shake.
constexpr int kTileSizeByte = 0;

// Row MapId of system database type 0 holds the map's sound settings, and the item numbers below
// index into that row.
constexpr int32_t kMapSettingsType = 0;
constexpr int32_t kMusicItem = 1;
constexpr int32_t kSoundItem = 2;
constexpr int32_t kMusicFileItem = 5;
constexpr int32_t kSoundFileItem = 6;
// A music or sound number of -3 plays a named file from item 5 or 6, but only when the type has
// enough items to contain that item.
constexpr int32_t kPlayByFile = -3;
// A PlayFile result of -10 can skip the numbered Play call that otherwise follows it.
constexpr int32_t kPlayFileDone = -10;
constexpr int32_t kMapSoundFadeTicks = 5;


// One axis of the scroll: the farthest position (quarter pixels) that keeps the screen on the
// map, at least 0.
int64_t ScrollLimit(int32_t tiles, int screenPixels) {
    // Map pixels minus screen pixels (the screen divided by ScreenScale, which is guarded against
    // 0), times 4. Example: 30 tiles of 16 px is 480 and a 640 screen at scale 2 is 320, so the
    // limit is 160 × 4 = 640. A 20-tile map gives 0.
    const int64_t limit = (int64_t{tiles} * TileSize - screenPixels / std::max(1, ScreenScale)) * 4;
    return std::max<int64_t>(0, limit);
}

// The non-negative remainder (0 for a map of no size).
int32_t WrapQuarterPixels(int64_t value, int64_t size) {
    if (size <= 0) return 0;
    const int64_t r = value % size;
    // C++ % keeps the sign of the dividend, so a negative remainder is shifted up: -3 with a size
    // of 10 gives 7.
    return static_cast<int32_t>(r < 0 ? r + size : r);
}

// One shake step on one axis.
void ShakeStep(int32_t amplitude, int32_t speed, int32_t& direction, int32_t& frames, int32_t& value) {
    // An axis with no frames left that has settled at 0 is idle and does nothing.
    if (frames <= 0 && value == 0) return;
    // A signed step scaled down by TicksPerFrame. Example: amplitude 4, speed 9, direction 1 and
    // TicksPerFrame 1 give 4·9·64/10 = 230 after integer division.
    const int64_t step = int64_t{amplitude} * speed * direction * 64 / std::max(1, TicksPerFrame) / 10;
    // The value keeps moving while more than one frame remains, or while the step would leave it
    // on the same side of 0. Once at most one frame remains, a step that reaches or crosses 0 ends
    // the shake at 0.
    if (frames > 1 || (step + value) * value > 0) {
        value = Clamp32(value + step);
    } else {
        value = 0;  // the shake ends on its way through the middle
    }
    // The direction flips only after the value passes ±amplitude·128, for example ±512 for
    // amplitude 4, so each swing can overshoot by up to one step.
    const int64_t bound = int64_t{amplitude} * 128;
    if (value > bound) direction = -1;
    if (value < -bound) direction = 1;
    // A frame count of 0 or below stays put, so the value can swing back to 0 before the axis goes
    // idle.
    if (frames > 0 && frames < kEndlessShakeFrames) --frames;
}

// The scroll base of one axis at a speed (quarter pixels per frame along the scroll's line).
int64_t ScrollBase(int32_t speed, int64_t distance) {
    // Speed 8 scales with the axis distance: 2·TileSize per quarter pixel, with the distance
    // capped so the product stays within 2,000,000,000. With TileSize 16 and a distance of 300,
    // that gives 9600.
    if (speed == 8) {
        const int64_t unit = int64_t{2} * std::max(1, TileSize);
        return unit * std::min<int64_t>(distance, 2000000000 / unit);
    }
    // Speeds 0..7 give (speed+1)², so 3 gives 16. Any other speed gives speed².
    if (speed >= 0 && speed <= 7) return int64_t{speed + 1} * (speed + 1);
    return int64_t{speed} * speed;
}

// The axis's share of the base along the scroll's line is distance/length × base, truncated. It is
// at least 1, also for a zero or NaN length, and capped at INT32_MAX. With dx 300, dy 400 and
// speed 3, x gets 300/500×16 = 9 and y gets 400/500×16 = 12.
int32_t ScrollStep(int64_t distance, double length, int64_t base) {
    if (!(length > 0)) return 1;
    const double step = static_cast<double>(distance) / length * static_cast<double>(base);
    if (!(step >= 1)) return 1;
    return step >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(step);
}

}  // namespace

// Each frame runs the page refresh, the scroll command, the shake, the view transition and then
// the events. An early return from the event loop leaves frameCounter unadvanced for that frame.
void Game_Map::Update() {
    LogFrameCall("Game_Map::Update");
    CurrentRun.CommandsThisFrame = 0;
    // A refresh requested earlier, for example by move-route codes 28 and 55, runs here before
    // anything moves.
    if (EventRefreshRequested != 0) RefreshEvents();

    if (scrollLeftX > 0) {
        // Each frame moves by the step but never past what is left: with 10 left and a step of 4,
        // it moves 4, 4, then 2.
        const int32_t amount = std::min(scrollStepX, scrollLeftX);
        // The direction codes come from StartScroll: 4 is left, 6 right, 8 up and 2 down.
        if (scrollDirX == 4) ScrollLeft(amount);
        if (scrollDirX == 6) ScrollRight(amount);
        scrollLeftX = std::max(0, Clamp32(int64_t{scrollLeftX} - scrollStepX));
    }
    if (scrollLeftY > 0) {
        const int32_t amount = std::min(scrollStepY, scrollLeftY);
        if (scrollDirY == 8) ScrollUp(amount);
        if (scrollDirY == 2) ScrollDown(amount);
        scrollLeftY = std::max(0, Clamp32(int64_t{scrollLeftY} - scrollStepY));
    }

    UpdateShake();
    const int64_t tile = CurrentGameInfo.SettingByte(kTileSizeByte);
    // The shake offset in pixels is tile size × shake value / 2048, so tile 16 and value 512 give
    // 4.
    shakeOffsetX = Clamp32(tile * shakeValueX / 2048);
    shakeOffsetY = Clamp32(tile * shakeValueY / 2048);

    if (viewFramesLeft > 0) {
        --viewFramesLeft;
        // On the last frame the start zoom is set to the target, so a later StartScrollZoom reads
        // the finished zoom as its start.
        if (viewFramesLeft <= 0) zoomStart = zoomTarget;
        const int64_t left = viewFramesLeft;
        // A saved transition may carry a total of 0.
        const int64_t total = std::max(1, viewFramesTotal);
        // A linear blend: the target minus the remaining fraction of the distance. With start 0,
        // target 100 and 4 frames, 3 frames are left after the first, giving 100 − 100·3/4 = 25.
        viewX = Clamp32(viewTargetX - (int64_t{viewTargetX} - viewStartX) * left / total);
        viewY = Clamp32(viewTargetY - (int64_t{viewTargetY} - viewStartY) * left / total);
        zoom = Clamp32(zoomTarget - (int64_t{zoomTarget} - zoomStart) * left / total);
    } else {
        // With no transition running, the view and zoom sit on their targets.
        viewX = viewTargetX;
        viewY = viewTargetY;
        zoom = zoomTarget;
    }

    // By index and against the generation: an event's list may load a save or change the map.
    const uint64_t generation = EventsGeneration;
    for (size_t i = 0; i < Events.size(); ++i) {
        Events[i].UpdateFrame();
        // The loop stops when an event sets StopEventsThisFrame or replaces the event list, and
        // the remaining events skip this frame.
        if (StopEventsThisFrame != 0 || EventsGeneration != generation) return;
    }
    frameCounter = (frameCounter + 1) % kFrameCounterWrap;
}

void Game_Map::RefreshEvents() {
    LogFrameCall("Game_Map::RefreshEvents");
    // A negative MapId skips the page checks but still clears the request.
    if (MapId >= 0) {
        const uint64_t generation = EventsGeneration;
        // The loop stops early if a page refresh changes the event list.
        for (size_t i = 0; i < Events.size() && EventsGeneration == generation; ++i) {
            // Self variables read by the page checks belong to this map.
            GameVariables.MapOverride = MapId;
            Events[i].Refresh(0);
        }
        // After the loop the override goes back to -1, so later variable reads no longer resolve
        // to this map.
        GameVariables.MapOverride = -1;
        // Parallel common event slots are refreshed after all map events.
        for (ParallelCommonSlot& slot : ParallelCommonSlots) slot.Refresh();
    }
    EventRefreshRequested = 0;
}

void Game_Map::ScrollRight(int32_t d) {
    int64_t v = int64_t{ScrollX} + d;
    // Without looping the position is clamped to 0..ScrollLimit. With looping the sum is only
    // saturated to 32 bits, not wrapped.
    if (LoopsHorizontally == 0) v = std::max<int64_t>(0, std::min(v, ScrollLimit(Width, ScreenWidth)));
    ScrollX = Clamp32(v);
}

void Game_Map::ScrollDown(int32_t d) {
    int64_t v = int64_t{ScrollY} + d;
    if (LoopsVertically == 0) v = std::max<int64_t>(0, std::min(v, ScrollLimit(Height, ScreenHeight)));
    ScrollY = Clamp32(v);
}

void Game_Map::ScrollLeft(int32_t d) {
    if (LoopsHorizontally == 0) {
        ScrollX = Clamp32(std::max<int64_t>(0, int64_t{ScrollX} - d));
        return;
    }
    const int64_t w = int64_t{Width} * TileSize * 4;
    // w − d + ScrollX is wrapped into 0..w−1. A width of 20 tiles of 16 px gives w = 1280, and
    // ScrollX 10 minus 20 gives 1270.
    ScrollX = WrapQuarterPixels(w - d + ScrollX, w);
}

void Game_Map::ScrollUp(int32_t d) {
    if (LoopsVertically == 0) {
        ScrollY = Clamp32(std::max<int64_t>(0, int64_t{ScrollY} - d));
        return;
    }
    const int64_t h = int64_t{Height} * TileSize * 4;
    ScrollY = WrapQuarterPixels(h - d + ScrollY, h);
}

// Each axis keeps its own remaining distance and step, so a diagonal scroll can end on one axis
// before the other.
void Game_Map::StartScroll(int32_t dx, int32_t dy, int32_t speed) {
    const int64_t ax = std::llabs(int64_t{dx});
    const int64_t ay = std::llabs(int64_t{dy});
    // A zero offset picks left or up, but its remaining distance of 0 keeps that axis still.
    scrollDirX = dx > 0 ? 6 : 4;
    scrollDirY = dy > 0 ? 2 : 8;
    // The distance is saturated, so 2,147,483,648 becomes INT32_MAX.
    scrollLeftX = Clamp32(ax);
    scrollLeftY = Clamp32(ay);
    const double length = std::sqrt(static_cast<double>(ax) * ax + static_cast<double>(ay) * ay);
    scrollStepX = ScrollStep(ax, length, ScrollBase(speed, ax));
    scrollStepY = ScrollStep(ay, length, ScrollBase(speed, ay));
}

void Game_Map::StartShake(int32_t amplitude, int32_t speed, int32_t axis, int32_t frames) {
    // Amplitude and speed are stored squared, so an amplitude of 3 becomes 9.
    const int32_t a = Clamp32(static_cast<int64_t>(std::pow(static_cast<double>(amplitude), 2.0)));
    const int32_t s = Clamp32(static_cast<int64_t>(std::pow(static_cast<double>(speed), 2.0)));
    // The extra frame gives the requested number of free steps before ShakeStep's last-frame rule
    // applies.
    const int32_t f = Clamp32(int64_t{frames} + 1);
    // Axis 1 sets the horizontal shake and 0 the vertical; any other axis changes nothing. The
    // current shake value is kept, so a new shake continues from the present offset.
    if (axis == 1) {
        shakeAmplitudeX = a;
        shakeSpeedX = s;
        shakeFramesX = f;
        shakeDirX = 1;
    } else if (axis == 0) {
        shakeAmplitudeY = a;
        shakeSpeedY = s;
        shakeFramesY = f;
        shakeDirY = 1;
    }
}

void Game_Map::UpdateShake() {
    ShakeStep(shakeAmplitudeX, shakeSpeedX, shakeDirX, shakeFramesX, shakeValueX);
    ShakeStep(shakeAmplitudeY, shakeSpeedY, shakeDirY, shakeFramesY, shakeValueY);
}

void Game_Map::StartScrollZoom(int32_t x, int32_t y, int32_t zoomPercent, int32_t frames) {
    // The new transition starts from wherever the running one has reached, so interrupting it
    // causes no jump.
    const int64_t left = viewFramesLeft;
    const int64_t total = std::max(1, viewFramesTotal);
    zoomStart = Clamp32(zoomTarget - (int64_t{zoomTarget} - zoomStart) * left / total);
    // At zoom 100 the view start is set to the new target, so only the zoom animates and the view
    // moves there at once.
    if (zoomStart == 100) {
        viewStartX = x;
        viewStartY = y;
    } else {
        viewStartX = Clamp32(viewTargetX - (int64_t{viewTargetX} - viewStartX) * left / total);
        viewStartY = Clamp32(viewTargetY - (int64_t{viewTargetY} - viewStartY) * left / total);
    }
    viewTargetX = x;
    viewTargetY = y;
    zoomTarget = zoomPercent;
    // Frames of 0 or below make the next Update place the view and zoom directly on their targets.
    viewFramesLeft = viewFramesTotal = frames;
}

void Game_Map::PlayMapSound() {
    LogFrameCall("Game_Map::PlayMapSound");
    SystemState& s = CurrentSystemState;
    // The item count of type 0, which decides whether file items 5 and 6 can be read.
    const int32_t items = SystemDatabase.GetItemCount(kMapSettingsType);

    // The music.
    const int32_t music = SystemDatabase.GetNumber(kMapSettingsType, MapId, kMusicItem);
    if (music == kPlayByFile && items >= kMusicFileItem + 1) {
        std::string file;
        SystemDatabase.GetString(file, kMapSettingsType, MapId, kMusicFileItem);
        const int32_t row = SoundManager.PlayFile(0, kMapSoundFadeTicks, 0, 100, 100, 0, file);
        if (row != kPlayFileDone) SoundManager.Play(0, row, kMapSoundFadeTicks, 0, -1);
        SoundManager.Bgm.RowVolume = SoundManager.LastPlayFileVolume;
    } else if (music >= -1) {
        SoundManager.Play(0, music, kMapSoundFadeTicks, 0, -1);
    }
    SoundManager.Bgm.PrevVolume = SoundManager.Bgm.Volume;
    s.CurrentBgmParams[0] = SoundManager.Bgm.RowVolume;
    // The previous volume is kept first. The new volume is master × row volume / 100, so master 80
    // and row 50 give 40.
    SoundManager.Bgm.Volume = Clamp32(int64_t{s.BgmMasterVolume} * SoundManager.Bgm.RowVolume / 100);
    SoundManager.Bgm.FadeLength = 1;
    SoundManager.Bgm.FadeLeft = 0;

    // The background sound.
    const int32_t sound = SystemDatabase.GetNumber(kMapSettingsType, MapId, kSoundItem);
    if (sound == kPlayByFile && items >= kSoundFileItem + 1) {
        std::string file;
        SystemDatabase.GetString(file, kMapSettingsType, MapId, kSoundFileItem);
        const int32_t row = SoundManager.PlayFile(1, kMapSoundFadeTicks, 0, 100, 100, 0, file);
        // Unlike the music, the numbered Play is skipped only when the current BGS is already in
        // file mode and PlayFile returns -10.
        if (!(s.CurrentBgsId == kPlayByFile && row == kPlayFileDone)) {
            SoundManager.Play(1, row, kMapSoundFadeTicks, 0, -1);
        }
        SoundManager.Bgs.RowVolume = SoundManager.LastPlayFileVolume;
    } else if (sound >= -1) {
        SoundManager.Play(1, sound, kMapSoundFadeTicks, 0, -1);
    }
    SoundManager.Bgs.PrevVolume = SoundManager.Bgs.Volume;
    s.CurrentBgsParams[0] = SoundManager.Bgs.RowVolume;
    SoundManager.Bgs.Volume = Clamp32(int64_t{s.BgsMasterVolume} * SoundManager.Bgs.RowVolume / 100);
    SoundManager.Bgs.FadeLength = 1;
    SoundManager.Bgs.FadeLeft = 0;
}

void ReloadGameDataForTestPlay() {
    LogFrameCall("ReloadGameDataForTestPlay");
    // The view position is captured before the reload and written back after the map is reloaded
    // and its sound has started.
    const int32_t scrollX = CurrentMap.ScrollX;
    const int32_t scrollY = CurrentMap.ScrollY;

    CommonFileIndex.clear();
    CommonEventNameIndex.clear();
    // At least one common event slot exists before loading.
    if (CommonEvents.empty()) ResizeCommonEvents(1);
    LoadCommonEvents(BasicDataFolderName + "CommonEvent.dat");
    // Events with empty names get no index entry, and with duplicate names the highest index wins.
    for (size_t i = 0; i < CommonEvents.size(); ++i) {
        if (!CommonEvents[i].name.empty()) CommonEventNameIndex[CommonEvents[i].name] = static_cast<int32_t>(i);
    }
    CurrentSystemState.BackgroundNumber = -1;

    // The variable database keeps its run-time contents.
    LoadDatabases(true);
    BuildDatabaseNameIndex();
    InterpreterOps.prepareCommonEvents();
    CurrentMap.TileSets.Load(BasicDataFolderName + "TileSetData.dat");
    SoundManager.Reset();

    // The parallel slots and the main interpreter are reset before the map is loaded again.
    CurrentMap.ParallelCommonSlots.clear();
    InterpreterOps.resetMain();
    // Every database is linked again to the three current database objects.
    for (Database* db : {&SystemDatabase, &UserDatabase, &VariableDatabase}) {
        db->SystemDb = &SystemDatabase;
        db->UserDb = &UserDatabase;
        db->VariableDb = &VariableDatabase;
    }

    CurrentMap.Load(CurrentMap.MapId);
    CurrentMap.PlayMapSound();
    CurrentMap.ScrollX = scrollX;
    CurrentMap.ScrollY = scrollY;
}
