/*
 * Builds a map character's record from the Game.dat settings bytes, sets its graphic and overlay
 * chips, tells whether it is still moving, and saves and loads it. The constructor sets the
 * direction and pattern defaults and then calls ApplyGameSettings, which derives the raised half,
 * the step unit and the animation base. SetGraphic sorts a file name into a graphic kind and
 * requests a chip reload, and SetOverlayChip keeps the overlay list free of trailing empty names.
 * WriteSave and ReadSave go through the fields in the same order, and ReadSave skips fields that
 * are newer than SaveBodyVersion, so the two must be changed together. Loading sets the graphic
 * and overlay names through those setters, so their erased-character rule and reload request also
 * apply to a loaded record.
 */
#include "map/game_character.h"

#include <algorithm>

#include "common/globals.h"
#include "gamedata/game_info.h"
#include "gamedata/save_buffer.h"
#include "state/run_state.h"

namespace {

// Game.dat settings bytes read by the character record.
constexpr int kEightDirectionChipByte = 1;
// The value of this byte is a count of animation patterns: 5 moves the starting pattern, and 3 or
// 5 set the animation base and the stop pattern.
constexpr int kPatternCountByte = 7;
constexpr int kWholeTileStepByte = 8;
constexpr int kRaisedHalfByte = 9;

// Body versions from which the character record holds a field.
constexpr int16_t kAnimationFlagsVersion = 112;
constexpr int16_t kPulseVersion = 115;
constexpr int16_t kStepUnitVersion = 120;
constexpr int16_t kOpacityOffsetVersion = 133;
constexpr int16_t kOverlayVersion = 138;
constexpr int16_t kAlwaysAnimateVersion = 139;
constexpr int16_t kStopPatternVersion = 140;

// This is a substring match anywhere in the name, and only the all-lower and all-upper spellings
// of each suffix are tested.
bool Contains(const std::string& text, const char* mark) { return text.find(mark) != std::string::npos; }

int64_t BytesLeft() { return static_cast<int64_t>(SaveBuffer::size) - SaveBuffer::position; }

// A stored count that the bytes left could not hold, even at `minBytes` per entry, is damage:
// it fails before anything is sized from it.
bool CountFits(int64_t count, int64_t minBytes) {
    // The check divides the bytes left rather than multiplying the count, so a huge count cannot
    // overflow. For example, with 10 bytes left and 4 bytes per entry, at most 2 entries fit, so a
    // count of 3 sets SaveReadError and fails.
    if (count < 0 || count > BytesLeft() / minBytes) {
        SaveReadError = 1;
        return false;
    }
    return true;
}

// The smallest stored overlay name: its two-byte prefix alone (a prefix of 0 holds no bytes).
constexpr int64_t kMinStoredNameBytes = 2;

}  // namespace

MoveRoute Game_Character::DefaultRoute() {
    MoveRoute route;
    route.settings = {0, 3, 3, 3, 3, 2};
    return route;
}

Game_Character::Game_Character() {
    // A value of 8 in the chip byte turns on eight directions, and five patterns start the pattern
    // at 2.
    eightDirections = CurrentGameInfo.SettingByte(kEightDirectionChipByte) == 8 ? 1 : 0;
    if (CurrentGameInfo.SettingByte(kPatternCountByte) == 5) pattern = 2;
    // No graphic. Not through SetGraphic: its reload request lives in the run state, which the
    // global hero may be constructed before.
    graphicName.clear();
    graphicKind = 0;
    // One zero entry is always present, so the shadow number in slot 0 can be read without a size
    // check.
    extraSettings.assign(1, 0);
    ApplyGameSettings();
}

void Game_Character::ApplyGameSettings() {
    // With whole-tile steps the unit is 2, so each step moves two half-cell coordinates. Pattern
    // counts other than 3 or 5 leave animBase and stopPattern unchanged.
    raisedHalf = CurrentGameInfo.SettingByte(kRaisedHalfByte) == 1 ? 1 : 0;
    stepUnit = CurrentGameInfo.SettingByte(kWholeTileStepByte) == 1 ? 2 : 1;
    const int patterns = CurrentGameInfo.SettingByte(kPatternCountByte);
    if (patterns == 3) animBase = stopPattern = 1;
    if (patterns == 5) animBase = stopPattern = 2;
}

// A character counts as busy while it is moving, for two frames after it stops, and while
// busyGrace is still positive.
bool Game_Character::IsBusy() const { return moving != 0 || wasMoving != 0 || movedTwoFramesAgo != 0 || busyGrace > 0; }

