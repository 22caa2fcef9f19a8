/*
 * Holds the running game's system record and its per-frame screen colour work. The constructor and
 * ResetDisplayDefaults derive defaults from the screen size, frame-skip setting and game data
 * version. UpdateScreenEffects advances the tone, flash and effect-layer counters each frame, and
 * DrawScreenTone, DrawFlash and ApplyScreenEffects turn those counters into kit draw calls.
 * StartScreenTone and StartScreenEffect take the value of the moment as the new start, so a
 * transition begun mid-way goes on without a jump. WriteSave and ReadSave move the saved fields
 * through SaveBuffer in one fixed order, and ReadSave skips groups newer than SaveBodyVersion.
 */
#include "state/system_state.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "catalog/ui_language.h"
#include "common/globals.h"
#include "common/text_markers.h"
#include "gamedata/database.h"
#include "gamedata/game_info.h"
#include "gamedata/save_buffer.h"
#include "platform/render/draw.h"
#include "platform/render/graph.h"
#include "platform/render/graph_filter.h"
#include "platform/render/window.h"
#include "common/construction_order.h"

namespace {

// Game data below this version keeps the choice window's old margins.
constexpr int kChoiceMarginVersion = 230;
// Both choice margins get -999 for game data older than kChoiceMarginVersion; newer data gets
// kChoiceMargin divided by the screen scale.
constexpr int32_t kOldChoiceMargin = -999;
constexpr int32_t kChoiceMargin = 14;
// A sound row written as -3 is one of the rows played by file name, the last ten of its list.
constexpr int32_t kPlayedByName = -3;
constexpr int32_t kPlayedByNameRows = 10;
// The largest blur strength while a blur moves, and the strength up to which the narrow
// kernel serves.
constexpr int32_t kMovingBlurCap = 1600;
constexpr int32_t kNarrowBlurStrength = 800;
constexpr int32_t kNarrowBlurTarget = 8;

// Saturates instead of wrapping: 40000 becomes 32767 and -70000 becomes -32768. Every write into
// the 16-bit tone, flash and cursor fields passes through it.
int16_t ClampToI16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

// value moving from start to target: target + (start - target) x remaining / max(total, 1).
int64_t Moving(int64_t target, int64_t start, int64_t remaining, int64_t total) {
    // The division truncates toward zero. Example: target 100, start 0, remaining 30, total 60
    // gives 100 + (-100 x 30 / 60) = 50. Remaining equal to total gives the start, and remaining 0
    // gives the target. A total of 0 or below divides by 1.
    return target + (start - target) * remaining / std::max<int64_t>(total, 1);
}

uint32_t BoxColor(int64_t r, int64_t g, int64_t b) {
    const auto c = [](int64_t v) { return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 255)); };
    // Opaque ARGB with each channel clamped to 0..255: (10, -5, 300) packs as 0xFF0A00FF. Negative
    // tone channels therefore add nothing to the box.
    return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

// Hue in whole turns of 360: -180..180 when shifting (mode 0), 0..360 when setting (mode 1).
int32_t WrapHue(int32_t hue, int32_t mode) {
    // The % keeps the sign of hue: -370 % 360 is -10. Setting mode turns that into 350. Shifting
    // mode turns 200 into -160 and keeps 180 as 180.
    int32_t h = hue % 360;
    if (mode == 1) return h < 0 ? h + 360 : h;
    if (h > 180) h -= 360;
    if (h < -180) h += 360;
    return h;
}

