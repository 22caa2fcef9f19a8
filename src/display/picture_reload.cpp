/*
 * Reloads graphics in a fixed order: window images, image cache, icons, picture images, screen
 * buffers, the transition image, and a tile refresh request for the next frame. The picture part
 * first reloads or remakes each row of the shared image table, then remakes the two capture graphs
 * from their soft images. In mode 1 it then binds the capture rows to those graphs and rebinds
 * every image picture to a row, with filters applied again. Masks are restored last.
 * ReleaseImageByName drops rows by name and rebinds the pictures that show it.
 */
#include "display/picture_reload.h"

#include <algorithm>
#include <optional>
#include <string>

#include "common/frame_call_log.h"
#include "common/paths.h"
#include "display/font_cache.h"
#include "display/image_cache.h"
#include "display/mask_state.h"
#include "display/message_window.h"
#include "display/picture_images.h"
#include "display/picture_list.h"
#include "display/picture_slot.h"
#include "platform/render/graph.h"
#include "state/run_state.h"
#include "state/system_state.h"

namespace {

constexpr char kScreenshotName[] = "<SCREENSHOT>";
constexpr char kMapScreenshotName[] = "<MAP_SCREENSHOT>";

// The capture names match exactly, with case.
bool IsCaptureName(const std::string& name) { return name == kScreenshotName || name == kMapScreenshotName; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Only ASCII a-z are folded; every other byte, including those of multibyte names, must
        // match exactly.
        const auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        if (up(a[i]) != up(b[i])) return false;
    }
    return true;
}

// The cells of a whole image cut into columns x rows, row by row.
std::vector<int32_t> CutCells(int32_t graph, int32_t columns, int32_t rows) {
    std::vector<int32_t> cells;
    // Counts below 1 are taken as 1. A 100x60 image cut 3x2 gives 33x30 cells, so the last column
    // of pixels lies in no cell.
    columns = std::max(1, columns);
    rows = std::max(1, rows);
    int w = 0;
    int h = 0;
    kit::GetGraphSize(graph, &w, &h);
    const int cw = w / columns;
    const int ch = h / rows;
    cells.reserve(static_cast<size_t>(columns) * static_cast<size_t>(rows));
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t k = 0; k < columns; ++k) cells.push_back(kit::DerivationGraph(k * cw, r * ch, cw, ch, graph));
    }
    return cells;
}

// Drops a picture's filtered copy (its cells and screen) before its image is loaded anew.
void DropFilteredCopy(PictureSlot& p) {
    for (const int32_t cell : p.DivisionHandles) kit::DeleteGraph(cell);
    kit::DeleteGraph(p.FilterScreen);
    // -1 marks a picture without a filtered copy; the reload loops test FilterScreen != -1.
    p.FilterScreen = -1;
    p.UnfilteredImage = -1;
}

// Binds a picture again to the table row of its name and cut (made when missing).
void RebindPicture(PictureSlot& p) {
    // A sized picture is loaded with a 3x3 cut, and its DivisionsX and DivisionsY are put back
    // afterwards in case the load changes them.
    if (p.IsSized != 0) {
        const int32_t width = p.DivisionsX;
        const int32_t height = p.DivisionsY;
        LoadPictureImage(p, 3, 3, p.ImageName);
        p.DivisionsX = width;
        p.DivisionsY = height;
    } else {
        LoadPictureImage(p, p.DivisionsX, p.DivisionsY, p.ImageName);
    }
    // A cut picture shows only its rectangle, as when it was shown.
    if (p.Cut != 0) {
        // With cells 64 wide and a cut 40 wide, the picture shows 40.
        p.CellWidth = std::min(p.CellWidth, p.CutWidth);
        p.CellHeight = std::min(p.CellHeight, p.CutHeight);
    }
}

// A name whose image comes from a file (a "<<" prefix names a folder) or from a capture;
// shapes have none.
bool HasLoadableImage(const std::string& name) {
    if (name.empty()) return false;
    if (name[0] != '<') return true;
    // A name starting with '<' is loadable only with a "<<" prefix or as one of the capture names.
    return name.compare(0, 2, "<<") == 0 || IsCaptureName(name);
}

void ReloadAll(int mode) {
    if (ActiveChoiceWindow != nullptr) ActiveChoiceWindow->LoadImages();
    if (ActiveMessageWindow != nullptr) ActiveMessageWindow->LoadImages();
    ReloadImageCache(mode);
    Fonts.LoadIconImages();
    ReloadPictureImages(mode);
    CurrentRun.CreateScreenBuffers();
    CurrentRun.SetTransitionImage(-2, 0, 0);
    // The next frame loads the tile sets first.
    CurrentRun.TileRefreshRequest = 1;
}

}  // namespace

