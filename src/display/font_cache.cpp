/*
 * Builds and caches the kit font handles that text is drawn with, and the numbered icon images,
 * all in the global Fonts. SetUpFonts reads the run's slot faces, default face and smoothing from
 * the game settings. GetFontHandle looks up a handle by slot, outline width, type index and size,
 * and creates it through the kit on a miss. SetFontSlotName changes one slot's face in the system
 * state and in Fonts. Each face change and each icon rebuild empties the handle table through
 * ClearHandles, so no handle made with an old face is returned. LoadIconImages loads its graphs
 * through the image cache's LoadDividedImage.
 */
#include "display/font_cache.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>
#include <utility>

#include "common/frame_call_log.h"
#include "common/globals.h"
#include "common/report_error.h"
#include "display/image_cache.h"
#include "gamedata/game_info.h"
#include "platform/files/file_read.h"
#include "platform/files/path_resolver.h"
#include "platform/font/font.h"
#include "platform/render/graph.h"
#include "state/system_state.h"
#include "common/construction_order.h"

namespace {

constexpr int kFaceNameString = 3;   // Game.dat strings 3-6: the faces of slots 0-3
constexpr int kAntiAliasByte = 14;   // 0 anti-aliased, 1 plain, 2 plain drawn twice as large
// Each size vector is refilled to this length on clearing, so sizes up to 199 need no growth;
// HandleVector grows a vector for larger sizes.
constexpr int kClearedVectorSize = 200;
// GetFontHandle clears once CreationCount is above this: after the 101st creation the count is
// 101, and the next lookup empties the table.
constexpr int kMaxCreationsBeforeClear = 100;

// The default face candidates by the language (settings byte 17 modulo 100), tried in order;
// the fallback is taken untested.
struct FaceChoice {
    std::vector<std::string_view> candidates;
    std::string_view fallback;
};

// Any r of 1 or below takes the first row, including 0 and the negative remainders of a negative
// byte; 6 and 7 share one row.
std::optional<FaceChoice> FacesForLanguage(int r) {
    if (r <= 1) return FaceChoice{{"Yu Gothic UI", "Meiryo"}, "MS Gothic"};
    switch (r) {
    case 2:
        return FaceChoice{{"Malgun Gothic", "Batang", "Gulim"}, "Malgun Gothic"};
    case 3:
        return FaceChoice{{"Microsoft JhengHei", "微軟正黑體", "PMingLiu", "新細明體"}, "Microsoft JhengHei"};
    case 4:
        return FaceChoice{{"Microsoft YaHei", "黑体", "SimHei", "KaiTi", "楷体", "SimSun", "宋体", "SimSun-ExtB", "中易宋体"},
                          "Microsoft YaHei"};
    case 5:
        return FaceChoice{{"Tahoma", "Segoe UI", "Times New Roman", "MS Serif", "System"}, "Arial"};
    case 6:
    case 7:
        return FaceChoice{{"Segoe UI", "Times New Roman", "MS Serif"}, "Arial"};
    default:
        return std::nullopt;  // 8 to 99: the default face stays as it is
    }
}

// Empties the table without the frame-call log entry of the public call.
void ClearHandles() {
    // The table is zeroed after the kit's handles are dropped, so no entry still holds a handle
    // from before the clearing.
    kit::InitFontToHandle();
    // Resetting the count makes the 100-creation limit count from this clearing.
    Fonts.CreationCount = 0;
    for (auto& bySlot : Fonts.HandleTable) {
        for (auto& byWidth : bySlot) {
            // Assigning also shrinks a vector that grew past 200 back to 200 zeros.
            for (std::vector<int32_t>& sizes : byWidth) sizes.assign(kClearedVectorSize, 0);
        }
    }
}

// The indexes must already be in range (slot 0-4, outline 0-9, type 0-1); GetFontHandle clamps
// them first. The vector grows to size+1 so that index size exists. For example, size 250 grows a
// 200-long vector to 251, and the new entries are 0, not made yet.
std::vector<int32_t>& HandleVector(int slot, int outlineWidth, int typeIndex, int size) {
    std::vector<int32_t>& v = Fonts.HandleTable[static_cast<size_t>(slot)][static_cast<size_t>(outlineWidth)]
                                               [static_cast<size_t>(typeIndex)];
    if (v.size() < static_cast<size_t>(size) + 1) v.resize(static_cast<size_t>(size) + 1, 0);
    return v;
}

// A leading decimal integer as atoi reads it: optional blanks and a sign, then digits up to the
// first other character; 0 when there are none.
int LeadingInteger(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int value = 0;
    // The digit loop stops before a tenth digit, because value must be below 100000000 to go on,
    // so int cannot overflow. " -12ab" reads -12, and "ab" reads 0.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0 && value < 100000000; ++i) {
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

// The icon names with their numbers, from the list file or, without one, the folder search.
std::vector<std::pair<std::string, int>> IconNames(const std::string& folder) {
    std::vector<std::pair<std::string, int>> names;
    // The folder follows the image loader's rule: below the data folder, inside the game.
    if (!kit::ResolveScriptPath(folder + "EncodedIconList.xxxxx", DataFolderPath)) return names;
    // When the list file can be read, it alone decides the names, and the folder is not searched.
    if (const std::optional<std::string> list = kit::FileRead_wholeString(DataFolderPath + folder + "EncodedIconList.xxxxx")) {
        std::string text = *list;
        // Carriage returns are dropped, so CRLF lines split on '\n' alone and no '\r' ends up in a
        // name.
        std::erase(text, '\r');
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();  // a last line without a line feed counts too
            // The whole line becomes the name after the folder. The line "icon0012.png" reads
            // characters 5-8, "0012", as 12.
            const std::string_view line(text.data() + start, end - start);
            // The number stands in characters 5 to 8; a shorter line names no icon.
            if (line.size() > 4) names.emplace_back(folder + std::string(line), LeadingInteger(line.substr(4, 4)));
            // Skipping past the line feed moves to the next line; after the last line start passes
            // the text's end and the loop stops. Empty lines are dropped by the length test.
            start = end + 1;
        }
        return names;
    }
    // digits is how many characters after the first four hold the number; names below minimum are
    // dropped.
    const auto search = [&](const char* pattern, size_t digits, int minimum) {
        kit::FileFindInfo info;
        const int find = kit::FileRead_findFirst(DataFolderPath + folder + pattern, &info);
        if (find < 0) return;
        do {
            // A continue inside do-while goes to the condition, so findNext still runs for skipped
            // entries.
            if (info.isFolder || info.name.size() <= 4) continue;
            const int number = LeadingInteger(std::string_view(info.name).substr(4, digits));
            if (number >= minimum) names.emplace_back(folder + info.name, number);
        } while (kit::FileRead_findNext(find, &info) == 0);
        kit::FileRead_findClose(find);
    };
    search("icon???.png", 3, 0);
    // With minimum 1000, a four-digit name such as "icon0012.png" (12) is not added by this
    // search.
    search("icon????.png", 4, 1000);
    return names;
}

}  // namespace