// Runs the HSB filter first and then the blur on the same screen. Each has its own remaining/total
// pair, so the two can be at different points of their transitions.
void ApplyLayer(int screen, int32_t mode, const SystemState::EffectLayer& layer) {
    std::array<int64_t, 3> hsb{};
    bool filter = true;
    if (layer.HsbRemaining == layer.HsbTotal) {
        const bool anyTarget = std::any_of(layer.HsbTarget.begin(), layer.HsbTarget.end(), [](int32_t v) { return v != 0; });
        // With remaining equal to total, setting mode always filters. Shifting mode filters only
        // when remaining is 0 or below and some target is nonzero, so a zero shift makes no filter
        // call.
        filter = mode == 1 || (layer.HsbRemaining <= 0 && anyTarget);
        for (int i = 0; i < 3; ++i) hsb[i] = layer.HsbTarget[i];
    } else {
        // Mid-transition the three values are interpolated, and the filter always runs.
        for (int i = 0; i < 3; ++i) hsb[i] = Moving(layer.HsbTarget[i], layer.HsbStart[i], layer.HsbRemaining, layer.HsbTotal);
    }
    if (filter) {
        // Moving works in 64 bits, so each value is clamped to int32 before it reaches the filter
        // call.
        const auto cut = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        kit::GraphFilter(screen, kit::kGraphFilterHsb, mode, WrapHue(cut(hsb[0]), mode), cut(hsb[1]), cut(hsb[2]));
    }

    if (layer.BlurRemaining == layer.BlurTotal) {
        // A settled blur of target 0 draws nothing. Otherwise the strength is the target in
        // hundredths, with the 8 kernel up to target 8 and the 16 kernel above.
        if (layer.BlurRemaining > 0 || layer.BlurTarget == 0) return;
        const int64_t strength = std::clamp<int64_t>(int64_t{layer.BlurTarget} * 100, INT32_MIN, INT32_MAX);
        kit::GraphFilter(screen, kit::kGraphFilterGauss, layer.BlurTarget <= kNarrowBlurTarget ? 8 : 16,
                         static_cast<int>(strength));
        return;
    }
    // While moving, the strength is interpolated in hundredths and capped at 1600. Start 0, target
    // 20, remaining 30 of 60 gives 2000 - 2000 x 30 / 60 = 1000, which is above 800 and so uses
    // the 16 kernel.
    const int64_t strength =
        std::min<int64_t>(Moving(int64_t{layer.BlurTarget} * 100, int64_t{layer.BlurStart} * 100,
                                 layer.BlurRemaining, layer.BlurTotal),
                          kMovingBlurCap);
    kit::GraphFilter(screen, kit::kGraphFilterGauss, strength <= kNarrowBlurStrength ? 8 : 16,
                     static_cast<int>(std::max<int64_t>(strength, INT32_MIN)));
}

// Frame-skip level -> share of frames drawn.
float DrawFactorOfLevel(int level) { return level == 0 ? 1.0f : level == 1 ? 0.5f : 0.25f; }

// The sound row as saved: the rows played by file name are written as -3.
int32_t SavedSoundId(int32_t id, int type) {
    // The last ten rows of the type's list are saved as -3. With 30 rows, ids 20 to 29 become -3
    // and id 19 stays 19. The sum is done in 64 bits, so rows - 10 cannot overflow.
    const int32_t rows = SystemDatabase.GetDataCount(type);
    return int64_t{id} >= int64_t{rows} - kPlayedByNameRows ? kPlayedByName : id;
}

}  // namespace

// Member initialisers run first, so ResetDisplayDefaults starts from the declared values. The same
// two fills run again inside it, so a reset alone also re-enables every button and key.
SystemState::SystemState() {
    ButtonEnable.fill(1);
    KeyEnable.fill(1);
    ResetDisplayDefaults();
}

void SystemState::ResetDisplayDefaults() {
    // The scale is at least 1, so the division never fails. A width of 800 or more gets font 28
    // and ruby 10; 640 or more gets 22 and 10; anything narrower gets 12 and 5.
    const int scale = std::max(1, ScreenScale);
    const int w = ScreenWidth / scale;
    const int t = TileSize;
    BaseFontSize = w >= 800 ? 28 : w >= 640 ? 22 : 12;
    RubyFontSize = w >= 640 ? 10 : 5;
    FrameCount = 0;
    SystemValue49 = 0;
    BgmMasterVolume = BgsMasterVolume = SeMasterVolume = 100;
    // Cursor positions are multiples of the tile size, with the fractions truncated. TileSize 16
    // gives pause (160, 68) and keyboard string (75, 200).
    PauseCursorX = ClampToI16(int64_t{t} * 10);
    PauseCursorY = ClampToI16(static_cast<int64_t>(t * 4.3));
    KeyboardStringX = ClampToI16(static_cast<int64_t>(t * 4.7));
    KeyboardStringY = ClampToI16(static_cast<int64_t>(t * 12.5));
    // FrameSkip is clamped to 0..2, which maps to drawing every frame, half or a quarter.
    FrameSkipLevel = std::clamp(FrameSkip, 0, 2);
    DrawRateFactor = DrawFactorOfLevel(FrameSkipLevel);
    SystemValue123 = 0;
    FontThickness = 5;
    SystemValue122 = 0;
    EventDiagonalSpeedX = EventDiagonalSpeedY = 100;
    // Type -1 clears both layers and EffectsOn but leaves EffectScreen as it is.
    StartScreenEffect(-1, 0, 0, 0, 0);
    HsbMode = {0, 0};
    ChoiceMarginX = ChoiceMarginY =
        CurrentGameInfo.GameDataVersion() < kChoiceMarginVersion ? kOldChoiceMargin : kChoiceMargin / scale;
    LanguageOverride = -1;
    TitleBarText.clear();
    // Five empty font names and flags, one per font slot.
    FontNames.assign(5, std::string());
    FontSlotFlags.assign(5, 0);
    ButtonEnable.fill(1);
    KeyEnable.fill(1);
    Reserved11 = Reserved12 = 1;
    SystemValue146 = 1;
}

