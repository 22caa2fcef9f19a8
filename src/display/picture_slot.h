#pragma once
// `PictureSlot`: one numbered picture (an image file cut into cells, a text, a drawn shape or
// nine-part frame, a screen capture or a movie) with its targets and the start values of the
// change that runs towards them, its effects, its queue of delayed commands and what the
// drawing step left behind; and the operations on one picture: show, move, erase, the
// property getter, the per-frame update and the save record.
//
// Units: positions in game pixels (map pixels for a map-relative picture), angles in tenths of
// a degree, zoom in percent, opacity 0 to 255, colour offsets -255 to 255. Frame counts of the
// common change and of queued commands are sixtieths of a second and go down by TicksPerFrame
// per frame; effect counters go down by 1 per frame.
//
// A slot is a plain value: copies carry every field (queue, filters and text included). Graph
// handles are plain numbers shared with the image table (picture_images.h), which owns the
// images and their cells and releases them by name; destroying a slot deletes no graph.
//
// Main thread only.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "display/text_object.h"


// The targets of a move. A move by the position uses (x0, y0); a move by the corners uses all
// four: top-left (x0, y0), top-right (x1, y1), bottom-left (x2, y2), bottom-right (x3, y3).
// kKeep keeps the pattern, opacity, zoom or angle (both zooms only together), blend 15 keeps
// the blend kind, colour bit 24 keeps the colour: by default a move keeps them all. delay >= 1
// queues the move; relative != 0 moves by offsets from where the picture starts.
struct PictureMove {
    static constexpr int32_t kKeep = -1000000;
    static constexpr int32_t kKeepBlend = 15;
    static constexpr int32_t kKeepColour = 0x1000000;
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0;
    int32_t pattern = kKeep, opacity = kKeep, blend = kKeepBlend, frames = 0;
    int32_t zoomX = kKeep, zoomY = kKeep, angle = kKeep, colour = kKeepColour, delay = 0, relative = 0;
};

struct PictureSlot {
    PictureSlot();
    // A fresh record with a number (tests and the list's own inserts).
    explicit PictureSlot(int32_t number) : PictureSlot() { Number = number; }
    // Every field at its declared value (what Reset starts from).
    struct ResetTag {};
    explicit PictureSlot(ResetTag) {}

    // Every field back to its fresh value, except `Text`, the image names, `DivisionHandles`,
    // the filter lists, `MovieVolume`, `MovieSpeed` and `ReloadPending`.
    void Reset();

    // Move towards the targets of `move` over its frames, by the position (x0, y0).
    void Move(const PictureMove& move);
    // The same by the four corners; a plain image picture becomes a four-corner one. A text or
    // sized picture moves by its position (x0, y0).
    void MoveEx(const PictureMove& move);
    // Fades the picture out over `frames` towards `colour`; 0 frames or less ends it at once.
    void Erase(int frames, int delay, int colour);
    // Ends the picture at once: erased, hidden, no image.
    void EraseNow();
    // Once per game frame (UpdatePictures): due delayed commands, typing, effect counters,
    // movie state, the common change and the end of an erase.
    void Update();

    // The save record (always the newest layout); true.
    bool WriteSave() const;
    // Reads one record; `reload` brings the image or the text layout back. False, with
    // SaveReadError set, when the record runs past the end of the buffer.
    bool ReadSave(bool reload);

    // The filtered copy and its filter list: dropped, the shared image put back. Nothing while
    // the picture has no filtered copy.
    void ReleaseImages();
    // Applies one filter entry (picture_filters.h) to the picture's filtered copy, making the
    // copy first when it has none. Nothing for a text or a shape; an entry whose copy cannot be
    // made is dropped from `Filters`.
    void ApplyFilters(const std::vector<int32_t>& filter);
    // After a fresh load of the image: forgets the filtered copy and applies every entry of
    // `Filters` again, in order.
    void ReapplyFilters();
    // One effect (type, three parameters, frames). Here: type 25 (all effects back to their
    // fresh values); the other types belong to the effect module.
    void SetEffect(int type, int a1, int a2, int a3, int frames);