void FontCache::SetUpFonts() {
    LogFrameCall("FontCache::SetUpFonts");
    // Slots 0-3 take settings strings 3-6. Empty strings are filled with the default face below.
    SlotFaceNames.assign(4, std::string());
    for (int i = 0; i < 4; ++i) SlotFaceNames[static_cast<size_t>(i)] = CurrentGameInfo.SettingString(kFaceNameString + i);
    kit::SetFontSize(10);
    kit::SetFontThickness(5);

    // The remainder keeps the sign of the byte: a negative language byte takes the first row.
    const int r = CurrentGameInfo.SettingByte(GameInfo::kCodePageByte) % 100;
    // Candidates are probed in order with the default char set. DefaultFaceName holds the last one
    // tried and is replaced by the fallback when none passes. Languages 8-99 keep its earlier
    // value.
    if (const std::optional<FaceChoice> choice = FacesForLanguage(r)) {
        bool found = false;
        for (std::string_view face : choice->candidates) {
            DefaultFaceName = std::string(face);
            if (kit::CheckFontName(face, kit::kCharSetDefault)) {
                found = true;
                break;
            }
        }
        if (!found) DefaultFaceName = std::string(choice->fallback);
    }

    // The code page is UTF-8 whatever the language byte says.
    TextCodePage = kit::kCodePageUtf8;
    CurrentSystemState.InputFontFace = DefaultFaceName;
    kit::ChangeFont(DefaultFaceName, kit::kCharSetUtf8);
    // Every slot gets a face name before any handle is made from it.
    for (std::string& face : SlotFaceNames) {
        if (face.empty()) face = DefaultFaceName;
    }
    SlotCharSet.fill(kit::kCharSetUtf8);
    // The faces have just changed, so handles made with the old faces must not be served.
    ClearHandles();

    // The scale goes back to 100 first; only smoothing byte 2 raises it.
    FontRenderScale = 100;
    // Byte 2 sets plain types but leaves DefaultTypeIndex at its earlier value. Any other value
    // keeps all three defaults unchanged.
    switch (CurrentGameInfo.SettingByte(kAntiAliasByte)) {
    case 0:
        DefaultPlainType = kit::kFontTypeAntialiasing8x8;
        DefaultOutlineType = kit::kFontTypeAntialiasingEdge8x8;
        DefaultTypeIndex = 1;
        break;
    case 1:
        DefaultTypeIndex = 0;
        DefaultPlainType = kit::kFontTypeNormal;
        DefaultOutlineType = kit::kFontTypeEdge;
        break;
    case 2:
        FontRenderScale = 200;
        DefaultPlainType = kit::kFontTypeNormal;
        DefaultOutlineType = kit::kFontTypeEdge;
        break;
    default:
        break;
    }
}