void StartScreenTone(int r, int g, int b, int ticks) {
    SystemState& s = CurrentSystemState;
    // Counted in 16 bits: a longer transition is cut to the longest that fits.
    s.ToneRemaining = s.ToneTotal = ClampToI16(std::max<int64_t>(int64_t{ticks} + 1, -1));
    // Starting from ToneCurrent lets a new transition continue from where the old one stood.
    s.ToneStart = s.ToneCurrent;
    // Targets are clamped only to the 16-bit range here.
    s.ToneTarget = {ClampToI16(r), ClampToI16(g), ClampToI16(b)};
}

void SystemState::UpdateScreenEffects() {
    // Runs only while a transition is counted. The pass at remaining 0 writes the target exactly,
    // and the next one sets -1 so later frames skip this work.
    if (ToneRemaining >= 0) {
        for (int c = 0; c < 3; ++c) {
            ToneCurrent[c] = ClampToI16(Moving(ToneTarget[c], ToneStart[c], ToneRemaining, ToneTotal));
        }
        // The step is floored at 0, so a TicksPerFrame larger than what is left still lands on the
        // target frame.
        ToneRemaining = ToneRemaining == 0 ? int16_t{-1} : ClampToI16(std::max(0, ToneRemaining - TicksPerFrame));
    }
    // The flash counts by ticks and may go below 0; DrawFlash draws only above 0.
    if (FlashRemaining > 0) FlashRemaining = ClampToI16(int64_t{FlashRemaining} - TicksPerFrame);
    // Effect transitions count whole frames, whatever TicksPerFrame is, and only while effects are
    // on.
    if (EffectsOn == 1) {
        for (EffectLayer& layer : EffectLayers) {
            for (int32_t* left : {&layer.HsbRemaining, &layer.BlurRemaining}) *left = std::max(0, *left - 1);
        }
    }
    // Clearing these marks lets CaptureScreen take each capture again in the next frame.
    ScreenShotTakenThisFrame = 0;
    MapShotTakenThisFrame = 0;
}

void SystemState::DrawScreenTone(bool after, bool reset, std::array<int32_t, 3>* out) const {
    if (reset) {
        kit::SetDrawBright(255, 255, 255);
        return;
    }
    const auto& tone = ToneCurrent;
    if (!after) {
        // The positive part is drawn afterwards as a box, so when all channels are positive the
        // brightness set by the last call stays. *out is not written then.
        if (tone[0] > 0 && tone[1] > 0 && tone[2] > 0) return;
        std::array<int32_t, 3> bright{};
        // A tone of -100 gives brightness 155. Positive channels keep 255 here.
        for (int c = 0; c < 3; ++c) bright[c] = tone[c] <= 0 ? 255 + tone[c] : 255;
        kit::SetDrawBright(bright[0], bright[1], bright[2]);
        if (out != nullptr) *out = bright;
        return;
    }
    // Add blending over the screen. BoxColor drops negative channels to 0, so only the brightening
    // part is added.
    kit::SetDrawBlendMode(kit::kBlendModeAdd, 255);
    kit::SetDrawBright(255, 255, 255);
    if (tone[0] > 0 || tone[1] > 0 || tone[2] > 0) {
        kit::DrawBox(0, 0, ScreenWidth, ScreenHeight, BoxColor(tone[0], tone[1], tone[2]), 1);
    }
}

void SystemState::DrawFlash() const {
    if (FlashRemaining <= 0) return;
    kit::SetDrawBlendMode(kit::kBlendModeAlpha,
                          static_cast<int>(int64_t{FlashRemaining} * 255 / std::max<int64_t>(FlashTotal, 1)));
    kit::SetDrawBright(255, 255, 255);
    kit::DrawBox(0, 0, ScreenWidth, ScreenHeight, BoxColor(FlashColor[0], FlashColor[1], FlashColor[2]), 1);
    kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 0);
}

