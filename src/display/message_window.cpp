// The message window and the choice window (message_window.h).
#include "display/message_window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "catalog/catalog.h"
#include "common/globals.h"
#include "common/report_error.h"
#include "display/image_cache.h"
#include "gamedata/database.h"
#include "gamedata/game_info.h"
#include "platform/render/draw.h"
#include "platform/render/graph.h"
#include "state/input_state.h"
#include "state/interpreter_handle.h"
#include "sound/sound_manager.h"
#include "state/run_state.h"
#include "state/system_state.h"

// Both pointers start as null, and CloseActiveWindows skips whichever one is still null.
MessageWindow* ActiveMessageWindow = nullptr;
ChoiceWindow* ActiveChoiceWindow = nullptr;

void CloseActiveWindows() {
    // Closing a window also releases the interpreter that waits for it, if that interpreter still
    // lives.
    if (ActiveMessageWindow != nullptr) ActiveMessageWindow->Close();
    if (ActiveChoiceWindow != nullptr) ActiveChoiceWindow->Close();
}

namespace {

// The owner's cells when it still exists, else null.
const WindowOwner* LiveOwner(const WindowOwner& owner) {
    // A record with no wait flag is the empty WindowOwner that Close stores. Otherwise, the slot
    // and generation must still name a live interpreter before Close writes through the record's
    // pointers.
    if (owner.waitFlag == nullptr) return nullptr;
    return IsLive(InterpreterHandle{owner.slot, owner.generation}) ? &owner : nullptr;
}

// The window images of system database type 10: row `data`'s file (item 0) and count (item 1).
std::string WindowImageFile(int32_t data) {
    std::string file;
    // A row past the type's data count gives an empty file name and a count of 1.
    if (SystemDatabase.GetDataCount(10) > data) SystemDatabase.GetString(file, 10, data, 0);
    return file;
}
int32_t WindowImageCount(int32_t data) {
    return SystemDatabase.GetDataCount(10) > data ? SystemDatabase.GetNumber(10, data, 1) : 1;
}

bool TypedOut(const TextObject& text) {
    // The text counts as typed out once the whole part of Progress plus the hidden bytes reaches
    // the shown text's size. Example: Progress 9.7, HiddenBytes 3, size 12: 9 + 3 = 12, so it is
    // typed out.
    return static_cast<int64_t>(std::trunc(text.Progress)) + text.HiddenBytes >=
           static_cast<int64_t>(text.ShownText.size());
}

// Confirm, cancel, or a left click where the game lets the mouse close windows.
bool ClosePressed() {
    return CurrentInput.ConfirmPressed != 0 || CurrentInput.CancelPressed != 0 ||
           (CurrentSystemState.WindowMouseInput == 1 && CurrentInput.MouseLeftPressed != 0);
}

// The scale is kept at 1 or more, so layout divisions by it never divide by zero.
int ScreenScaleAtLeastOne() { return std::max(1, ScreenScale); }

// Cuts `whole` into columns x rows cells after it in `cells` (row by row).
void CutCells(int32_t whole, int32_t cellW, int32_t cellH, int32_t columns, int32_t rows, std::vector<int32_t>& cells) {
    // cells[0] is the whole image, and cell (row, column) sits at 1 + row * columns + column; in a
    // 3 x 3 cut, the centre cell is at index 5.
    cells.assign(1, whole);
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t column = 0; column < columns; ++column) {
            cells.push_back(kit::DerivationGraph(column * cellW, row * cellH, cellW, cellH, whole));
        }
    }
}

}  // namespace

// ---- Message window ----

MessageWindow::~MessageWindow() {
    if (CursorImage != -1) kit::DeleteGraph(CursorImage);
}