void Game_Character::SetGraphic(const std::string& file) {
    // An erased character that is neither the hero nor a follower ignores the change and requests
    // no reload.
    if (erased != 0 && isHero == 0 && isFollower == 0) return;
    graphicName = file;
    graphicKind = 0;
    // Each later test overrides the earlier ones, so a name that matches several suffixes takes
    // the last kind, and "$.png" wins over everything.
    if (Contains(file, "T.png") || Contains(file, "T.PNG")) graphicKind = 1;
    if (Contains(file, "TX.png") || Contains(file, "TX.PNG")) graphicKind = 2;
    if (Contains(file, "$.png") || Contains(file, "$.PNG")) graphicKind = -1;
    CurrentRun.ChipReloadRequest = 1;
}

void Game_Character::SetOverlayChip(int32_t slot, const std::string& file) {
    if (erased != 0 && isHero == 0 && isFollower == 0) return;
    // Slots outside 1..kMaxOverlays are clamped to the nearest end. After the write, trailing
    // empty names are dropped, so setting slot 2 of [a, b] to empty leaves [a].
    slot = std::clamp(slot, 1, kMaxOverlays);
    if (overlayNames.size() < static_cast<size_t>(slot)) overlayNames.resize(static_cast<size_t>(slot));
    overlayNames[static_cast<size_t>(slot - 1)] = file;
    overlaysChanged = 1;
    while (!overlayNames.empty() && overlayNames.back().empty()) overlayNames.pop_back();
}

// The write order and field widths must match ReadSave exactly, including the version-gated tail.
// The function always returns true.
bool Game_Character::WriteSave() const {
    SaveBuffer::WriteI32(id);
    SaveBuffer::WriteI32(x);
    SaveBuffer::WriteI32(y);
    SaveBuffer::WriteI32(altitude);
    SaveBuffer::WriteU8(erased);
    SaveBuffer::WriteI32(tileGraphic);
    SaveBuffer::WriteString16(graphicName);
    for (const int16_t v : {opacity, blend, direction, pattern}) SaveBuffer::WriteI16(v);
    SaveBuffer::WriteU8(forcedRoute);
    SaveBuffer::WriteU8(passThrough);
    route.WriteSave();
    savedRoute.WriteSave();
    for (const int16_t v : {movementType, moveSpeed, frequency, animSpeed, routeIndex, savedRouteIndex}) {
        SaveBuffer::WriteI16(v);
    }
    SaveBuffer::WriteU8(directionFix);
    SaveBuffer::WriteU8(onTop);
    SaveBuffer::WriteU8(turnedToHero);
    SaveBuffer::WriteI32(static_cast<int32_t>(savedInts.size()));
    for (const int32_t v : savedInts) SaveBuffer::WriteI32(v);
    SaveBuffer::WriteU8(walkAnimation);
    SaveBuffer::WriteU8(stepAnimation);
    for (const int32_t v : {pulseColour, pulsePeriod, pulsePhase, pulseMode}) SaveBuffer::WriteI32(v);
    SaveBuffer::WriteI32(stepUnit);
    for (const int32_t v : {opacityOffsetTarget, opacityOffsetLength, opacityOffsetLeft}) SaveBuffer::WriteI32(v);
    // At most five names by the record's invariant; the count is 16 bits whatever a caller did.
    const size_t overlays = std::min<size_t>(overlayNames.size(), INT16_MAX);
    SaveBuffer::WriteI16(static_cast<int16_t>(overlays));
    for (size_t i = 0; i < overlays; ++i) SaveBuffer::WriteString16(overlayNames[i]);
    SaveBuffer::WriteI32(fixedCell);
    SaveBuffer::WriteU8(masked);
    SaveBuffer::WriteI32(subX);
    SaveBuffer::WriteI32(subY);
    SaveBuffer::WriteI32(alwaysAnimate);
    SaveBuffer::WriteI16(stopPattern);
    SaveBuffer::WriteI16(pageDirection);
    return true;
}