// Types 1 and 2 use layer 0, and 6 and 7 use layer 1; 1 and 6 shift the hue, while 2 and 7 set it.
// The HSB part and the blur part of a layer are retargeted separately.
void SystemState::StartScreenEffect(int type, int a, int b, int c, int frames) {
    if (type == -1) {
        EffectsOn = 0;
        EffectLayers = {};
        return;
    }
    const auto currentHsb = [](const EffectLayer& l) {
        std::array<int32_t, 3> now{};
        for (int i = 0; i < 3; ++i) now[i] = static_cast<int32_t>(Moving(l.HsbTarget[i], l.HsbStart[i], l.HsbRemaining, l.HsbTotal));
        return now;
    };
    switch (type) {
        case 1: case 2: case 6: case 7: {
            const int n = type <= 2 ? 0 : 1;
            EffectLayer& layer = EffectLayers[n];
            // The new start is the value shown at this moment, so retargeting mid-transition has
            // no jump.
            layer.HsbStart = currentHsb(layer);
            HsbMode[n] = (type == 1 || type == 6) ? 0 : 1;
            layer.HsbTarget = {a, b, c};
            layer.HsbRemaining = layer.HsbTotal = frames;
            break;
        }
        case 3: case 8: {
            EffectLayer& layer = EffectLayers[type == 3 ? 0 : 1];
            // The same applies to the blur; a finished or fresh layer gives its target, or its
            // start when the total is 0 and remaining is nonzero.
            layer.BlurStart = static_cast<int32_t>(Moving(layer.BlurTarget, layer.BlurStart, layer.BlurRemaining, layer.BlurTotal));
            layer.BlurTarget = a;
            layer.BlurRemaining = layer.BlurTotal = frames;
            break;
        }
        // Unknown types still fall through to make the effect screen and switch effects on.
        default:
            break;
    }
    CreateEffectScreen();
    EffectsOn = 1;
}

void SystemState::CreateEffectScreen() {
    // Made once and reused by every later start; ReleaseCaptures deletes it.
    if (EffectScreen == -1) EffectScreen = kit::MakeScreen(ScreenWidth, ScreenHeight, 0);
}

void SystemState::ApplyScreenEffects(int kind) {
    if (kind == 0) {
        // Kind 0 has to come before the frame is drawn. While effects are on, nothing reaches the
        // back screen until kind 2 copies the effect screen across.
        kit::SetDrawScreen(EffectsOn != 0 ? EffectScreen : kit::kScreenBack);
        return;
    }
    if (EffectsOn != 1 || (kind != 1 && kind != 2)) return;
    const int n = kind - 1;
    // Filters the effect screen in place. Kind 1 runs after the map, so layer 0 touches only what
    // has been drawn so far.
    ApplyLayer(EffectScreen, HsbMode[n], EffectLayers[n]);
    if (kind == 2) {
        kit::SetDrawScreen(kit::kScreenBack);
        kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 0);
        // No blending, so the effect screen replaces the back screen's content.
        kit::DrawGraph(0, 0, EffectScreen, 0);
    }
}

bool SystemState::CaptureScreen(int kind) {
    if (kind == 99) {
        // Graph handles are remade only for soft images that exist. The old handle values are
        // overwritten without deletion, and the call always returns false.
        for (auto [graph, soft] : {std::pair{&MapShotGraph, MapShotSoftImage}, std::pair{&ScreenShotGraph, ScreenShotSoftImage}}) {
            if (soft != -1) *graph = kit::CreateGraphFromSoftImage(soft);
        }
        return false;
    }
    if (kind != 1 && kind != 2) return false;
    int32_t& graph = kind == 1 ? MapShotGraph : ScreenShotGraph;
    int32_t& soft = kind == 1 ? MapShotSoftImage : ScreenShotSoftImage;
    int32_t& request = kind == 1 ? MapShotRequest : ScreenShotRequest;
    int32_t& taken = kind == 1 ? MapShotTakenThisFrame : ScreenShotTakenThisFrame;
    // The first call takes a capture unconditionally, because the graph is still -1. Later calls
    // need a request of 1 and no capture yet this frame. A second call in the same frame sees
    // taken 1 and returns false.
    if (!(graph == -1 || (request == 1 && taken == 0))) return false;
    // The soft image is made once and reused, and it keeps the pixels that kind 99 rebuilds from.
    // The graph is deleted and recreated at each capture.
    if (soft == -1) soft = kit::MakeSoftImage(ScreenWidth, ScreenHeight);
    kit::GetDrawScreenSoftImage(0, 0, ScreenWidth, ScreenHeight, soft);
    if (graph != -1) kit::DeleteGraph(graph);
    graph = kit::CreateGraphFromSoftImage(soft);
    request = 0;
    taken = 1;
    return true;
}