void MessageWindow::LoadImages() {
    // Besides replacing the cursor image, this also resets the open, delay, layout and cursor
    // state, so it doubles as a reset of the window.
    kit::DeleteGraph(CursorImage);
    CursorImage = -1;
    OpenDelay = 0;
    Open = 0;
    CursorVisible = 0;
    LaidOut = 0;
    const std::string file = WindowImageFile(0);
    // At least one row, so that CursorHeight / CursorRows and the counter's modulo never divide by
    // zero.
    CursorRows = std::max(1, WindowImageCount(0));
    // A 1 x 1 load without a cell list returns only an uncached whole image; the window deletes it
    // itself.
    CursorImage = LoadDividedImage(1, 1, nullptr, false, file);
    CursorLoaded = CursorImage != -1 ? 1 : 0;
    ColoursDirty = 1;
    CursorWidth = CursorHeight = 0;
    if (CursorLoaded != 0) kit::GetGraphSize(CursorImage, &CursorWidth, &CursorHeight);
    CursorCounter = 0;
}

void MessageWindow::Layout() {
    const SystemState& s = CurrentSystemState;
    // A value of -1 selects the default position: X is a twentieth of half the screen width, and Y
    // is 9.5/15 of the height. For a 640 x 480 screen, the origin is (16, 304). Other values are
    // game pixels times ScreenScale.
    OriginX = static_cast<float>(s.MessageWindowX == -1 ? (ScreenWidth / 2) / 20 : s.MessageWindowX * ScreenScale);
    OriginY = static_cast<float>(s.MessageWindowY == -1 ? static_cast<int>(ScreenHeight * 9.5 / 15)
                                                        : s.MessageWindowY * ScreenScale);
    LaidOut = 1;
}

void MessageWindow::Update() {
    RunState& run = CurrentRun;
    run.MessageFinished = 0;
    run.ShowingText = Open != 0 ? 1 : 0;
    // The counter spends 5 frames on each cursor row; with 4 rows it runs 0..19, and the row shown
    // is counter / 5.
    CursorCounter = static_cast<int32_t>((int64_t{CursorCounter} + 1) % (int64_t{CursorRows} * 5));

    // An owner that has gone (map change, parallel event switched off, load) takes its
    // message with it.
    if ((Open != 0 || !run.PendingMessageText.empty()) && run.PendingMessageOwnerKind == 1 &&
        LiveOwner(run.PendingMessageOwner) == nullptr) {
        Close();
        return;
    }

    // During the delay, neither typing nor input happens; the window is laid out again on the
    // frame the delay reaches zero.
    if (OpenDelay > 0) {
        if (--OpenDelay == 0) Layout();
        return;
    }
    Advance();

    if (Open != 0) {
        // A close request is ignored while the message is held for choices, because the choice
        // window's close decides then.
        if (run.MessageHeldForChoices == 0 && run.MessageCloseRequest != 0) {
            Close();
            return;
        }
        // A key wait inside the text shows the cursor and returns, so the press that ends the wait
        // cannot also close the window in the same frame.
        if (KeyWait != 0) {
            CursorVisible = 1;
            if (ClosePressed()) KeyWait = 0;
            return;
        }
        // MessageFinished is set on every frame the text stays typed out, and the choice window
        // compares it with MessageHeldForChoices. A held message hides its cursor and stays open
        // until the choices close and set MessageCloseAfterChoices.
        if (TypedOut(*this)) {
            run.MessageFinished = 1;
            CursorVisible = 1;
            if (run.MessageHeldForChoices == 0) {
                if (ClosePressed() || AutoClose != 0) Close();
            } else {
                CursorVisible = 0;
                if (run.MessageCloseAfterChoices != 0) Close();
            }
        }
        return;
    }

    // A pending message opens on the update after it is handed over. For data version 315 and
    // later, its wait before typing comes from MessageWaitSnapshot; otherwise it comes from the
    // current TextWait.
    if (!run.PendingMessageText.empty()) {
        Open = 1;
        run.WindowShown = 1;
        Speed = BaseSpeed = CurrentSystemState.TextSpeed;
        LastSource.clear();
        SourceText = run.PendingMessageText;
        OpenDelay = CurrentGameInfo.GameDataVersion() >= 315 ? run.MessageWaitSnapshot : CurrentSystemState.TextWait;
        RenderText(*this, false, 0.0, 1.0, 1.0);
        Layout();
        return;
    }
    // WindowShown is cleared only once, on the first idle update after a message has been laid
    // out.
    if (LaidOut != 0) {
        LaidOut = 0;
        run.WindowShown = 0;
    }
}