void FontCache::LoadIconImages() {
    LogFrameCall("FontCache::LoadIconImages");
    ClearHandles();
    // Graphs from the last build are deleted before the rebuild; 0 entries hold none.
    for (const int32_t handle : IconHandles) {
        if (handle > 0) kit::DeleteGraph(handle);
    }
    IconHandles.clear();
    // Zero-filled to full capacity, so any number 0-9999 indexes the size tables.
    IconWidths.assign(kIconCapacity, 0);
    IconHeights.assign(kIconCapacity, 0);

    // The folder keeps its "/" separators: the kit's file functions take both.
    for (const auto& [name, number] : IconNames(IconFolder)) {
        // Numbers outside 0-9999 are dropped.
        if (number < 0 || number >= kIconCapacity) continue;
        // With 1x1 cells and no cell list, only the whole graph comes back. quiet hides only the
        // missing-file report; an undecodable file is still reported. -1 means the file was
        // skipped.
        const int32_t handle = LoadDividedImage(1, 1, nullptr, true, name);
        if (handle == -1) continue;
        // IconHandles grows only to the highest number loaded, so it is shorter than the size
        // tables.
        if (IconHandles.size() < static_cast<size_t>(number) + 1) IconHandles.resize(static_cast<size_t>(number) + 1, 0);
        // A later file with the same number replaces the earlier one.
        if (IconHandles[static_cast<size_t>(number)] > 0) kit::DeleteGraph(IconHandles[static_cast<size_t>(number)]);
        IconHandles[static_cast<size_t>(number)] = handle;
        int w = 0;
        int h = 0;
        kit::GetGraphSize(handle, &w, &h);
        IconWidths[static_cast<size_t>(number)] = w;
        IconHeights[static_cast<size_t>(number)] = h;
    }
}

void ClearFontHandleCache() {
    LogFrameCall("ClearFontHandleCache");
    ClearHandles();
}