void SystemState::ReleaseCaptures() {
    // Every handle is set back to -1, so a second call deletes nothing more. EffectScreen is
    // released here too.
    for (int32_t* soft : {&MapShotSoftImage, &ScreenShotSoftImage}) {
        if (*soft != -1) kit::DeleteSoftImage(*soft);
        *soft = -1;
    }
    for (int32_t* graph : {&MapShotGraph, &ScreenShotGraph, &EffectScreen}) {
        if (*graph != -1) kit::DeleteGraph(*graph);
        *graph = -1;
    }
}

// ---- The save section ------------------------------------------------------------------

namespace {

// Body versions from which the later groups of the section are present.
constexpr int16_t kVersionExtraBeforeReserved4 = 96;  // this version and older
// ReadSave reads each group only when SaveBodyVersion is at least its constant, in rising order.
// WriteSave always writes every group.
constexpr int16_t kVersionTextShadow = 98;
constexpr int16_t kVersionTransition = 100;
constexpr int16_t kVersionKeyConfig = 101;
constexpr int16_t kVersionPartySeparation = 102;
constexpr int16_t kVersionMessageAdd = 103;
constexpr int16_t kVersionFrameCount = 104;
constexpr int16_t kVersionMasterVolumes = 106;
constexpr int16_t kVersionSoundFiles = 108;
constexpr int16_t kVersionGraphics = 109;
constexpr int16_t kVersionReserved10 = 110;
constexpr int16_t kVersionReservedTexts = 119;
constexpr int16_t kVersionValue49 = 121;
constexpr int16_t kVersionValue42 = 122;
constexpr int16_t kVersionValue50 = 124;
constexpr int16_t kVersionCurrentMarkers = 125;
constexpr int16_t kVersionRubySize = 126;
constexpr int16_t kVersionValue121 = 128;
constexpr int16_t kVersionThickness = 129;
constexpr int16_t kVersionValue122 = 130;
constexpr int16_t kVersionValue127 = 131;
constexpr int16_t kVersionDiagonal = 132;
constexpr int16_t kVersionPov = 134;
constexpr int16_t kVersionStick = 136;
constexpr int16_t kVersionEffects = 137;
constexpr int16_t kVersionTitleAndFonts = 138;
constexpr int16_t kVersionInputEnable = 141;
constexpr int16_t kVersionValue146 = 142;

using Buf = SaveBuffer;

void WriteI32s(std::initializer_list<int32_t> values) {
    for (int32_t v : values) Buf::WriteI32(v);
}
void WriteI16s(std::initializer_list<int16_t> values) {
    for (int16_t v : values) Buf::WriteI16(v);
}

// Stops at the first failed read, so the fields after it keep their previous values.
bool ReadI32s(std::initializer_list<int32_t*> fields) {
    for (int32_t* f : fields) {
        if (!Buf::ReadI32(*f)) return false;
    }
    return true;
}
bool ReadI16s(std::initializer_list<int16_t*> fields) {
    for (int16_t* f : fields) {
        if (!Buf::ReadI16(*f)) return false;
    }
    return true;
}

// A count of a list whose elements take at least minBytes each: refused (SaveReadError set)
// when negative or when the bytes left cannot hold it, before anything is sized by it.
bool ReadListCount(int32_t& count, int64_t minBytes) {
    if (!Buf::ReadI32(count)) return false;
    // The count is checked against the bytes left, in 64 bits so the product cannot overflow.
    // Example: count 1000 with 4 bytes each needs 4000 bytes; with 100 bytes left it fails.
    if (count < 0 || int64_t{count} * minBytes > int64_t{Buf::size} - Buf::position) {
        SaveReadError = 1;
        return false;
    }
    return true;
}

void WriteTextList(const std::vector<std::string>& list) {
    // The count comes first, then each text with a 32-bit length, which is the layout ReadTextList
    // expects.
    Buf::WriteI32(static_cast<int32_t>(list.size()));
    for (const std::string& text : list) Buf::WriteString32(text);
}
// Enlarges `list` to the stored count (never shortens it) and fills it from the start.
bool ReadTextList(std::vector<std::string>& list) {
    int32_t count = 0;
    if (!ReadListCount(count, 4)) return false;
    // Example: FontNames holds 5 and the stored count is 3, so entries 3 and 4 keep their earlier
    // text.
    if (list.size() < static_cast<size_t>(count)) list.resize(count);
    for (int32_t i = 0; i < count; ++i) {
        if (!Buf::ReadString32(list[i])) return false;
    }
    return true;
}
bool ReadIntList(std::vector<int32_t>& list) {
    int32_t count = 0;
    if (!ReadListCount(count, 4)) return false;
    // Same rule as ReadTextList. AllyShadowNumbers starts with five entries, so a shorter stored
    // list leaves the later ones as they were.
    if (list.size() < static_cast<size_t>(count)) list.resize(count);
    for (int32_t i = 0; i < count; ++i) {
        if (!Buf::ReadI32(list[i])) return false;
    }
    return true;
}

// Short texts that older bodies hold with the old two-byte text markers.
bool ReadMarkedTexts(std::initializer_list<std::string*> texts) {
    for (std::string* text : texts) {
        if (!Buf::ReadString16(*text)) return false;
        // The upgrade runs on each text after it is read, only for bodies older than
        // kVersionCurrentMarkers.
        if (SaveBodyVersion < kVersionCurrentMarkers) *text = UpgradeTextMarkers(*text);
    }
    return true;
}

}  // namespace