    // ---- Fields, in the record's order ----------------------------------------------------
    int32_t ImageHandle = 0;          // whole image, capture or movie graph; 0 none (also: Image)
    int32_t PreviousImageHandle = 0;  // ImageHandle when the show began; non-zero continues
    TextObject Text;                  // a text picture's text (SourceText) and layout
    std::vector<int32_t> DivisionHandles;          // the cells, row by row, the table row's (also: Cells)
    std::vector<int32_t> PreviousDivisionHandles;  // kept by the loader; never read
    std::string RegisteredImageName;  // name last registered with the image table
    std::string ImageName;            // file, shape or special name; "" for a text picture (also: FileName)
    double X = 0, StartX = 0, Y = 0, StartY = 0;
    int32_t Pattern = 1, StartPattern = 1;
    int32_t Opacity = 0, StartOpacity = 0;
    int32_t BlendMode = 0, StartBlendMode = 0;
    int32_t RemainingFrames = 0;  // -1 when no change runs
    int32_t TotalFrames = 0;
    int32_t Angle = 0, StartAngle = 0;
    int32_t CellWidth = 0, StartCellWidth = 0;
    int32_t CellHeight = 0, StartCellHeight = 0;
    double ZoomX = 100.0, StartZoomX = 100.0;
    double ZoomY = 100.0, StartZoomY = 100.0;
    int32_t ColourRed = 0, ColourGreen = 0, ColourBlue = 0;
    int32_t StartColourRed = 0, StartColourGreen = 0, StartColourBlue = 0;
    int32_t WrapOffsetX = 0, WrapOffsetY = 0;
    std::array<double, 4> CornerX{}, StartCornerX{}, CornerY{}, StartCornerY{};
    uint8_t FourCorner = 0;
    // The delayed-command queue: entry k of both lists is one command. Integers: [0] wait,
    // [1] kind (0 show, 1 text show, 2 move, 3 erase, 4 sized show, 5 four-corner show,
    // 6 move by corners), then the arguments, last the relative flag. Texts: [0] the name or
    // text, [1] the trace line (test play with the debug window open). (Together also called
    // DelayedCommands.)
    std::vector<std::vector<std::string>> DelayedCommandTexts;
    std::vector<std::vector<int32_t>> DelayedCommandArgs;
    uint8_t IsText = 0;
    uint8_t IsSized = 0;  // a shape or a nine-part frame: DivisionsX/Y are its width and height
    uint8_t MapRelative = 0;
    uint8_t FrameTiled = 0;
    int16_t Anchor = 0, StartAnchor = 0;
    int32_t Number = -1;
    int32_t DivisionsX = 1, DivisionsY = 1;
    uint8_t Erasing = 0;
    uint8_t Erased = 0;
    uint8_t Hidden = 1;  // nothing to draw (also: NotShown)
    double DrawnLeft = -100.0, DrawnRight = -100.0, DrawnTop = -100.0, DrawnBottom = -100.0;
    std::array<double, 8> DrawnCorners{};
    // Effects 0 (flash), 17 (pulse), 1 (tint), 2 (shift), 3 (shake), 4 (magnify about a
    // point), 5/6 (blink), 7 (swing), 8-10 (pattern animation), 11 (pivot), 12 (extra zoom),
    // 13 (added angle), 14 (added opacity). Colours packed as 0xRRGGBB of percent channels.
    int32_t FlashColour = 0, FlashTotalFrames = 0, FlashRemainingFrames = 0;
    int32_t PulseColour = 0, PulseTotalFrames = 0, PulseRemainingFrames = 0;
    int32_t TintTarget = 0x646464, TintStart = 0x646464, TintTotalFrames = 0, TintRemainingFrames = 0;
    int32_t ShiftTarget1 = 0, ShiftStart1 = 0, ShiftTarget2 = 0, ShiftStart2 = 0;
    int32_t ShiftTotalFrames = 0, ShiftRemainingFrames = 0;
    int32_t ShakeAmount1 = 0, ShakeAmount2 = 0, ShakeCount = 0, ShakeHalfPeriod = 0, ShakeCounter = 0;
    int32_t ZoomPointTarget1 = 0, ZoomPointStart1 = 0, ZoomPointTarget2 = 0, ZoomPointStart2 = 0;
    int32_t ZoomPointPercentTarget = 100, ZoomPointPercentStart = 100;
    int32_t ZoomPointTotalFrames = 0, ZoomPointRemainingFrames = 0;
    int32_t BlinkColour = 0, BlinkPeriod = 0, BlinkPhase = 0, BlinkMode = 0;
    int32_t SwingAmount1 = 0, SwingAmount2 = 0, SwingCounter = 0, SwingHalfPeriod = 0, SwingPause = 0;
    int32_t AnimFirst = 0, AnimLast = 0, AnimCountdown = 0, AnimStepFrames = 0, AnimMode = 0, AnimPattern = 0;
    int32_t PivotTarget1 = 0, PivotStart1 = 0, PivotTarget2 = 0, PivotStart2 = 0;
    int32_t PivotTotalFrames = 0, PivotRemainingFrames = 0;
    int32_t ExtraZoomTarget1 = 100, ExtraZoomStart1 = 100, ExtraZoomTarget2 = 100, ExtraZoomStart2 = 100;
    int32_t ExtraZoomTotalFrames = 0, ExtraZoomRemainingFrames = 0;
    int32_t AngleOffsetTarget = 0, AngleOffsetStart = 0, AngleOffsetTotalFrames = 0, AngleOffsetRemainingFrames = 0;
    int32_t OpacityOffsetTarget = 0, OpacityOffsetStart = 0, OpacityOffsetTotalFrames = 0,
            OpacityOffsetRemainingFrames = 0;
    // Where the last show, move and effect ran (map, map event, common event, line); -1 none.
    int32_t LastShowMap = -1, LastShowEvent = -1, LastShowCommon = -1, LastShowLine = -1;
    int32_t LastMoveMap = -1, LastMoveEvent = -1, LastMoveCommon = -1, LastMoveLine = -1;
    int32_t LastEffectMap = -1, LastEffectEvent = -1, LastEffectCommon = -1, LastEffectLine = -1;
    int32_t Shape = -1;  // -1 image or text; 0 box, 1 line, 2 oval, 3 triangle, 4/5 gradients
    int32_t ShapeParameter = -1;
    int32_t Filled = 1;
    int32_t NearestNeighbour = 0;
    int32_t MoviePosition = -1;   // milliseconds
    int32_t MoviePlayState = -1;  // 1 playing, 0 paused or stopped
    int32_t MovieLoop = 0;
    int32_t MovieVolume = 100;  // percent
    int32_t MovieSpeed = 100;   // percent
    int32_t MovieRestorePending = 0;
    uint8_t TweenScaleActive = 0, TweenTurnActive = 0, TweenPivotActive = 0;
    std::vector<std::vector<int32_t>> Filters;         // type, three parameters, a fourth
    std::vector<std::vector<int32_t>> PendingFilters;  // applied again after a reload
    int32_t FilterScreen = -1;                         // the filtered copy; -1 none
    int32_t UnfilteredImage = -1;
    std::vector<int32_t> UnfilteredDivisions;
    int32_t MaskUse = 0;
    int32_t CaptureKind = 0;  // 2 the screen capture; -1 none (set by every show)
    int32_t ReloadPending = 0;
    int32_t Cut = 0, CutX = 0, CutWidth = 0, CutY = 0, CutHeight = 0;
    int32_t ImageWidth = 0, ImageHeight = 0;
    int32_t IsMovie = 0;
    int32_t LastDrawnOpacity = -1;
    int32_t Layer = 0;
    int32_t LineWidth = 1;
};