void MessageWindow::Close() {
    RunState& run = CurrentRun;
    CursorVisible = 0;
    SourceText.clear();
    Open = 0;
    // Only a live owner of kind 1 gets its wait flag cleared; the rest of the hand-over is reset
    // in every case, so the same text cannot open again.
    if (run.PendingMessageOwnerKind == 1) {
        if (const WindowOwner* owner = LiveOwner(run.PendingMessageOwner)) *owner->waitFlag = 0;
    }
    run.MessageCloseRequest = 0;
    run.PendingMessageText.clear();
    run.PendingMessageOwnerKind = -1;
    run.PendingMessageOwner = WindowOwner{};
    run.WindowShown = 0;
    run.MessageHeldForChoices = 0;
    run.MessageCloseAfterChoices = 0;
}

void MessageWindow::Draw() {
    if (CursorLoaded != 0 && CursorVisible != 0 && CursorImage != -1) {
        const SystemState& s = CurrentSystemState;
        // With SoftModeFlag at 1 or more, the cursor is drawn with alpha 254 instead of without
        // blending.
        if (SoftModeFlag >= 1) {
            kit::SetDrawBlendMode(kit::kBlendModeAlpha, 254);
        } else {
            kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
        }
        // The cursor image holds its rows stacked vertically. Example: height 64 with 4 rows gives
        // h = 16; a counter of 13 selects row 2, so srcY = 32.
        const int32_t h = CursorHeight / CursorRows;
        const int32_t srcY = (CursorCounter / 5) * h;
        // The cursor is centred horizontally on PauseCursorX.
        const int32_t x = s.PauseCursorX - CursorWidth / 2;
        const int scale = ScreenScaleAtLeastOne();
        // When scaled, the current row is cut into a temporary derived graph, stretched, and
        // deleted again on every draw.
        auto drawStretched = [&](int x1, int y1, int x2, int y2) {
            const int cell = kit::DerivationGraph(0, srcY, CursorWidth, h, CursorImage);
            kit::DrawExtendGraph(x1, y1, x2, y2, cell, 1);
            kit::DeleteGraph(cell);
        };
        if (s.MessageWindowY == -1) {
            // With the default window position, the cursor sits at 14.2/15 of the screen height,
            // ignoring PauseCursorY.
            const int32_t y = static_cast<int32_t>(ScreenHeight * 14.2 / 15);
            if (scale == 1) {
                kit::DrawRectGraph(x, y, 0, srcY, CursorWidth, h, CursorImage, 1);
            } else {
                drawStretched(x * scale, y, (x + CursorWidth) * scale, (h + static_cast<int32_t>(TileSize * 14.2)) * scale);
            }
        } else {
            int32_t y = s.PauseCursorY + s.MessageWindowY;
            // y is capped at 14.5/15 of the screen height first, then floored at 0, so the floor
            // wins on a very small screen.
            y = std::min(y, static_cast<int32_t>(ScreenHeight * 14.5 / 15));
            if (y < 0) y = 0;
            if (scale == 1) {
                kit::DrawRectGraph(x, y, 0, srcY, CursorWidth, h, CursorImage, 1);
            } else {
                drawStretched(x * scale, y * scale, (x + CursorWidth) * scale, (y + h) * scale);
            }
        }
    }
    // The text is drawn only once the open delay has run out.
    if (OpenDelay <= 0) {
        kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
        RenderText(*this, true, 0.0, 1.0, 1.0);
    }
}

// ---- Choice window ----

ChoiceWindow::~ChoiceWindow() { FreeImages(); }