bool SetFontSlotName(int slot, const std::string& faceName) {
    LogFrameCall("SetFontSlotName");
    // Out-of-range slots change nothing and still return true.
    if (slot < 0 || slot >= FontCache::kSlots) return true;
    SystemState& state = CurrentSystemState;
    // Shorter lists are grown to five entries so the slot indexes; new flags start at 0.
    if (state.FontNames.size() < FontCache::kSlots) state.FontNames.resize(FontCache::kSlots);
    if (state.FontSlotFlags.size() < FontCache::kSlots) state.FontSlotFlags.resize(FontCache::kSlots, 0);
    const size_t i = static_cast<size_t>(slot);
    state.FontNames[i] = faceName;
    // An empty name is never probed, and probing uses the UTF-8 char set.
    if (!faceName.empty() && kit::CheckFontName(faceName, kit::kCharSetUtf8)) {
        state.FontSlotFlags[i] = 1;
        if (slot < 4) {
            Fonts.SlotFaceNames[i] = faceName;
        } else {
            state.InputFontFace = faceName;
        }
    } else {
        state.FontSlotFlags[i] = faceName.empty() ? 0 : -1;
        if (slot < 4) {
            // For a slot of 0-3, the fallback is settings string 3+slot: slot 2 reads string 5, or
            // the default face when that string is empty.
            const std::string& gameFace = CurrentGameInfo.SettingString(kFaceNameString + slot);
            Fonts.SlotFaceNames[i] = gameFace.empty() ? Fonts.DefaultFaceName : gameFace;
        } else {
            state.InputFontFace = Fonts.DefaultFaceName;
        }
    }
    // The table is emptied so handles made with the slot's former face are not returned.
    ClearHandles();
    return true;
}

int32_t GetFontHandle(int slot, int size, int thickness, int outlineWidth, int antiAlias) {
    kit::SetFontCreateDefault170();
    // Slot 4 and above read as slot 3.
    slot = std::clamp(slot, 0, 3);
    outlineWidth = std::clamp(outlineWidth, 0, FontCache::kOutlineWidths - 1);
    // A size-0 request would fail in the kit and send the slot to the default face for good;
    // past the kit's largest size every size fails alike, so the table stays small.
    size = std::clamp(size, 1, kit::kMaxFontSize + 1);
    // Starts from the game's smoothing; antiAlias 0 or 1 overrides it, and other values keep it.
    int plainType = Fonts.DefaultPlainType;
    int outlineType = Fonts.DefaultOutlineType;
    int typeIndex = Fonts.DefaultTypeIndex;
    if (antiAlias == 0) {
        plainType = kit::kFontTypeNormal;
        outlineType = kit::kFontTypeEdge;
        typeIndex = 0;
    } else if (antiAlias == 1) {
        plainType = kit::kFontTypeAntialiasing8x8;
        outlineType = kit::kFontTypeAntialiasingEdge8x8;
        typeIndex = 1;
    }
    // The clamp keeps a default type index outside 0-1 from indexing past the table.
    typeIndex = std::clamp(typeIndex, 0, 1);
    // Clearing comes before the lookup, so a handle returned here is not dropped until a later
    // lookup or face change.
    if (Fonts.CreationCount > kMaxCreationsBeforeClear) ClearHandles();

    const size_t at = static_cast<size_t>(size);
    // Any stored nonzero value is returned without a new attempt, including a negative one from a
    // failed creation.
    if (const int32_t cached = HandleVector(slot, outlineWidth, typeIndex, size)[at]; cached != 0) return cached;

    const size_t s = static_cast<size_t>(slot);
    // Outline width 0 takes the plain type; widths 1-9 take the outlined type.
    const int type = outlineWidth == 0 ? plainType : outlineType;
    // The face is read on each call, so the third attempt uses the default face set after the
    // second failure.
    const auto create = [&] {
        return kit::CreateFontToHandle(Fonts.SlotFaceNames[s], size, thickness, type, Fonts.SlotCharSet[s], outlineWidth);
    };
    int32_t handle = create();
    // After a first failure, every handle is dropped and creation is retried once. A second
    // failure reports the face, moves the slot to the default face for good, and tries a third
    // time.
    if (handle <= 0) {
        ClearHandles();
        handle = create();
        if (handle <= 0) {
            ReportError(true, Fonts.SlotFaceNames[s], "This font was not generable.", "");
            Fonts.SlotFaceNames[s] = Fonts.DefaultFaceName;
            handle = create();
        }
    }
    // Fetched again because the clearing above may have cut the vector back to 200 entries; this
    // regrows it for sizes 200 and up.
    HandleVector(slot, outlineWidth, typeIndex, size)[at] = handle;
    // Failed creations count too.
    Fonts.CreationCount += 1;
    return handle;
}

// Constructed at the kConstructFonts priority among the program's static objects.
[[gnu::init_priority(kConstructFonts)]] FontCache Fonts;