// Shows an image file, capture, movie (kind 0), or a shape or nine-part frame of the given
// size (kind 4). flags: bits 0-3 blend (15 keeps it), 0x100 map-relative, 0x200 tiled frame.
// colour: red x 65536 + green x 256 + blue (percent, 100 neutral); bit 24 keeps the colour.
// A failed show leaves the slot erased.
void ShowPicture(PictureSlot& slot, int divisionsX, int divisionsY, int x, int y, int pattern, int opacity,
                 int flags, int frames, int zoomX, int zoomY, int angle, int anchor, int colour, int delay,
                 int relative, int kind, const std::string& name);
// Shows an image placed by four corners; `kind` is stored with a queued show (5).
void ShowPictureQuad(PictureSlot& slot, int divisionsX, int divisionsY, int x0, int y0, int x1, int y1, int x2,
                     int y2, int x3, int y3, int pattern, int opacity, int flags, int frames, int zoomX,
                     int zoomY, int angle, int anchor, int colour, int delay, int relative, int kind,
                     const std::string& name);
// Shows a text (markers already expanded); always starts fresh.
void ShowTextPicture(PictureSlot& slot, int x, int y, int pattern, int opacity, int flags, int frames, int zoomX,
                     int zoomY, int angle, int anchor, int colour, int delay, int relative, const std::string& text);

// Picture property 0 to 24 (position, size, pattern, opacity, angle, zoom, mouse over, alive,
// typed out, zooms, corners, movie time and length, layer, anchor code); -1 for any other
// index or a property that does not apply.
int GetPictureProperty(PictureSlot& slot, int index);

// The line of the delayed-command trace for the debug log (kind 0 show, 1 move, 2 erase);
// empty unless the debug window is open and the picture is watched.
std::string TracePictureCommand(const PictureSlot& slot, int kind);