void ChoiceWindow::FreeImages() {
    // CursorImage is deleted here only when it was loaded; on the failed-cut path, LoadImages
    // deletes it itself. The cell lists hold their whole image at [0], so deleting every entry
    // also frees the frame and cursor images.
    if (CursorLoaded != 0) kit::DeleteGraph(CursorImage);
    for (int32_t handle : FrameCells) kit::DeleteGraph(handle);
    for (int32_t handle : CursorCells) kit::DeleteGraph(handle);
    FrameCells.clear();
    CursorCells.clear();
    CursorImage = -1;
    FrameLoaded = CursorLoaded = 0;
}

void ChoiceWindow::LoadImages() {
    FreeImages();
    const std::string frameFile = WindowImageFile(1);
    const std::string cursorFile = WindowImageFile(2);
    // Both frame counts are at least 1, so the cell-height division and the counter's modulo stay
    // valid.
    CursorFrames = LoadFrames = std::max(1, WindowImageCount(2));

    FrameCellW = FrameCellH = 0;
    const int32_t frame = LoadDividedImage(1, 1, nullptr, false, frameFile);
    if (frame != -1) {
        int w = 0, h = 0;
        kit::GetGraphSize(frame, &w, &h);
        // The frame is cut into 3 x 3 equal cells, and leftover pixels are dropped; a 100 x 100
        // image gives 33 x 33 cells.
        FrameCellW = w / 3;
        FrameCellH = h / 3;
        CutCells(frame, FrameCellW, FrameCellH, 3, 3, FrameCells);
        FrameLoaded = 1;
    }

    CursorCellW = CursorCellH = 0;
    CursorImage = LoadDividedImage(1, 1, nullptr, false, cursorFile);
    if (CursorImage == -1) return;
    int w = 0, h = 0;
    kit::GetGraphSize(CursorImage, &w, &h);
    CursorCellW = w / 3;
    // Each frame takes 3 rows. Example: an image 96 high with 4 frames gives cells 96 / 12 = 8
    // high. The product is taken in 64 bits.
    CursorCellH = static_cast<int32_t>(h / (int64_t{3} * LoadFrames));
    if (CursorCellH == 0) {
        // Too many frames for the image: the cursor cannot be cut and is left out.
        ReportError(true, TranslateText(u"システムデータベース タイプ10「ウィンドウ画像」、データ2の"),
                    TranslateText(u"選択肢カーソル指定の「縦分割数」が[画像サイズ/3]を超えています！"),
                    TranslateText(u"「縦分割数」を減らしてください。一部環境でゲームが強制終了する可能性があります。"));
        kit::DeleteGraph(CursorImage);
        CursorImage = -1;
        CursorCellW = 0;
        return;
    }
    // With 3 columns and 3 * frames rows, frame f's nine cells start at index 1 + 9f.
    CutCells(CursorImage, CursorCellW, CursorCellH, 3, 3 * LoadFrames, CursorCells);
    CursorLoaded = 1;
}

int32_t ChoiceWindow::LineTop(int32_t line) const {
    // Out-of-range lines, negative ones included, have top 0.
    return line >= 0 && static_cast<size_t>(line) < LineTops.size() ? LineTops[static_cast<size_t>(line)] : 0;
}

int32_t ChoiceWindow::LineHeight(int32_t line) const {
    // A line past the tops table (the empty line after the last line feed) counts as height 0.
    if (line < 0 || static_cast<size_t>(line) >= LineTops.size() || static_cast<size_t>(line) >= LineHeights.size()) {
        return 0;
    }
    return LineHeights[static_cast<size_t>(line)];
}

