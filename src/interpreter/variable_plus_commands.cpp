// Variable operation+ (code 124): one fact of a character, a map cell, a picture or the game and
// the machine, assigned to a variable with one of nine assignment kinds.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/globals.h"
#include "common/report_error.h"
#include "gamedata/game_info.h"
#include "interpreter/chip_numbers.h"
#include "interpreter/event_interpreter.h"
#include "map/character_sprite.h"
#include "map/game_event.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "map/tilemap_renderer.h"
#include "platform/audio/sound.h"
#include "platform/input/joypad.h"
#include "platform/system/system_info.h"
#include "display/picture_list.h"
#include "display/picture_slot.h"
#include "state/input_state.h"
#include "sound/midi_player.h"
#include "sound/sound_manager.h"
#include "state/run_state.h"
#include "state/system_state.h"

namespace {

// Indexes for SettingByte: the pattern count used by fact 16, the rule for raised half tiles used
// by CellPassable, and the language used by game fact 24.
constexpr int kPatternCountByte = 7;
constexpr int kRaisedHalfByte = 9;
constexpr int kLanguageByte = 17;

// The map-position report is made once per run of the program.
bool positionReportArmed = true;

// A zero side gives 0. Callers add one side first, so values down to minus one side wrap into
// range: -3 with side 20 gives 17.
int32_t Mod(int64_t value, int64_t side) { return side == 0 ? 0 : static_cast<int32_t>(value % side); }

// The character counts as a map event only when its address is one of CurrentMap.Events; a
// negative id or any other character gives nullptr.
Game_Event* AsMapEvent(Game_Character* c) {
    if (c == nullptr || c->id < 0) return nullptr;
    for (Game_Event& event : CurrentMap.Events) {
        if (&event == c) return &event;
    }
    return nullptr;
}

// Fact number fact of the character named by operand, or -1 when none resolves. Facts 0 and 1
// halve the half-tile position and wrap it into the map, while 2 and 3 wrap the half-tile position
// into twice the map: x 41 on a map 20 wide gives 0 and 1.
int32_t CharacterFact(EventInterpreter& self, int32_t operand, int32_t fact) {
    Game_Character* c = self.ResolveCharacter(operand);
    if (c == nullptr) return -1;
    Game_Event* event = AsMapEvent(c);
    const int32_t w = CurrentMap.Width;
    const int32_t h = CurrentMap.Height;
    // An erased map event counts as gone only from data version 321, and then facts 12, 13, 16 and
    // 20 give -1.
    const bool erasedGone = event != nullptr && c->erased != 0 && CurrentGameInfo.GameDataVersion() >= 321;
    const EventPage* page = event != nullptr ? event->PageInForce() : nullptr;
    const bool party = event == nullptr;
    switch (fact) {
        case 0: return Mod(c->x / 2 + int64_t{w}, w);
        case 1: return Mod(c->y / 2 + int64_t{h}, h);
        case 2: return Mod(c->x + int64_t{2} * w, int64_t{2} * w);
        case 3: return Mod(c->y + int64_t{2} * h, int64_t{2} * h);
        case 4: return c->altitude;
        case 5: return c->direction;
        case 6: return c->GetScreenX(CurrentMap.LoopsHorizontally != 0);
        case 7: return c->GetScreenY(CurrentMap.LoopsVertically != 0);
        case 8: return c->extraSettings.empty() ? -1 : c->extraSettings[0];
        case 9: return CurrentMap.GetTagAt(c->x, c->y);
        case 10: return c->id;
        // Gives 1 when the wrapped screen position lies within one tile beyond the left, top and
        // right edges and within two tiles beyond the bottom; the screen size is divided by
        // ScreenScale, taken as at least 1.
        case 11: {
            const int32_t sx = Mod(c->GetScreenX(true), int64_t{w} * TileSize);
            const int32_t sy = Mod(c->GetScreenY(true), int64_t{h} * TileSize);
            const int32_t scale = std::max(ScreenScale, 1);
            return -TileSize < sx && sx < ScreenWidth / scale + TileSize && -TileSize < sy &&
                           sy < ScreenHeight / scale + 2 * TileSize
                       ? 1
                       : 0;
        }
        case 12:
            if (event == nullptr) return 0;
            if (erasedGone) return -1;
            // Refresh(0) runs before the index is read; the result is 1-based, and the party gives
            // 0.
            event->Refresh(0);
            return event->pageIndex + 1;
        case 13:
            if (event == nullptr) return 0;
            if (erasedGone) return -1;
            // Without a page in force, versions from 230 give -1, while older ones still return
            // the trigger.
            if (page == nullptr && CurrentGameInfo.GameDataVersion() >= 230) return -1;
            return event->trigger;
        case 14:
        case 15:
            if (page == nullptr || page->pageExtras.size() < 3) return 0;
            // Facts 14 and 15 read page extras 1 and 2; a page with fewer than three extras gives
            // 0.
            return page->pageExtras[static_cast<size_t>(fact - 13)];
        case 16: {
            if (erasedGone) return -1;
            if (!party && page == nullptr) return 0;
            // Graphic kind 0 gives the pattern; kind 1 gives pattern + 1 while busy and 0
            // otherwise; kind 2 adds the pattern count while busy.
            switch (c->graphicKind) {
                case 0: return c->pattern;
                case 1: return c->IsBusy() ? c->pattern + 1 : 0;
                case 2: return c->pattern + (c->IsBusy() ? CurrentGameInfo.SettingByte(kPatternCountByte) : 0);
                default: return 0;
            }
        }
        case 17:
            if (party) {
                // For the party, movement also counts the pixel deltas of the last two frames,
                // which UpdateMotion shifts into the X1/Y1 and X2/Y2 fields each frame.
                return c->IsBusy() || c->pixelDeltaX1 != 0 || c->pixelDeltaX2 != 0 || c->pixelDeltaY1 != 0 ||
                               c->pixelDeltaY2 != 0
                           ? 1
                           : 0;
            }
            if (page == nullptr) return 0;
            return c->IsMoving() || c->pixelDeltaX != 0 || c->pixelDeltaY != 0 ? 1 : 0;
        case 18:
        case 19:
        case 20:
        case 21:
        case 22: {
            // No sprite lookup, or no sprite, gives 0, and facts 18 to 20 load the chip first. A
            // tile graphic counts as one column and one row, with frame tileGraphic + 1.
            CharacterSprite* sprite = FindCharacterSprite ? FindCharacterSprite(c) : nullptr;
            if (fact == 20 && erasedGone) return -1;
            if (sprite == nullptr) return 0;
            if (fact <= 20) sprite->LoadChip();
            const bool tile = c->tileGraphic >= 0;
            if (fact == 18) return tile ? 1 : sprite->Columns();
            if (fact == 19) return tile ? 1 : 4;
            if (fact == 20) return tile ? c->tileGraphic + 1 : sprite->Frame();
            return fact == 21 ? c->subX : c->subY;
        }
        case 23: return c->moveSpeed;
        case 24: return c->frequency;
        case 25: return c->animSpeed;
        case 26: return c->opacity;
        default: return 0;
    }
}

// The chip of a layer at a cell given in tiles or half tiles, -1 outside the map.
int32_t ChipAt(int32_t hx, int32_t hy, int32_t layer) {
    // Bounds are in half tiles, 2 * Width by 2 * Height, compared in 64 bits.
    if (hx < 0 || hy < 0 || int64_t{hx} >= int64_t{CurrentMap.Width} * 2 || int64_t{hy} >= int64_t{CurrentMap.Height} * 2) {
        return -1;
    }
    return CurrentMap.GetChipIndexAt(hx, hy, layer);
}

int32_t TagOfChip(int32_t chip) {
    return chip >= 0 && static_cast<size_t>(chip) < CurrentMap.chipTags.size() ? CurrentMap.chipTags[static_cast<size_t>(chip)] : 0;
}

// Half-tile cells ask the map directly. For tiles, setting byte 9 decides: 1 needs the tile's half
// cell and the one above it to be passable, 0 checks only the half cell, and other values count as
// impassable.
bool CellPassable(int32_t x, int32_t y, bool halfTiles) {
    if (halfTiles) return CurrentMap.IsCellPassable(x, y);
    switch (CurrentGameInfo.SettingByte(kRaisedHalfByte)) {
        case 1:
            return CurrentMap.IsPassableInDirection(2 * x, 2 * y, 0, 0, 1, true) &&
                   CurrentMap.IsPassableInDirection(2 * x, 2 * y - 1, 0, 0, 1, true);
        case 0: return CurrentMap.IsPassableInDirection(2 * x, 2 * y, 0, 0, 1, false);
        default: return false;
    }
}

int32_t FlagBits(int32_t chip) {
    if (chip < 0 || static_cast<size_t>(chip) >= CurrentMap.tileSet.TileFlags.size()) return -1;
    const int32_t flags = CurrentMap.tileSet.TileFlags[static_cast<size_t>(chip)];
    // Tile flags 0x10, 0x100, 0x200, 0x40 and 0x80 become bits 1, 2, 4, 8 and 16, so flags 0x110
    // give 3.
    return ((flags & 0x10) ? 1 : 0) | ((flags & 0x100) ? 2 : 0) | ((flags & 0x200) ? 4 : 0) | ((flags & 0x40) ? 8 : 0) |
           ((flags & 0x80) ? 16 : 0);
}

void ReportOutsideMap(int32_t x, int32_t y, int32_t w, int32_t h) {
    // Reports only in test play, only while armed and without test option bit 0, and only for
    // positions outside w by h.
    if (TestPlay == 0 || !positionReportArmed || (TestOptionBits & 1) != 0) return;
    if (x >= 0 && x < w && y >= 0 && y < h) return;
    // Disarmed before the version check, so before version 230 the single report is used up
    // without being shown.
    positionReportArmed = false;
    if (CurrentGameInfo.GameDataVersion() < 230) return;
    ReportError(true,
                TranslateText(u"【変数操作+】ﾃｽﾄﾌﾟﾚｲ専用ｴﾗｰ：指定した「位置」は画面外です (動作は可、このｴﾗｰは1度だけ表示されます)"),
                FormatText(TranslateText(u"指定した位置 X %d Y %d  （マップ限界 X %d  Y %d）"), x, y, w - 1, h - 1),
                EventLocationText());
}

// Fact fact at a position given in tiles, or in half tiles when halfTiles is set; tile (3, 4)
// stands for half cell (6, 8).
int32_t PositionFact(int32_t x, int32_t y, bool halfTiles, int32_t fact) {
    const int32_t scale = halfTiles ? 2 : 1;
    ReportOutsideMap(x, y, CurrentMap.Width * scale, CurrentMap.Height * scale);
    // The half-tile cell a tile position stands for.
    const int32_t hx = halfTiles ? x : 2 * x;
    const int32_t hy = halfTiles ? y : 2 * y;
    const auto old = [](int32_t chip) { return ConvertOldChipNumber(chip, -1); };
    switch (fact) {
        case 0:
            if (halfTiles) {
                const int16_t version = CurrentGameInfo.GameDataVersion();
                // For half-tile tags, versions 203 to 317 read the map tag directly; others take
                // the first non-zero chip tag from layer 2 down to layer 0.
                if (version >= 203 && version <= 317) return CurrentMap.GetTagAt(x, y);
                for (int32_t layer = 2; layer >= 0; --layer) {
                    const int32_t tag = TagOfChip(ChipAt(hx, hy, layer));
                    if (tag != 0) return tag;
                }
                return 0;
            }
            return CurrentMap.GetTagAt(hx, hy);
        case 1:
            // Gives the first non-erased event in list order at the position; in tile mode an
            // event matches when its halved half-tile position equals the tile.
            for (const Game_Event& event : CurrentMap.Events) {
                if (event.erased != 0) continue;
                if (halfTiles ? (event.x == x && event.y == y) : (event.x / 2 == x && event.y / 2 == y)) return event.id;
            }
            return -1;
        // 0 means passable and 1 blocked; fact 3 also needs the half cell to be free of events.
        case 2: return CellPassable(x, y, halfTiles) ? 0 : 1;
        case 3: return CellPassable(x, y, halfTiles) && IsCellFreeOfEvents(hx, hy) ? 0 : 1;
        case 4:
            // The top chip comes from the highest layer holding a chip above 0, or else from layer
            // 0 whatever it holds, and is converted to the old numbering.
            for (int32_t layer = 2; layer >= 0; --layer) {
                const int32_t chip = ChipAt(hx, hy, layer);
                if (chip > 0 || layer == 0) return old(chip);
            }
            return -1;
        case 5:
        case 6:
        case 7: return old(ChipAt(hx, hy, fact - 5));
        case 8:
        case 9:
        case 10:
            if (halfTiles) return TagOfChip(ChipAt(hx, hy, fact - 8));
            // A tile's tag is the larger of the tags of its two lower half cells on that layer.
            return std::max(TagOfChip(ChipAt(hx, hy + 1, fact - 8)), TagOfChip(ChipAt(hx + 1, hy + 1, fact - 8)));
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
        case 16: {
            // The autotile layer is the highest one whose chip is 1 to 31, or else layer 0. A chip
            // outside 1 to 31 there, or no renderer, gives -1. Facts 11 to 16 choose query 0 to 5,
            // and the answer to fact 16 is converted to the old numbering.
            int32_t layer = 0;
            for (int32_t l = 2; l >= 0; --l) {
                const int32_t chip = ChipAt(hx, hy, l);
                if (chip >= 1 && chip <= 31) {
                    layer = l;
                    break;
                }
            }
            const int32_t chip = ChipAt(hx, hy, layer);
            if (ActiveTilemapRenderer == nullptr || chip < 1 || chip > 31) return -1;
            const int value = ActiveTilemapRenderer->QueryAutotile(fact - 11, chip, x, y, layer, halfTiles);
            return fact == 16 ? old(value) : value;
        }
        case 17:
        case 18:
        case 19: return FlagBits(ChipAt(hx, hy, fact - 17));
        default: return 0;
    }
}

// The map event under the mouse cursor with the smallest id, -1 when none.
int32_t EventUnderMouse() {
    // The mouse position in map pixels: the scroll divided by 4 plus the mouse position, wrapped
    // into the map size.
    const int64_t mapW = int64_t{CurrentMap.Width} * TileSize;
    const int64_t mapH = int64_t{CurrentMap.Height} * TileSize;
    const int32_t mx = Mod(CurrentMap.ScrollX / 4 + CurrentInput.MouseX + mapW, mapW);
    const int32_t my = Mod(CurrentMap.ScrollY / 4 + CurrentInput.MouseY + mapH, mapH);
    int32_t best = -1;
    for (const Game_Event& event : CurrentMap.Events) {
        const int32_t raise = event.raisedHalf != 0 ? TileSize / 2 : 0;
        const int32_t dx = mx - event.fineX / 4;
        const int32_t dy = my - event.fineY / 4;
        // An event's hit box is one tile wide and the lower half tile high, stretched up by half a
        // tile when raised: with TileSize 16, dy runs 8 to 15, or 0 to 15 when raised.
        if (dx >= 0 && dx < TileSize && dy >= TileSize / 2 - raise && dy < TileSize) {
            if (best == -1 || event.id < best) best = event.id;
        }
    }
    return best;
}

// Property `property` of the picture with that number; without one, 0 for property 9 and -1
// for every other property.
int32_t PictureFact(int32_t number, int32_t property) {
    // The found index counts only when that item's Number is the asked number, so an index outside
    // the list or at another picture gives the no-picture value.
    int32_t index = 0;
    FindPictureIndex(number, index);
    if (index < 0 || static_cast<size_t>(index) >= Pictures.Items.size() ||
        Pictures.Items[static_cast<size_t>(index)].Number != number) {
        return property == 9 ? 0 : -1;
    }
    return GetPictureProperty(Pictures.Items[static_cast<size_t>(index)], property);
}

// A press this frame gives 2, which takes precedence over a hold, which gives 1.
int32_t MouseButton(uint8_t held, uint8_t pressed) { return pressed != 0 ? 2 : held != 0 ? 1 : 0; }

// Play position (positionWanted) or length in ms of the playing background music (bgm) or
// sound; 0 when none plays.
int32_t SoundTime(bool bgm, bool positionWanted) {
    const int handle = bgm ? SoundManager.Bgm.CurHandle : SoundManager.Bgs.CurHandle;
    // MIDI background music is read from a 64-byte record: the play position from byte 8 of the
    // status, and the length from byte 4 of the file information, copied out with memcpy.
    if (bgm && SoundManager.CurBgmIsMidi != 0) {
        uint8_t record[64] = {};
        int32_t ms = 0;
        if (positionWanted) {
            MidiPlayer::Instance().GetPlayerStatus(record);
            std::memcpy(&ms, record + 8, sizeof ms);
        } else {
            MidiPlayer::Instance().GetSmfInformation(record, SoundManager.CurMidiListId);
            std::memcpy(&ms, record + 4, sizeof ms);
        }
        return ms;
    }
    // Gives 0 without a handle; times below 0 also give 0, and longer ones stop at INT32_MAX.
    if (handle <= 0) return 0;
    const int64_t ms = positionWanted ? kit::GetSoundCurrentTime(handle) : kit::GetSoundTotalTime(handle);
    return ms < 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(ms, INT32_MAX));
}

