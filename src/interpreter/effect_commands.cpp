// Shake (280), scroll (281) and effect (290) commands. They only set up state: the map update,
// the character drawing, the pictures, the screen effects and the masks do the frames' work.
#include <algorithm>
#include <cstdint>
#include <string>

#include "catalog/catalog.h"
#include "common/frame_call_log.h"
#include "common/globals.h"
#include "common/paths.h"
#include "common/saturate.h"
#include "display/mask_state.h"
#include "display/text_expand.h"
#include "gamedata/game_info.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/picture_ranges.h"
#include "interpreter/picture_watch.h"
#include "interpreter/script_files.h"
#include "map/game_character.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "state/system_state.h"

namespace {

// Shifts the word right and keeps the masked bits; for example, option 0x123 with shift 4 and mask
// 0xF gives 2.
int32_t Bits(int32_t word, int shift, int32_t mask) { return (word >> shift) & mask; }

// The low four bits of the effect command's option word choose which of these four targets the
// command acts on.
enum EffectTarget : int32_t { kPictures = 0, kCharacter = 1, kScreen = 2, kMasks = 3 };

// A colour of three channels -100 .. 100 packed as the character's colour word.
int32_t PackColour(int32_t r, int32_t g, int32_t b) {
    // Each channel is clamped to -100 .. 100 and then moved up by 100, so it always lies in 0 ..
    // 200, below 256.
    const auto channel = [](int32_t v) { return std::clamp(v, -100, 100) + 100; };
    // Because no channel reaches 256, the three do not overlap. For example, r 50, g -150, b 0
    // gives 150*65536 + 0*256 + 100 = 9830500.
    return channel(r) * 65536 + channel(g) * 256 + channel(b);
}

// A flag field: stored values above 1 count as 1, below 0 as 0.
uint8_t Flag(int32_t stored) { return static_cast<uint8_t>(std::clamp(stored, 0, 1)); }

}  // namespace

// Bits 8-11 of the option pick the axis. Axis 0 or 1 starts a shake using bits 0-3, bits 4-7 and
// the frame count, axis 2 stops it by zeroing both frame counters, and any other value does
// nothing.
bool EventInterpreter::CmdScreenShake() {
    const int32_t option = Arg(1);
    const int32_t axis = Bits(option, 8, 0xF);
    if (axis == 0 || axis == 1) {
        CurrentMap.StartShake(Bits(option, 0, 0xF), Bits(option, 4, 0xF), axis, GetNumber(Arg(2)));
    } else if (axis == 2) {
        CurrentMap.shakeFramesX = 0;
        CurrentMap.shakeFramesY = 0;
    }
    return true;
}

// Bits 0-3 of the option give the kind, bits 4-7 the speed, and bit 8 the wait flag. For kind 0,
// bit 9 chooses pixels instead of tiles.
bool EventInterpreter::CmdScrollScreen() {
    const int32_t option = Arg(1);
    const int32_t kind = Bits(option, 0, 0xF);
    const int32_t speed = Bits(option, 4, 0xF);
    const uint8_t wait = static_cast<uint8_t>(Bits(option, 8, 1));
    Game_Map& map = CurrentMap;
    switch (kind) {
        case 0: {
            // Quarter pixels: a tile is TileSize x 4, a pixel 4.
            const int64_t unit = Bits(option, 9, 1) != 0 ? std::max(TileSize, 1) : 1;
            // The division comes after the first doubling, so it stays exact. With TileSize 16 and
            // an operand of 3, tiles give 3*16*2/1*2 = 192, while pixels give 3*16*2/16*2 = 12.
            // The 64-bit arithmetic keeps large operands from overflowing before Clamp32.
            const int64_t dx = int64_t{GetNumber(Arg(2))} * TileSize * 2 / unit * 2;
            const int64_t dy = int64_t{GetNumber(Arg(3))} * TileSize * 2 / unit * 2;
            map.StartScroll(Clamp32(dx), Clamp32(dy), speed);
            // Only the two scrolling kinds set waitScroll; the lock and unlock kinds leave it
            // unchanged.
            waitScroll = wait;
            break;
        }
        case 1: {
            // The view size is taken in unscaled pixels, and a scale of zero is treated as 1.
            const int64_t viewWidth = ScreenWidth / std::max(1, ScreenScale);
            const int64_t viewHeight = ScreenHeight / std::max(1, ScreenScale);
            // For example, with hero x 10, TileSize 16, a view width of 640 and no offset, tx =
            // 2*(176-640) = -928. On a map that does not wrap, keepOnMap then raises this to 0.
            int64_t tx = 2 * ((int64_t{Player.x} + 1) * TileSize - viewWidth -
                              2 * int64_t{CurrentSystemState.HeroCenterOffsetX});
            int64_t ty = 2 * ((int64_t{Player.y} + 1) * TileSize - viewHeight -
                              2 * int64_t{CurrentSystemState.HeroCenterOffsetY});
            // The view stays on the map unless the map wraps on that axis.
            const auto keepOnMap = [](int64_t target, int64_t tiles, int64_t screenTiles) {
                // For example, a map 30 tiles wide with TileSize 16 gives upper = 10*16*4 = 640. A
                // map narrower than the screen gives a negative bound, which becomes 0.
                const int64_t upper = (tiles - screenTiles) * TileSize * 4;
                return upper < 0 ? 0 : std::clamp<int64_t>(target, 0, upper);
            };
            if (map.LoopsHorizontally == 0) tx = keepOnMap(tx, map.Width, 20);
            if (map.LoopsVertically == 0) ty = keepOnMap(ty, map.Height, 15);
            // StartScroll receives the distance from the current scroll position, not the target
            // position itself.
            map.StartScroll(Clamp32(tx - map.ScrollX), Clamp32(ty - map.ScrollY), speed);
            waitScroll = wait;
            break;
        }
        case 2:
            CurrentSystemState.ScreenScrollLocked = 1;
            break;
        case 3:
            CurrentSystemState.ScreenScrollLocked = 0;
            break;
        default:
            break;
    }
    return true;
}