void SystemState::WriteSave() {
    Buf::WriteU8(Reserved1);
    Buf::WriteU8(Reserved2);
    // DrawRateFactor is written as its float's bits. The sound ids go through SavedSoundId, but
    // ReadSave reads them back as stored.
    WriteI32s({PlayTimeSeconds, Reserved3, SavedSoundId(CurrentBgmId, 1), SavedSoundId(CurrentBgsId, 2),
               std::bit_cast<int32_t>(DrawRateFactor), FrameSkipLevel});
    WriteI32s({FaceNumber, MessageWindowX, MessageWindowY, ChoiceWindowX, ChoiceWindowY, ChoiceConfirmSe,
               ChoiceCursorSe, ChoiceCancelSe, ChoiceInitialPosition});
    WriteI16s({ToneCurrent[0], ToneCurrent[1], ToneCurrent[2], ToneTarget[0], ToneTarget[1], ToneTarget[2],
               ToneStart[0], ToneStart[1], ToneStart[2], ToneRemaining, ToneTotal});
    WriteI16s({FlashColor[0], FlashColor[1], FlashColor[2], FlashRemaining, FlashTotal});
    WriteI32s({BaseFontSize, BackgroundNumber, BackgroundSpeedX, BackgroundSpeedY, FogNumber, FogSpeedX, FogSpeedY,
               FogBlendMode, FogOpacity});
    Buf::WriteU8(MoveDuringEvents);
    Buf::WriteI16(HeroShadowNumber);
    WriteI32s({KeyRepeatFirstWait, KeyRepeatNextWait});
    WriteI16s({PauseCursorX, PauseCursorY, KeyboardStringX, KeyboardStringY});
    WriteI32s({TextSpeed, PictureTextSpeed, TextWait});
    Buf::WriteU8(ShowChoiceWindow);
    WriteI32s({Reserved4, TextShadow, WindowMouseInput, SavedTransitionNumber, SavedTransitionFrames});
    Buf::WriteU8(SavedTransitionOption);
    WriteTextList(ReservedTexts);
    // Written inline in the same count-then-values layout that ReadIntList reads.
    Buf::WriteI32(static_cast<int32_t>(AllyShadowNumbers.size()));
    for (int32_t v : AllyShadowNumbers) Buf::WriteI32(v);
    WriteI32s({ChoiceCursorDrawMode, Reserved8, Reserved9, SystemValue59, SystemValue60, KeyboardConfirmKey,
               PadConfirmButton, KeyboardCancelKey, PadCancelButton, KeyboardSubKey, PadSubButton});
    Buf::WriteI16(PartySeparation);
    Buf::WriteString16(MessageAddStart);
    Buf::WriteString16(MessageAddEnd);
    WriteI32s({FrameCount, BgmMasterVolume, BgsMasterVolume, SeMasterVolume});
    Buf::WriteString16(CurrentBgmFile);
    WriteI32s({CurrentBgmParams[0], CurrentBgmParams[1], CurrentBgmParams[2]});
    Buf::WriteString16(CurrentBgsFile);
    WriteI32s({CurrentBgsParams[0], CurrentBgsParams[1], CurrentBgsParams[2]});
    Buf::WriteString16(BackgroundGraphic);
    Buf::WriteString16(FogGraphic);
    Buf::WriteU8(MouseCursorVisible);
    Buf::WriteU8(Reserved10);
    Buf::WriteString16(ReservedText1);
    Buf::WriteString16(ReservedText3);
    Buf::WriteString16(ReservedText2);
    WriteI32s({SystemValue49, SystemValue42, SystemValue50, RubyFontSize, SystemValue121, SystemValue123,
               FontThickness, SystemValue122, SystemValue127, EventDiagonalSpeedX, EventDiagonalSpeedY,
               HeroCenterOffsetX, HeroCenterOffsetY});
    Buf::WriteU8(PovDirectionInput);
    Buf::WriteU8(StickDirectionInput);
    WriteI32s({SystemValue139, EffectsOn, HsbMode[0], HsbMode[1]});
    // The targets and remaining counts of both layers come first, then the starts and totals;
    // ReadSave reads them with the same two loops.
    for (const EffectLayer& l : EffectLayers) {
        WriteI32s({l.HsbTarget[0], l.HsbTarget[1], l.HsbTarget[2], l.BlurTarget, l.HsbRemaining, l.BlurRemaining});
    }
    for (const EffectLayer& l : EffectLayers) {
        WriteI32s({l.HsbStart[0], l.HsbStart[1], l.HsbStart[2], l.BlurStart, l.HsbTotal, l.BlurTotal});
    }
    WriteI32s({CommandFlag, ChoiceMarginX, ChoiceMarginY, LanguageOverride});
    Buf::WriteString32(TitleBarText);
    WriteTextList(FontNames);
    // Fixed-length arrays with no count, so both sides rely on the sizes 14 and 256.
    Buf::WriteBytes(ButtonEnable);
    Buf::WriteBytes(KeyEnable);
    Buf::WriteU8(Reserved11);
    Buf::WriteU8(Reserved12);
    Buf::WriteI32(SystemValue146);
}

