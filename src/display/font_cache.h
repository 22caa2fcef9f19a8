#pragma once
// The font cache: every kit font handle that text is drawn with, made on first use per font
// slot, outline width, smoothing and pixel size, and the table of icon images that the `\i`
// and `\iS` codes draw.
//
// Four font slots (0 to 3) carry the faces that Game.dat names; a system string may change a
// slot's face at run time (SetFontSlotName), and slot 4 is the face of the string-input box.
// The default face comes from the game's language (settings byte 17). Faces the kit does not
// know are replaced silently by the slot's Game.dat face or the default.
//
// Callers fetch a handle for every piece of text they draw and keep none across frames: the
// cache is emptied at the first lookup after more than 100 fonts were made, and whenever a
// face, the screen or a save changes.
//
// Main thread only.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct FontCache {
    static constexpr int kSlots = 5;          // 0-3 the text slots, 4 the string-input box
    static constexpr int kOutlineWidths = 10;  // 0 (none) to 9
    static constexpr int kIconCapacity = 10000;

    // Handles by [slot][outline width][type index 0 plain, 1 anti-aliased], each vector indexed
    // by the pixel size; 0 not made yet.
    std::array<std::array<std::array<std::vector<int32_t>, 2>, kOutlineWidths>, kSlots> HandleTable;
    // The kit font types that the game's default smoothing stands for: plain and outlined.
    int32_t DefaultPlainType = 0;
    int32_t DefaultOutlineType = 0;
    int32_t CreationCount = 0;  // fonts made since the last clearing
    std::array<int32_t, 4> SlotCharSet{7, 7, 7, 7};
    int32_t DefaultTypeIndex = 0;  // the type index of the game's default smoothing
    std::string DefaultFaceName;
    std::vector<std::string> SlotFaceNames = std::vector<std::string>(4);
    std::vector<int32_t> IconHandles;  // icon n's graph at index n; 0 none
    std::vector<int32_t> IconWidths = std::vector<int32_t>(kIconCapacity);
    std::vector<int32_t> IconHeights = std::vector<int32_t>(kIconCapacity);
    int32_t FontRenderScale = 100;  // percent: 200 draws text magnified twice
    int32_t TextCodePage = 65001;

    // The faces and defaults of the run, from Game.dat: slot faces (strings 3-6), the default
    // face by the language (byte 17), the smoothing (byte 14). Empties the handle table.
    void SetUpFonts();
    // Rebuilds the icon table from IconFolder: the numbered images that the icon list file
    // "EncodedIconList.xxxxx" names, or, without one, "icon???.png" and "icon????.png" (1000
    // and up). Missing files are skipped silently. Empties the handle table.
    void LoadIconImages();
};

extern FontCache Fonts;

// Deletes every font handle of the kit and empties the handle table (200 zeros per vector).
void ClearFontHandleCache();

// Sets font slot 0-3 to `faceName`, or slot 4 (the string-input box's `InputFontFace`), when
// the kit knows the face; otherwise to the slot's Game.dat face or the default face. Records
// the request in the system state's `FontNames` and its outcome in `FontSlotFlags` (1 in use,
// -1 not available, 0 no face asked for) and empties the handle table. Always true; other
// slots change nothing.
bool SetFontSlotName(int slot, const std::string& faceName);

// The kit font handle for a slot (0-3, clamped), a pixel size, a thickness, an outline width
// (0-9, clamped) and smoothing (0 plain, 1 anti-aliased, anything else the game's default),
// made on first use. Sizes below 1 are asked for at 1; a size the kit cannot make (above
// kit::kMaxFontSize) is reported once as not generable, the slot falls back to the default
// face for good, and -1 is kept for it. Returned by value: a later lookup may grow or empty
// the table.
int32_t GetFontHandle(int slot, int size, int thickness, int outlineWidth, int antiAlias);