// Whole MiB, rounded down and capped: 3,221,225,472 bytes give 3072.
int32_t Mib(uint64_t bytes) { return static_cast<int32_t>(std::min<uint64_t>(bytes / 1048576, INT32_MAX)); }

int32_t GameFact(const EventInterpreter& self, int32_t fact) {
    switch (fact) {
        // A pending transfer reports the map about to load rather than the current one.
        case 0: return CurrentRun.TransferPending != 0 ? CurrentRun.TransferMapId : CurrentMap.MapId;
        case 1: return CurrentSystemState.CurrentBgmId < CurrentRun.SoundSlotBase[0] ? CurrentSystemState.CurrentBgmId : -1;
        case 2: return CurrentSystemState.CurrentBgsId < CurrentRun.SoundSlotBase[1] ? CurrentSystemState.CurrentBgsId : -1;
        case 3: return SoundTime(true, true);
        case 4: return SoundTime(false, true);
        case 5: return SoundTime(true, false);
        case 6: return SoundTime(false, false);
        case 7: return MouseButton(CurrentInput.MouseLeft, CurrentInput.MouseLeftPressed);
        case 8: return MouseButton(CurrentInput.MouseRight, CurrentInput.MouseRightPressed);
        case 9: return MouseButton(CurrentInput.MouseMiddle, CurrentInput.MouseMiddlePressed);
        case 10: return CurrentInput.Wheel;
        case 11: return CurrentInput.MouseDX;
        case 12: return CurrentInput.MouseDY;
        case 13: return EventUnderMouse();
        case 14: return self.eventId;
        case 15: return CurrentMap.Width;
        case 16: return CurrentMap.Height;
        case 17: return self.commonId;
        case 18:
        case 19: {
            // Walks down the first child of each interpreter to the deepest one. When it is idle,
            // both facts give -1. Fact 19 gives its command index. Fact 18 gives a common event as
            // id + 500000 (common 12 gives 500012), or else its event id.
            const EventInterpreter* deepest = &MainInterpreter;
            while (!deepest->children.empty()) deepest = deepest->children.front().get();
            if (deepest->IsIdle()) return -1;
            if (fact == 19) return deepest->commandIndex;
            return deepest->commonId >= 0 ? deepest->commonId + 500000 : deepest->eventId;
        }
        case 20: return CurrentInput.MouseX;
        case 21: return CurrentInput.MouseY;
        case 22: return Mib(kit::ResidentMemoryBytes());
        case 23: return Mib(kit::AvailableMemoryBytes());
        case 24: {
            // The table ends at 9; other settings (negative ones included) give 0.
            static constexpr int32_t kLanguages[10] = {1, 1, 6, 5, 4, 2, 3, 0, 0, 0};
            // The setting is taken modulo 100: 105 reads entry 5 and gives 2.
            const int32_t byte = CurrentGameInfo.SettingByte(kLanguageByte) % 100;
            return byte >= 0 && byte <= 9 ? kLanguages[byte] : 0;
        }
        case 25: return CurrentMap.Data.header.tileSetNumber;
        case 26: return static_cast<int32_t>(CurrentMap.Events.size());
        case 27: return kit::CheckJoypadXInput(0x1001);
        default: return 0;
    }
}

}  // namespace