// Bits 0-3 of the option pick the target and bits 4-11 the kind. Operands 2 and 5-7 are read
// through GetNumber, apart from the raw cases below.
bool EventInterpreter::CmdEffect() {
    const int32_t option = Arg(1);
    const int32_t target = Bits(option, 0, 0xF);
    const int32_t kind = Bits(option, 4, 0xFF);
    const int32_t frames = GetNumber(Arg(2));
    // Some character kinds take number 5 as it is stored; it is then not read as an operand.
    const bool storedFive = target == kCharacter && (kind == 8 || (kind >= 10 && kind <= 14) || kind == 18);
    const int32_t a5 = storedFive ? 0 : GetNumber(Arg(5));
    const int32_t a6 = GetNumber(Arg(6));
    const int32_t a7 = GetNumber(Arg(7));

    switch (target) {
        case kPictures: {
            const int32_t a = GetNumber(Arg(3));
            const int32_t b = GetNumber(Arg(4));
            // The bounds are put in order, so a reversed pair covers the same range.
            const int32_t first = std::min(a, b);
            const int32_t last = std::max(a, b);
            ApplyPictureRangeOp(first, last, kind, a5, a6, a7, frames);
            // After the range operation runs, each watched picture inside the range is traced.
            for (const int32_t number : WatchedPicturesIn(first, last)) {
                TracePictureWatch(number, TranslateText(u"Effect"));
            }
            break;
        }
        case kCharacter: {
            Game_Character* c = ResolveCharacter(Arg(3));
            // If the character cannot be resolved, the command does nothing and still returns
            // true.
            if (c == nullptr) break;
            const int32_t stored = Arg(5);
            switch (kind) {
                case 0:
                    c->flashColour = PackColour(a5, a6, a7);
                    c->flashLength = c->flashLeft = frames;
                    break;
                case 1:
                    c->shakeAmplitudeX = a5;
                    c->shakeAmplitudeY = a6;
                    c->shakeSwings = a7;
                    // The period is at least 1, and the phase starts at twice the period; for
                    // example, frames 0 gives period 1 and phase 2.
                    c->shakePeriod = std::max(frames, 1);
                    c->shakePhase = Clamp32(int64_t{c->shakePeriod} * 2);
                    break;
                case 2:
                case 3:
                    c->pulseColour = PackColour(a5, a6, a7);
                    c->pulsePeriod = frames;
                    c->pulsePhase = 0;
                    // Kind 3 sets pulse mode 1, and kind 2 sets mode 0.
                    c->pulseMode = kind == 3 ? 1 : 0;
                    break;
                case 4: {
                    // The offset starts from where the running change has got to.
                    const int64_t goal = c->opacityOffsetTarget;
                    // For example, start 0, target 100, length 20 and 5 frames left give now = 100
                    // - 100*5/20 = 75. A length of 0 is treated as 1 to avoid division by zero.
                    const int64_t now = goal - (goal - c->opacityOffsetStart) * c->opacityOffsetLeft /
                                                   std::max(c->opacityOffsetLength, 1);
                    c->opacityOffsetStart = Clamp32(now);
                    c->opacityOffsetTarget = a5;
                    c->opacityOffsetLength = c->opacityOffsetLeft = frames;
                    break;
                }
                case 5: c->fixedCell = a5; break;
                case 6: c->altitude = a5; break;
                case 7: c->MoveByPixels(a5, a6); break;
                case 8: c->alwaysAnimate = Flag(stored); break;
                case 9:
                    // Only directions 1-9 other than 5 are accepted; any other value leaves the
                    // direction unchanged.
                    if (a5 >= 1 && a5 <= 9 && a5 != 5) c->direction = static_cast<int16_t>(a5);
                    break;
                case 10: c->stepAnimation = Flag(stored); break;
                case 11: c->walkAnimation = Flag(stored); break;
                case 12: c->directionFix = Flag(stored); break;
                case 13: c->passThrough = Flag(stored); break;
                case 14: c->onTop = Flag(stored); break;
                // Speed, frequency and animation speed are each clamped to 0 .. 6.
                case 15: c->moveSpeed = static_cast<int16_t>(std::clamp(a5, 0, 6)); break;
                case 16: c->frequency = static_cast<int16_t>(std::clamp(a5, 0, 6)); break;
                case 17: c->animSpeed = static_cast<int16_t>(std::clamp(a5, 0, 6)); break;
                // A stored value of 0 or less gives a step unit of 1, and 1 or more gives 2.
                case 18: c->stepUnit = static_cast<int32_t>(std::clamp<int64_t>(int64_t{stored} + 1, 1, 2)); break;
                case 50:
                case 51: {
                    c->Refresh(1);  // a map event's page first; nothing for the hero and followers
                    std::string name = ExpandTextCodes(StringArg(0), eventId, commonId, mapId);
                    // A name starting with "<<" is expanded through ExpandMyGamesPath, using the
                    // game's title.
                    if (name.starts_with("<<")) name = ExpandMyGamesPath(name, CurrentGameInfo.GameTitle(), 0);
                    if (kind == 50) {
                        c->SetGraphic(name);
                    } else {
                        c->SetOverlayChip(a5, name);
                    }
                    break;
                }
                default:
                    break;
            }
            break;
        }
        case kScreen:
            if (kind == 0) {
                // The zoom's fourth operand is at least 1.
                CurrentMap.StartScrollZoom(a5, a6, std::max(a7, 1), frames);
            } else if (kind == 10) {
                // Kind 10 passes -1 with zero values. Kinds 11-13 and 16-18 pass kind minus 10,
                // that is 1-3 or 6-8, while kinds 14 and 15 do nothing.
                CurrentSystemState.StartScreenEffect(-1, 0, 0, 0, 0);
            } else if ((kind >= 11 && kind <= 13) || (kind >= 16 && kind <= 18)) {
                CurrentSystemState.StartScreenEffect(kind - 10, a5, a6, a7, frames);
            }
            break;
        case kMasks:
            switch (kind) {
                case 0:
                    // Operation 1002 is applied across the whole picture number range before every
                    // mask is deleted.
                    ApplyPictureRangeOp(-2147483647, 2147483646, 1002, a5, a6, a7, frames);
                    Masks.DeleteAllMasks();
                    break;
                case 1:
                case 2: {
                    const int32_t a = GetNumber(Arg(3));
                    const int32_t b = GetNumber(Arg(4));
                    // Kind 1 applies operation 1001 to the range and kind 2 applies 1002.
                    ApplyPictureRangeOp(std::min(a, b), std::max(a, b), kind == 1 ? 1001 : 1002, a5, a6, a7, frames);
                    break;
                }
                case 3: Masks.Fill(0); break;
                case 4: Masks.Fill(1); break;
                case 5:
                case 6:
                    // Kind 5 passes 0 and kind 6 passes 1. Arg(7) is read raw and gives 1 only
                    // when it equals 1.
                    Masks.ShowMask(a5, a6, kind - 5, Arg(7) == 1 ? 1 : 0, ExpandFileText(*this, StringArg(0)));
                    break;
                case 7:
                case 8: {
                    const uint8_t masked = kind == 7 ? 1 : 0;
                    const int32_t a = GetNumber(Arg(3));
                    const int32_t b = GetNumber(Arg(4));
                    const int32_t low = std::min(a, b);
                    const int32_t high = std::max(a, b);
                    const auto inside = [&](int32_t n) { return n >= low && n <= high; };
                    // Numbers -3 to -7 select followers 0 to 4; for example, -3 gives index 0 and
                    // -7 gives index 4.
                    for (int32_t n = -7; n <= -3; ++n) {
                        if (inside(n)) Player.Followers[static_cast<size_t>(-n - 3)].masked = masked;
                    }
                    if (inside(-2)) Player.masked = masked;
                    // Number -1 means the running event itself. It is used only when eventId is
                    // not negative and the character resolves.
                    if (inside(-1) && eventId >= 0) {
                        if (Game_Character* self = ResolveCharacter(-1)) self->masked = masked;
                    }
                    // Map events are matched by their own id, not by their position in the list.
                    for (Game_Event& event : CurrentMap.Events) {
                        if (inside(event.id)) event.masked = masked;
                    }
                    break;
                }
                case 9: CurrentSystemState.MapLayersMasked = 1; break;
                case 10: CurrentSystemState.MapLayersMasked = 0; break;
                default:
                    break;
            }
            break;
        default:
            break;
    }
    return true;
}