// Each row of the record is read into locals and taken over only when the whole row was there,
// so that a record cut inside a row leaves that row's fields as they were.
bool Game_Character::ReadSave() {
    using SB = SaveBuffer;
    int32_t i0 = 0, i1 = 0, i2 = 0, i3 = 0;
    int16_t s[6] = {};
    uint8_t b0 = 0, b1 = 0, b2 = 0;

    if (!SB::ReadI32(i0)) return false;
    id = i0;
    if (!SB::ReadI32(i0)) return false;
    x = i0;
    // The fine position is rebuilt from the cell coordinate here, and the sub-pixel offset is
    // added later only for bodies that store one.
    fineX = static_cast<int32_t>(int64_t{x} * TileSize * 2);
    if (!SB::ReadI32(i0)) return false;
    y = i0;
    fineY = static_cast<int32_t>(int64_t{y} * TileSize * 2);
    if (!SB::ReadI32(i0)) return false;
    altitude = i0;
    if (!SB::ReadU8(b0)) return false;
    erased = b0;
    if (!SB::ReadI32(i0)) return false;
    tileGraphic = i0;
    std::string name;
    if (!SB::ReadString16(name, SaveText::kConverted)) return false;
    // erased has already been read at this point, so an erased character that is neither hero nor
    // follower keeps its previous graphic name.
    SetGraphic(name);
    if (!SB::ReadI16(s[0]) || !SB::ReadI16(s[1]) || !SB::ReadI16(s[2]) || !SB::ReadI16(s[3])) return false;
    opacity = s[0];
    blend = s[1];
    direction = s[2];
    pattern = s[3];
    if (!SB::ReadU8(b0) || !SB::ReadU8(b1)) return false;
    forcedRoute = b0;
    passThrough = b1;
    if (!route.Read(true) || !savedRoute.Read(true)) return false;
    for (int16_t& v : s) {
        if (!SB::ReadI16(v)) return false;
    }
    movementType = s[0];
    moveSpeed = s[1];
    frequency = s[2];
    animSpeed = s[3];
    routeIndex = s[4];
    savedRouteIndex = s[5];
    if (!SB::ReadU8(b0) || !SB::ReadU8(b1) || !SB::ReadU8(b2)) return false;
    directionFix = b0;
    onTop = b1;
    turnedToHero = b2;
    int32_t count = 0;
    // The count is checked against 4 bytes per entry before the vector is sized, so a damaged
    // count never allocates.
    if (!SB::ReadI32(count) || !CountFits(count, 4)) return false;
    std::vector<int32_t> ints(static_cast<size_t>(count));
    for (int32_t& v : ints) {
        if (!SB::ReadI32(v)) return false;
    }
    savedInts = std::move(ints);

    // A body older than a field's version leaves that field at its current value.
    if (SaveBodyVersion >= kAnimationFlagsVersion) {
        if (!SB::ReadU8(b0) || !SB::ReadU8(b1)) return false;
        walkAnimation = b0;
        stepAnimation = b1;
    }
    if (SaveBodyVersion >= kPulseVersion) {
        if (!SB::ReadI32(i0) || !SB::ReadI32(i1) || !SB::ReadI32(i2) || !SB::ReadI32(i3)) return false;
        pulseColour = i0;
        pulsePeriod = i1;
        pulsePhase = i2;
        pulseMode = i3;
    }
    if (SaveBodyVersion >= kStepUnitVersion) {
        if (!SB::ReadI32(i0)) return false;
        stepUnit = i0;
    }
    if (SaveBodyVersion >= kOpacityOffsetVersion) {
        if (!SB::ReadI32(i0) || !SB::ReadI32(i1) || !SB::ReadI32(i2)) return false;
        opacityOffsetTarget = i0;
        opacityOffsetLength = i1;
        opacityOffsetLeft = i2;
    }
    if (SaveBodyVersion >= kOverlayVersion) {
        int16_t overlays = 0;
        // Each name takes at least its two-byte prefix, so the count is bounded by the bytes left,
        // and a negative 16-bit count fails.
        if (!SB::ReadI16(overlays) || !CountFits(overlays, kMinStoredNameBytes)) return false;
        for (int32_t k = 0; k < overlays; ++k) {
            // Read whole and converted like the graphic name: a name left in the legacy code
            // page could not name a file.
            if (!SB::ReadString16(name, SaveText::kConverted)) return false;
            // Clamping in SetOverlayChip sends every name past kMaxOverlays into the last slot,
            // and empty names at the end are trimmed.
            SetOverlayChip(k + 1, name);
        }
        if (!SB::ReadI32(i0)) return false;
        fixedCell = i0;
        if (!SB::ReadU8(b0)) return false;
        masked = b0;
        if (!SB::ReadI32(i0) || !SB::ReadI32(i1)) return false;
        subX = i0;
        subY = i1;
        // Each sub-pixel unit adds 4 to the fine position on top of the cell-based value.
        fineX = static_cast<int32_t>(fineX + int64_t{4} * subX);
        fineY = static_cast<int32_t>(fineY + int64_t{4} * subY);
    }
    if (SaveBodyVersion >= kAlwaysAnimateVersion) {
        if (!SB::ReadI32(i0)) return false;
        alwaysAnimate = i0;
    }
    if (SaveBodyVersion >= kStopPatternVersion) {
        if (!SB::ReadI16(s[0]) || !SB::ReadI16(s[1])) return false;
        stopPattern = s[0];
        pageDirection = s[1];
    }
    return true;
}