// Arg 1 names the target and Arg 2 holds the flags: the source in bits 12 to 15, the assignment
// kind in bits 8 to 11 and six digits in bit 0. Position facts also use the half-tile flag 0x20
// and take the fact from bits 16 to 23.
bool EventInterpreter::CmdVariableOperationPlus() {
    const int32_t flags = Arg(2);
    int32_t target = Arg(1);
    int32_t cur = GetNumber(target);
    // With 0x10, the target's value names the real target; values below 1,000,000 are moved up by
    // 2,000,000 (5 becomes 2000005), and cur is read again from there.
    if ((flags & 0x10) != 0) {
        target = cur < 1000000 ? cur + 2000000 : cur;
        cur = GetNumber(target);
    }

    int32_t v = 0;
    switch ((flags >> 12) & 0xF) {
        case 1: v = CharacterFact(*this, Arg(3), Arg(4)); break;
        case 2: v = PositionFact(GetNumber(Arg(3)), GetNumber(Arg(4)), (flags & 0x20) != 0, (flags >> 16) & 0xFF); break;
        case 3: v = GameFact(*this, Arg(3)); break;
        case 4: v = PictureFact(GetNumber(Arg(3)), Arg(4)); break;
        // An unknown source stores nothing and skips the refresh request.
        default: return true;
    }
    // Requested once a fact has been read, even when the assignment kind turns out to be unknown.
    CurrentMap.EventRefreshRequested = 1;

    int64_t value = 0;
    const int64_t divisor = v == 0 ? 1 : v;
    switch ((flags >> 8) & 0xF) {
        case 0: value = v; break;
        case 1: value = ClampToTwoBillion(int64_t{cur} + v); break;
        case 2: value = ClampToTwoBillion(int64_t{cur} - v); break;
        case 3: value = ClampToTwoBillion(int64_t{cur} * v); break;
        // Division and modulo run in 64 bits and truncate toward zero, with 1 standing in for a
        // zero v.
        case 4: value = cur / divisor; break;
        case 5: value = cur % divisor; break;
        case 6: value = std::max(cur, v); break;
        case 7: value = std::min(cur, v); break;
        case 8: value = v < 0 ? -int64_t{v} : v; break;
        default: return true;
    }
    // -2^31 / -1 and abs(-2^31) leave the 32-bit range: they stop at its end.
    value = std::clamp<int64_t>(value, INT32_MIN, INT32_MAX);
    StoreNumber(target, ClampToSixDigits((flags & 0x1) != 0, static_cast<int32_t>(value)));
    return true;
}