void ChoiceWindow::OpenChoices() {
    RunState& run = CurrentRun;
    const int32_t count = run.PendingChoiceCount;
    // The initial position is used once and reset to 0. The clamp then maps, for example, 5 with 3
    // choices to 2, and anything to 0 when there are no choices.
    Cursor = CurrentSystemState.ChoiceInitialPosition;
    CurrentSystemState.ChoiceInitialPosition = 0;
    Cursor = std::clamp(Cursor, 0, std::max(0, count - 1));
    // Only choices held with a message take TextWait as their delay; otherwise the 4 frames set by
    // Update remain.
    if (run.MessageHeldForChoices != 0) OpenDelay = CurrentSystemState.TextWait;
    LastSource.clear();
    SourceText = run.PendingChoiceText;

    // Instant is forced on just for this layout call, so every line is placed at once, and is
    // restored on both paths.
    const uint8_t instant = Instant;
    Instant = 1;
    RenderText(*this, false, 0.0, 1.0, 1.0);
    // Nothing placed on any line, or no count to pick from: the cancel index at once.
    if (LineTops.empty() || count < 1) {
        Instant = instant;
        // Cursor is set before Close, so the owner's branch state receives the cancel index + 2.
        Cursor = run.PendingChoiceCancel;
        Close();
        run.ChoiceResult = Cursor;
        return;
    }
    Instant = instant;
    // The cursor steps forward past lines of height 0, at most count steps, so if every line is
    // empty it ends where it started.
    for (int32_t step = 0; step < count && LineHeight(Cursor) == 0; ++step) Cursor = (Cursor + 1) % count;
    run.ChoiceCursorIndex = Cursor;

    // The box is as wide as the widest line and reaches the last line's top plus its height; data
    // older than version 230 adds 26 to both.
    BoxW = LineWidths.empty() ? 0 : *std::max_element(LineWidths.begin(), LineWidths.end());
    const size_t last = LineTops.size() - 1;
    BoxH = LineTops[last] + (last < LineHeights.size() ? LineHeights[last] : 0);
    if (CurrentGameInfo.GameDataVersion() < 230) {
        BoxW += 26;
        BoxH += 26;
    }
}

void ChoiceWindow::MoveCursor(int32_t step, int32_t count) {
    // The double modulo keeps negative steps in range: cursor 0, step -1, count 3 gives ((-1 % 3)
    // + 3) % 3 = 2.
    Cursor = ((Cursor + step) % count + count) % count;
    for (int32_t n = 0; n < count && LineHeight(Cursor) == 0; ++n) Cursor = ((Cursor + step) % count + count) % count;
}