bool SystemState::ReadSave(bool intoRunningGame) {
    const int16_t v = SaveBodyVersion;
    // The saved draw factor and frame-skip level are read into this throwaway, so loading leaves
    // the running frame-skip setting as it was.
    int32_t skipped = 0;
    if (!(Buf::ReadU8(Reserved1) && Buf::ReadU8(Reserved2) &&
          ReadI32s({&PlayTimeSeconds, &Reserved3, &CurrentBgmId, &CurrentBgsId, &skipped, &skipped}))) {
        return false;
    }
    // Both 16-bit groups are read in a single call; their 16 fields match the two WriteI16s calls
    // in order.
    if (!(ReadI32s({&FaceNumber, &MessageWindowX, &MessageWindowY, &ChoiceWindowX, &ChoiceWindowY, &ChoiceConfirmSe,
                    &ChoiceCursorSe, &ChoiceCancelSe, &ChoiceInitialPosition}) &&
          ReadI16s({&ToneCurrent[0], &ToneCurrent[1], &ToneCurrent[2], &ToneTarget[0], &ToneTarget[1], &ToneTarget[2],
                    &ToneStart[0], &ToneStart[1], &ToneStart[2], &ToneRemaining, &ToneTotal, &FlashColor[0],
                    &FlashColor[1], &FlashColor[2], &FlashRemaining, &FlashTotal}) &&
          ReadI32s({&BaseFontSize, &BackgroundNumber, &BackgroundSpeedX, &BackgroundSpeedY, &FogNumber, &FogSpeedX,
                    &FogSpeedY, &FogBlendMode, &FogOpacity}) &&
          Buf::ReadU8(MoveDuringEvents) && Buf::ReadI16(HeroShadowNumber) &&
          ReadI32s({&KeyRepeatFirstWait, &KeyRepeatNextWait}) &&
          ReadI16s({&PauseCursorX, &PauseCursorY, &KeyboardStringX, &KeyboardStringY}) &&
          ReadI32s({&TextSpeed, &PictureTextSpeed, &TextWait}) && Buf::ReadU8(ShowChoiceWindow))) {
        return false;
    }
    // Bodies of version 96 or older hold one extra int here, which is discarded.
    if (v <= kVersionExtraBeforeReserved4 && !Buf::ReadI32(skipped)) return false;
    if (!Buf::ReadI32(Reserved4)) return false;
    if (v >= kVersionTextShadow && !ReadI32s({&TextShadow, &WindowMouseInput})) return false;
    // A list count that does not fit the bytes left fails the whole group. The fields read before
    // the failure keep their new values.
    if (v >= kVersionTransition &&
        !(ReadI32s({&SavedTransitionNumber, &SavedTransitionFrames}) && Buf::ReadU8(SavedTransitionOption) &&
          ReadTextList(ReservedTexts) && ReadIntList(AllyShadowNumbers) &&
          ReadI32s({&ChoiceCursorDrawMode, &Reserved8, &Reserved9, &SystemValue59, &SystemValue60}))) {
        return false;
    }
    if (v >= kVersionKeyConfig && !ReadI32s({&KeyboardConfirmKey, &PadConfirmButton, &KeyboardCancelKey,
                                             &PadCancelButton, &KeyboardSubKey, &PadSubButton})) {
        return false;
    }
    if (v >= kVersionPartySeparation && !Buf::ReadI16(PartySeparation)) return false;
    if (v >= kVersionMessageAdd && !(Buf::ReadString16(MessageAddStart) && Buf::ReadString16(MessageAddEnd))) return false;
    if (v >= kVersionFrameCount && !Buf::ReadI32(FrameCount)) return false;
    if (v >= kVersionMasterVolumes && !ReadI32s({&BgmMasterVolume, &BgsMasterVolume, &SeMasterVolume})) return false;
    if (v >= kVersionSoundFiles &&
        !(Buf::ReadString16(CurrentBgmFile) && ReadI32s({&CurrentBgmParams[0], &CurrentBgmParams[1], &CurrentBgmParams[2]}) &&
          Buf::ReadString16(CurrentBgsFile) && ReadI32s({&CurrentBgsParams[0], &CurrentBgsParams[1], &CurrentBgsParams[2]}))) {
        return false;
    }
    if (v >= kVersionGraphics) {
        if (!(ReadMarkedTexts({&BackgroundGraphic, &FogGraphic}) && Buf::ReadU8(MouseCursorVisible))) return false;
        // Only the running game's cursor follows the value; a snapshot read changes nothing on
        // screen.
        if (intoRunningGame) kit::SetMouseDispFlag(MouseCursorVisible);
    }
    if (v >= kVersionReserved10 && !Buf::ReadU8(Reserved10)) return false;
    if (v >= kVersionReservedTexts && !ReadMarkedTexts({&ReservedText1, &ReservedText3, &ReservedText2})) return false;
    // Ordered by version, as WriteSave writes them; version 129 brings two fields at once.
    const struct {
        int16_t from;
        std::initializer_list<int32_t*> fields;
    } kIntGroups[] = {
        {kVersionValue49, {&SystemValue49}},
        {kVersionValue42, {&SystemValue42}},
        {kVersionValue50, {&SystemValue50}},
        {kVersionRubySize, {&RubyFontSize}},
        {kVersionValue121, {&SystemValue121}},
        {kVersionThickness, {&SystemValue123, &FontThickness}},
        {kVersionValue122, {&SystemValue122}},
        {kVersionValue127, {&SystemValue127}},
        {kVersionDiagonal, {&EventDiagonalSpeedX, &EventDiagonalSpeedY, &HeroCenterOffsetX, &HeroCenterOffsetY}},
    };
    for (const auto& group : kIntGroups) {
        if (v >= group.from && !ReadI32s(group.fields)) return false;
    }
    if (v >= kVersionPov && !Buf::ReadU8(PovDirectionInput)) return false;
    if (v >= kVersionStick && !Buf::ReadU8(StickDirectionInput)) return false;
    if (v >= kVersionEffects) {
        if (!ReadI32s({&SystemValue139, &EffectsOn, &HsbMode[0], &HsbMode[1]})) return false;
        for (EffectLayer& l : EffectLayers) {
            if (!ReadI32s({&l.HsbTarget[0], &l.HsbTarget[1], &l.HsbTarget[2], &l.BlurTarget, &l.HsbRemaining,
                           &l.BlurRemaining})) {
                return false;
            }
        }
        for (EffectLayer& l : EffectLayers) {
            if (!ReadI32s({&l.HsbStart[0], &l.HsbStart[1], &l.HsbStart[2], &l.BlurStart, &l.HsbTotal, &l.BlurTotal})) {
                return false;
            }
        }
        // Only the live record gets an effect screen. A snapshot keeps whatever handle value it
        // already had.
        if (intoRunningGame && EffectsOn != 0 && EffectScreen == -1) CreateEffectScreen();
    }
    if (v >= kVersionTitleAndFonts) {
        if (!ReadI32s({&CommandFlag, &ChoiceMarginX, &ChoiceMarginY, &LanguageOverride})) return false;
        // An override such as 5 is clamped to language 1; -1 leaves the interface language alone.
        if (intoRunningGame && LanguageOverride != -1) UiLanguage = std::clamp(LanguageOverride, 0, 1);
        if (!(Buf::ReadString32(TitleBarText) && ReadTextList(FontNames))) return false;
    }
    if (v >= kVersionInputEnable &&
        !(Buf::ReadBytes(ButtonEnable) && Buf::ReadBytes(KeyEnable) && Buf::ReadU8(Reserved11) && Buf::ReadU8(Reserved12))) {
        return false;
    }
    if (v >= kVersionValue146 && !Buf::ReadI32(SystemValue146)) return false;
    return true;
}

// The GCC init_priority attribute fixes when this object is built relative to other prioritised
// statics, which matters because the constructor reads the screen globals and CurrentGameInfo.
[[gnu::init_priority(kConstructSystemState)]] SystemState CurrentSystemState;