void ReloadGraphicsInPlace() { ReloadAll(0); }

void ReloadGraphics() {
    LogFrameCall("ReloadGraphics");
    ReloadAll(1);
}

void ReloadPictureImages(int mode) {
    PictureImageTable& table = PictureImages;
    for (size_t row = 0; row < table.Size(); ++row) {
        const std::string& name = table.Names[row];
        // The capture rows are bound to the captures made anew below.
        if (IsCaptureName(name)) {
            // In mode 1 the old capture cells go now; the row gets its graph and new cells further
            // down, once the captures exist again.
            if (mode == 1) {
                for (const int32_t cell : table.Cells[row]) kit::DeleteGraph(cell);
                table.Cells[row].clear();
            }
            continue;
        }
        const std::optional<std::string> path = PictureImagePath(name);
        // Mode 0 reads the file again into the row's existing graph handle and keeps its cells. A
        // name with no path is skipped.
        if (mode == 0) {
            if (path) kit::ReloadGraph(*path, table.Graphs[row]);
            continue;
        }
        // Mode 1 deletes the cells and then the graph. A new graph is loaded, and the row's stored
        // cut is applied to it again.
        for (const int32_t cell : table.Cells[row]) kit::DeleteGraph(cell);
        kit::DeleteGraph(table.Graphs[row]);
        if (path) ReportPathTooLong(path->c_str());
        // A file that has gone leaves -1: its pictures draw nothing, without a report.
        table.Graphs[row] = path ? kit::LoadGraph(*path) : -1;
        table.Cells[row] = CutCells(table.Graphs[row], table.DivisionsX[row], table.DivisionsY[row]);
    }

    for (PictureSlot& p : Pictures.Items) {
        // Every picture whose MoviePosition is not negative is flagged so that its movie state is
        // restored.
        if (p.MoviePosition >= 0) p.MovieRestorePending = 1;
    }

    SystemState& state = CurrentSystemState;
    for (auto [graph, soft] : {std::pair{&state.MapShotGraph, state.MapShotSoftImage},
                               std::pair{&state.ScreenShotGraph, state.ScreenShotSoftImage}}) {
        if (soft == -1) continue;
        const int32_t replaced = *graph;
        *graph = kit::CreateGraphFromSoftImage(soft);
        // The old handle is deleted only in mode 1, and only when it differs from the new one.
        if (mode == 1 && replaced != -1 && replaced != *graph) kit::DeleteGraph(replaced);
    }

    if (mode == 1) {
        for (size_t row = 0; row < table.Size(); ++row) {
            const std::string& name = table.Names[row];
            if (!IsCaptureName(name)) continue;
            // The capture rows share their handle with the system state rather than owning a
            // separate copy.
            table.Graphs[row] = name == kScreenshotName ? state.ScreenShotGraph : state.MapShotGraph;
            table.Cells[row] = CutCells(table.Graphs[row], table.DivisionsX[row], table.DivisionsY[row]);
        }
        for (PictureSlot& p : Pictures.Items) {
            // Text pictures and pictures whose names need no image (shapes) keep what they have.
            if (p.IsText != 0 || !HasLoadableImage(p.ImageName)) continue;
            const bool filtered = p.FilterScreen != -1;
            if (filtered) DropFilteredCopy(p);
            RebindPicture(p);
            // Filters are applied again whenever the picture has any, even when it had no filtered
            // copy before.
            if (!p.Filters.empty()) p.ReapplyFilters();
        }
    }

    // Masks come last, after every picture handle has been replaced.
    Masks.RestoreMasks();
}

bool ReleaseImageByName(std::string_view name) {
    LogFrameCall("ReleaseImageByName");
    // The index moves on only when nothing was removed, because RemoveRow closes the gap and the
    // next row takes the same index.
    for (size_t row = 0; row < PictureImages.Size();) {
        if (SameIgnoringCase(PictureImages.Names[row], name)) {
            PictureImages.RemoveRow(row);
        } else {
            ++row;
        }
    }
    for (PictureSlot& p : Pictures.Items) {
        if (p.IsText != 0 || !SameIgnoringCase(p.ImageName, name)) continue;
        const bool filtered = p.FilterScreen != -1;
        if (filtered) DropFilteredCopy(p);
        // The row is gone, so LoadPictureImage loads the file again and makes a new row for this
        // name and cut.
        RebindPicture(p);
        if (filtered) p.ReapplyFilters();
    }
    return true;
}