void ChoiceWindow::Update() {
    RunState& run = CurrentRun;
    const SystemState& s = CurrentSystemState;
    const InputState& in = CurrentInput;
    // The phase runs 0..139 in steps of 3, and the alpha follows a triangle between 185 and 255:
    // phase 0 gives 255, phase 70 gives 185.
    PulsePhase = (PulsePhase + 3) % 140;
    PulseAlpha = std::abs(PulsePhase - 70) + 185;
    CursorCounter = static_cast<int32_t>((int64_t{CursorCounter} + 1) % (int64_t{CursorFrames} * 5));

    // An owner that has gone takes its choices with it, unwritten.
    if (!run.PendingChoiceText.empty() && run.PendingChoiceOwner.interpreter != nullptr &&
        LiveOwner(run.PendingChoiceOwner) == nullptr) {
        Close();
        run.ChoiceResult = -1;
        return;
    }

    // Attached choices wait until their message is typed out; free ones while a message is.
    if (run.MessageHeldForChoices != run.MessageFinished) {
        // -1 in ChoiceResult means there is no result this frame.
        run.ChoiceResult = -1;
        return;
    }
    if (OpenDelay > 0) {
        // The delay counts down 3 per frame once the box is fully faded in, and 1 per frame
        // otherwise.
        OpenDelay -= FadeAlpha == 255 ? 3 : 1;
        return;
    }
    Advance();
    // The box fades in by 64 per frame up to 255 while it is shown and visible, and fades out by
    // 60 per frame down to 0.
    FadeAlpha = Shown != 0 && BoxVisible != 0 ? std::min(FadeAlpha + 64, 255) : std::max(FadeAlpha - 60, 0);

    if (Open != 0) {
        // Input is taken only after every choice line has been typed out.
        if (!TypedOut(*this)) return;
        // The count is at least 1, so the modulo in MoveCursor cannot divide by zero.
        const int32_t count = std::max(1, run.PendingChoiceCount);
        const int32_t options = run.PendingChoiceOptions;
        if (run.ChoiceCloseRequest != 0) {
            // Option bit 4 makes a close request end with 100; without it, the line under the
            // cursor is handed over.
            if ((options & 4) != 0) Cursor = 100;
            Close();
            return;
        }
        // Every input of the frame is taken in turn; only the first close hands its result over.
        if (in.Dir4Repeat == 8) {
            // A repeat value of 8 moves the cursor up and 2 moves it down; each move plays the
            // cursor sound when one is assigned.
            MoveCursor(-1, count);
            sound::PlaySeIfAssigned(s.ChoiceCursorSe);
        } else if (in.Dir4Repeat == 2) {
            MoveCursor(1, count);
            sound::PlaySeIfAssigned(s.ChoiceCursorSe);
        }
        run.ChoiceCursorIndex = Cursor;  // the line under the cursor, kept after the close
        if (in.ConfirmPressed != 0) {
            Close();
            sound::PlaySeIfAssigned(s.ChoiceConfirmSe);
        }
        const int32_t cancel = run.PendingChoiceCancel;
        if (cancel != -1 && in.CancelPressed != 0) {
            Cursor = cancel;
            Close();
            sound::PlaySeIfAssigned(s.ChoiceCancelSe);
        }
        // Option bits 1 and 2 let left and right close the choices with 98 and 99, using the
        // cancel sound.
        if ((options & 1) != 0 && in.LeftPressed != 0) {
            Cursor = 98;
            Close();
            sound::PlaySeIfAssigned(s.ChoiceCancelSe);
        }
        if ((options & 2) != 0 && in.RightPressed != 0) {
            Cursor = 99;
            Close();
            sound::PlaySeIfAssigned(s.ChoiceCancelSe);
        }
        // Hovering selects the first line whose rectangle strictly contains the pointer. The
        // padding is min(margin, 4) / scale and 3 / scale: with margin 6 and scale 2 it is 2 and
        // 1, and with scale 4 the vertical padding is 0.
        if (s.WindowMouseInput == 1) {
            const int scale = ScreenScaleAtLeastOne();
            const bool newLayout = CurrentGameInfo.GameDataVersion() >= 230;
            for (size_t i = 0; i < LineTops.size() && i < LineHeights.size(); ++i) {
                if (LineHeights[i] == 0) continue;
                int32_t x1, x2, y1, y2;
                if (newLayout) {
                    const int32_t p = std::min(s.ChoiceMarginX, 4) / scale;
                    const int32_t q = 3 / scale;
                    x1 = BoxX - p;
                    x2 = BoxX + BoxW + p;
                    y1 = LineTops[i] - q + BoxY + s.ChoiceMarginY;
                    y2 = LineTops[i] + LineHeights[i] + BoxY + s.ChoiceMarginY + q;
                } else {
                    OldCursorRect(static_cast<int32_t>(i), &x1, &y1, &x2, &y2);
                }
                if (in.MouseX > x1 && in.MouseX < x2 && in.MouseY > y1 && in.MouseY < y2) {
                    Cursor = static_cast<int32_t>(i);
                    break;
                }
            }
            // A left click closes the choices with the line under the cursor, even when the
            // pointer is over no line.
            if (in.MouseLeftPressed != 0) {
                Close();
                sound::PlaySeIfAssigned(s.ChoiceConfirmSe);
            }
            if (cancel != -1 && in.MouseRightPressed != 0) {
                Cursor = cancel;
                Close();
                sound::PlaySeIfAssigned(s.ChoiceCancelSe);
            }
        }
        // On every frame the choices are open and typed out, ChoiceResult takes the cursor as the
        // closes above left it.
        run.ChoiceResult = Cursor;
        return;
    }

    if (!run.PendingChoiceText.empty()) {
        // Opening waits 4 frames before typing unless OpenChoices chooses otherwise; OpenChoices
        // may also close the choices at once and hand over the cancel index.
        Open = 1;
        run.WindowShown = 1;
        OpenDelay = 4;
        Shown = 1;
        OpenChoices();
        if (Open == 0) return;  // closed at once: no window to place
        // The setting is read as a signed byte: 0 hides the box and resets the fade, 1 shows it,
        // and any other value keeps the previous BoxVisible.
        const int32_t boxUp = static_cast<int8_t>(s.ShowChoiceWindow);
        if (boxUp == 0) {
            BoxVisible = 0;
            FadeAlpha = 0;
        } else if (boxUp == 1) {
            BoxVisible = 1;
        }
        const int scale = ScreenScaleAtLeastOne();
        // By default, the box is centred on x = TileSize * 10 and y = 170 / scale. Example:
        // TileSize 32 and a box 200 wide give BoxX = 320 - 100 = 220.
        BoxX = (s.ChoiceWindowX == -1 ? TileSize * 10 : s.ChoiceWindowX) - BoxW / 2;
        BoxY = s.ChoiceWindowY == -1 ? 170 / scale - BoxH / 2 : s.ChoiceWindowY;
        // Text starts at the box's left edge and its top margin (scaled) for data version 230 and
        // later; older data insets it by 2 + TileSize * 4 / 10 on both axes, which is 14 for a
        // tile size of 32.
        if (CurrentGameInfo.GameDataVersion() >= 230) {
            OriginX = static_cast<float>(BoxX * scale);
            OriginY = static_cast<float>((s.ChoiceMarginY + BoxY) * scale);
        } else {
            const int32_t m = static_cast<int32_t>(TileSize * 4 / 10);
            OriginX = static_cast<float>((m + 2 + BoxX) * scale);
            OriginY = static_cast<float>((BoxY + 2 + m) * scale);
        }
        Shown = 1;
        return;
    }
    if (Shown != 0) {
        Shown = 0;
        run.WindowShown = 0;
    }
    // While no choices are pending or open, ChoiceResult is -1 on every update.
    run.ChoiceResult = -1;
}

void ChoiceWindow::Close() {
    RunState& run = CurrentRun;
    SourceText.clear();
    Open = 0;
    Shown = 0;
    const int32_t slot = run.PendingChoiceSlot;
    if (slot != -1) {
        if (const WindowOwner* owner = LiveOwner(run.PendingChoiceOwner)) {
            // The slot is the choice command's indent as the data gives it.
            if (slot >= 0 && slot < owner->branchStateCount) owner->branchStates[slot] = Cursor + 2;
            *owner->waitFlag = 0;
        }
    }
    // Clearing the slot and owner means that a second close in the same frame finds nothing to
    // write.
    run.PendingChoiceText.clear();
    run.PendingChoiceSlot = -1;
    run.PendingChoiceOwner = WindowOwner{};
    run.WindowShown = 0;
    run.ChoiceCloseRequest = 0;
    run.MessageCloseRequest = 0;
    FadeAlpha = 0;
    // A message held for the choices is marked to close on its next update, when it sees
    // MessageCloseAfterChoices.
    run.MessageCloseAfterChoices = run.MessageHeldForChoices;
}

void ChoiceWindow::OldCursorRect(int32_t line, int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2) const {
    // k selects fixed offsets by tile size: 48 gives 3, 40 gives 2, 32 gives 1, and any other size
    // 0.
    const int32_t k = TileSize == 48 ? 3 : TileSize == 40 ? 2 : TileSize == 32 ? 1 : 0;
    const int32_t tenth2 = TileSize * 2 / 10;
    const int32_t tenth4 = TileSize * 4 / 10;
    *x1 = BoxX + (k == 0 ? -4 : -9) + tenth2 + (k < 3 ? 1 : -4) + tenth4;
    *x2 = BoxX + BoxW + (k == 0 ? -9 : 3) + (k >= 2 ? 10 : 0) + (k == 3 ? 8 : 0) - tenth4;
    *y1 = LineTop(line) + BoxY + tenth4 + (k == 0 ? 1 : 0);
    *y2 = LineTop(line) + LineHeight(line) + BoxY + tenth4 + 3;
}

void ChoiceWindow::DrawNineCells(const std::vector<int32_t>& cells, size_t first, int32_t cellW, int32_t cellH,
                                 int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    // Nine cells from `first` are needed; an emptied or too-short list draws nothing.
    if (first + 9 > cells.size()) return;
    const int scale = ScreenScaleAtLeastOne();
    // Corner cells keep their size; edges stretch along one axis and the centre along both.
    // Coordinates are logical pixels, scaled only when drawn.
    const int32_t xs[4] = {x1, x1 + cellW, x2 - cellW, x2};
    const int32_t ys[4] = {y1, y1 + cellH, y2 - cellH, y2};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            kit::DrawExtendGraph(xs[column] * scale, ys[row] * scale, xs[column + 1] * scale, ys[row + 1] * scale,
                                 cells[first + static_cast<size_t>(row * 3 + column)], 1);
        }
    }
}

void ChoiceWindow::Draw() {
    if (Shown == 0) return;
    const SystemState& s = CurrentSystemState;
    const bool newLayout = CurrentGameInfo.GameDataVersion() >= 230;
    if (FadeAlpha > 0 && FrameLoaded != 0) {
        // At full alpha the frame is drawn without blending; while fading, it is drawn with alpha
        // blending at FadeAlpha.
        kit::SetDrawBlendMode(FadeAlpha >= 255 ? kit::kBlendModeNoBlend : kit::kBlendModeAlpha, FadeAlpha);
        int32_t x1, x2, y1, y2;
        if (newLayout) {
            x1 = BoxX - s.ChoiceMarginX;
            x2 = BoxX + BoxW + s.ChoiceMarginX;
            y1 = BoxY;
            y2 = BoxY + BoxH + 2 * s.ChoiceMarginY;
        } else {
            const int32_t k = TileSize == 48 ? 3 : TileSize == 40 ? 2 : TileSize == 32 ? 1 : 0;
            x1 = k == 0 ? BoxX - 1 : BoxX;
            x2 = BoxX + BoxW + (k == 0 ? -8 : 3) + (k >= 2 ? 10 : 0) + (k == 3 ? 3 : 0);
            y1 = BoxY;
            y2 = BoxY + BoxH + (k == 0 ? -10 : 2) + (k == 3 ? 10 : 0);
            // Data version 228 and later adds 6 more to the bottom for a tile size of 40.
            if (k == 2 && CurrentGameInfo.GameDataVersion() >= 228) y2 += 6;
        }
        // Index 1 skips the whole image stored at [0].
        DrawNineCells(FrameCells, 1, FrameCellW, FrameCellH, x1, y1, x2, y2);
    }
    // The cursor waits for the box to be fully faded in, unless the box is hidden; a negative
    // Cursor draws no cursor.
    if ((BoxVisible == 0 || FadeAlpha == 255) && Cursor >= 0 && CursorLoaded != 0) {
        kit::SetDrawBlendMode(s.ChoiceCursorDrawMode == 1 ? kit::kBlendModeAdd : kit::kBlendModeAlpha, PulseAlpha);
        // The frame is counter / 5, capped at the last frame.
        const int32_t frame = std::min(CursorFrames - 1, CursorCounter / 5);
        int32_t x1, x2, y1, y2;
        if (newLayout) {
            const int scale = ScreenScaleAtLeastOne();
            const int32_t p = std::min(s.ChoiceMarginX, 4) / scale;
            const int32_t q = 3 / scale;
            x1 = BoxX - p;
            x2 = BoxX + BoxW + p;
            y1 = LineTop(Cursor) + BoxY + s.ChoiceMarginY - q;
            y2 = LineTop(Cursor) + LineHeight(Cursor) + BoxY + s.ChoiceMarginY + q;
        } else {
            OldCursorRect(Cursor, &x1, &y1, &x2, &y2);
        }
        // Frame f's cells start at 9f + 1, past the whole image.
        DrawNineCells(CursorCells, static_cast<size_t>(9 * frame + 1), CursorCellW, CursorCellH, x1, y1, x2, y2);
    }
    // The blend mode is reset so that the text and any later drawing are not blended.
    kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
    if (OpenDelay <= 0) RenderText(*this, true, 0.0, 1.0, 1.0);
}
