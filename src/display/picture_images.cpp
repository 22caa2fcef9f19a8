/*
 * Loads picture images into a table that all pictures share, one row per name and division count,
 * and hands a row's graph and cells to a picture record. A name resolves under the data folder or,
 * with a "<<" prefix, under a folder built from the game title, and one that would leave its
 * folder counts as missing. KnownPictureFiles remembers names found on disk for
 * ReportPictureFileMissing. RefPictureImage marks names, and ReleaseUnusedPictureImages then drops
 * the rows of marked names no picture still uses and clears the marks.
 */
#include "display/picture_images.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/globals.h"
#include "common/paths.h"
#include "common/report_error.h"
#include "common/text.h"
#include "display/picture_list.h"
#include "display/picture_slot.h"
#include "gamedata/game_info.h"
#include "platform/files/file_read.h"
#include "platform/files/path_resolver.h"
#include "platform/movie/movie.h"
#include "platform/render/graph.h"
#include "state/system_state.h"

// Parallel columns indexed by row; each column gains and loses a row together with the others.
PictureImageTable PictureImages;
// Names marked for release, checked and emptied by ReleaseUnusedPictureImages.
std::map<std::string, int32_t> PictureReleaseCandidates;
// For a name marked with mode 0, the number of the picture that released it.
std::map<std::string, int32_t> PictureReleasedBy;
// Names already found on disk, with value 1, so later checks skip the file.
std::map<std::string, int32_t> KnownPictureFiles;

namespace {

// These names take a graph that the system state already holds, with no file.
constexpr char kScreenshotName[] = "<SCREENSHOT>";
constexpr char kMapScreenshotName[] = "<MAP_SCREENSHOT>";

// Where a picture name lies. `path` is what reports name and what the kit opens; `allowed` is
// false when the name would leave its folder (then the file counts as missing). `part` is the
// name without a "<<" folder prefix.
struct PicturePath {
    std::string path;
    std::string part;
    bool allowed = false;
};

PicturePath ResolvePictureName(const std::string& name) {
    PicturePath p;
    // Folder and part come from ExpandMyGamesPath with the game title; the part, with backslashes
    // made forward slashes, must resolve within the folder, and the resolved path then replaces
    // folder + part.
    if (name.size() >= 2 && name.compare(0, 2, "<<") == 0) {
        const std::string title = CurrentGameInfo.GameTitle();
        const std::string folder = ExpandMyGamesPath(name, title, 1);
        p.part = ExpandMyGamesPath(name, title, 2);
        p.path = folder + p.part;
        const std::optional<std::string> resolved =
            p.part.empty() ? std::nullopt : kit::ResolveScriptPath(ReplaceAll(p.part, "\\", "/"), folder);
        p.allowed = resolved.has_value();
        if (resolved) p.path = *resolved;
        return p;
    }
    p.part = name;
    // Without the prefix the path stays DataFolderPath + name even when the name resolves; an
    // empty name is never allowed.
    p.path = DataFolderPath + name;
    p.allowed = !name.empty() && kit::ResolveScriptPath(name, DataFolderPath).has_value();
    return p;
}

// At most 250 bytes of a path for a report, cut on a character boundary.
std::string ReportedPath(const std::string& path) {
    if (path.size() <= 250) return path;
    size_t end = 250;
    while (end > 0 && (static_cast<unsigned char>(path[end]) & 0xC0) == 0x80) --end;
    return path.substr(0, end);
}

// Empty and "<<ERROR>>" names fail without a report.
bool IsSilentName(const std::string& name) { return name.empty() || name == "<<ERROR>>"; }

void ReportFileMissing(const std::string& path) {
    ReportError(true, TranslateText(u"【ピクチャ表示】ファイル読み込みエラー"),
                FormatText(TranslateText(u"%s が見つかりません"), ReportedPath(path)), EventLocationText());
}

// Opens and closes the file: whether it can be read.
bool FileOpens(const PicturePath& p) {
    // A disallowed path fails without touching the disk.
    if (!p.allowed) return false;
    ReportPathTooLong(p.path.c_str());
    const int handle = kit::FileRead_open(p.path);
    if (handle < 0) return false;
    kit::FileRead_close(handle);
    return true;
}

// The movie volume 0 to 10000 for a percentage: 10000 - trunc((100 - v)^3) / 100.
int MovieVolumeFor(int percent) {
    // The same curve as PictureMovieVolume without the master volume: 100 gives 10000, 50 gives
    // 8750, 0 gives 0.
    const int64_t d = std::clamp<int64_t>(100 - static_cast<int64_t>(percent), -2000000, 2000000);
    return static_cast<int>(std::clamp<int64_t>(10000 - (d * d * d) / 100, INT32_MIN, INT32_MAX));
}

}  // namespace

int32_t PictureImageTable::Find(const std::string& name, int32_t columns, int32_t rows) const {
    for (size_t i = 0; i < Names.size(); ++i) {
        // Returns the first row matching the name and both division counts; the same name with
        // other counts is a separate row.
        if (DivisionsX[i] == columns && DivisionsY[i] == rows && Names[i] == name) return static_cast<int32_t>(i);
    }
    return -1;
}

void PictureImageTable::RemoveRow(size_t row) {
    if (row >= Names.size()) return;
    // The row's graph and cells are deleted before the row is erased from every column, keeping
    // the columns aligned.
    kit::DeleteGraph(Graphs[row]);
    for (const int32_t cell : Cells[row]) kit::DeleteGraph(cell);
    const auto at = [row](auto& column) { column.erase(column.begin() + static_cast<std::ptrdiff_t>(row)); };
    at(Names);
    at(Graphs);
    at(DivisionsX);
    at(DivisionsY);
    at(Cells);
    at(CellWidths);
    at(CellHeights);
    at(Widths);
    at(Heights);
    at(MovieFlags);
}

void PictureImageTable::ReleaseAll() {
    for (size_t row = 0; row < Names.size(); ++row) {
        kit::DeleteGraph(Graphs[row]);
        for (const int32_t cell : Cells[row]) kit::DeleteGraph(cell);
    }
    *this = PictureImageTable{};
}

void RefPictureImage(int mode, int32_t number, const std::string& name) {
    if (name.empty()) return;
    // Mode -1 cancels a mark; mode 0 marks the name and records the releasing picture; any other
    // mode marks it and leaves an earlier number in place.
    if (mode == -1) {
        PictureReleaseCandidates.erase(name);
    } else if (mode == 0) {
        PictureReleaseCandidates[name] = 1;
        PictureReleasedBy[name] = number;
    } else {
        PictureReleaseCandidates[name] = 1;
    }
}

void ReleaseUnusedPictureImages() {
    for (const auto& [name, marked] : PictureReleaseCandidates) {
        (void)marked;
        const auto by = PictureReleasedBy.find(name);
        const bool hasReleaser = by != PictureReleasedBy.end();
        bool used = false;
        // A name is kept if any picture shows it, except the releasing picture once it is erased.
        for (const PictureSlot& p : Pictures.Items) {
            if (p.ImageName != name) continue;
            if (hasReleaser && p.Number == by->second && p.Erased != 0) continue;
            used = true;
            break;
        }
        if (used) continue;
        // Removes every row with the name, whatever its division counts; the index advances only
        // past kept rows, since erasing shifts the next row into place.
        for (size_t row = 0; row < PictureImages.Names.size();) {
            if (PictureImages.Names[row] == name) {
                PictureImages.RemoveRow(row);
            } else {
                ++row;
            }
        }
    }
    // Marks last for one pass only.
    PictureReleaseCandidates.clear();
    PictureReleasedBy.clear();
}

std::optional<std::string> PictureImagePath(const std::string& name) {
    const PicturePath p = ResolvePictureName(name);
    if (!p.allowed) return std::nullopt;
    return p.path;
}

bool ReportPictureFileMissing(const std::string& name) {
    const auto known = KnownPictureFiles.find(name);
    // A cached hit returns at once; a miss is not cached, so the next call opens the file again.
    if (known != KnownPictureFiles.end() && known->second == 1) return true;
    const PicturePath p = ResolvePictureName(name);
    // A part starting with '<', such as the screenshot names, passes with no file check.
    if (!p.part.empty() && p.part[0] == '<') return true;
    if (FileOpens(p)) {
        KnownPictureFiles[name] = 1;
        return true;
    }
    if (!IsSilentName(name)) ReportFileMissing(p.path);
    return false;
}

bool LoadPictureImage(PictureSlot& slot, int32_t columns, int32_t rows, const std::string& name) {
    int32_t row = PictureImages.Find(name, columns, rows);
    if (row < 0) {
        const PicturePath p = ResolvePictureName(name);
        int handle = -1;
        // Screenshot names use handles from the system state and skip the file check and the load.
        if (name == kScreenshotName) {
            handle = CurrentSystemState.ScreenShotGraph;
        } else if (name == kMapScreenshotName) {
            handle = CurrentSystemState.MapShotGraph;
        } else {
            if (!FileOpens(p)) {
                if (!IsSilentName(name)) ReportFileMissing(p.path);
                return false;
            }
            handle = kit::LoadGraph(p.path);
            if (handle == -1) {
                ReportError(true, TranslateText(u"【ピクチャ表示】ファイル読み込みエラー"),
                            FormatText(TranslateText(u"%s を読み込みましたが画像データにできませんでした。メモリ不足の疑いがあります。"),
                                       ReportedPath(p.path)),
                            EventLocationText());
                return false;
            }
        }
        // IsMovieFile judges by path, but any graph on which PlayMovieToGraph does not return -1
        // is treated as a movie and restarted from 0.
        slot.IsMovie = IsMovieFile(p.path) ? 1 : 0;
        if (kit::PlayMovieToGraph(handle) != -1) {
            kit::SeekMovieToGraph(handle, 0);
            kit::PlayMovieToGraph(handle);
            // The first movie volume follows the BGM master volume alone; a path containing
            // "_loop." or "_LOOP." loops.
            kit::SetMovieVolumeToGraph(MovieVolumeFor(CurrentSystemState.BgmMasterVolume), handle);
            slot.IsMovie = 1;
            slot.MovieLoop = (p.path.find("_loop.") != std::string::npos || p.path.find("_LOOP.") != std::string::npos) ? 1 : 0;
            slot.MoviePosition = 0;
            slot.MoviePlayState = 1;
            slot.MovieVolume = 100;
            slot.MovieSpeed = 100;
        } else {
            // -1 marks a non-movie here; the flags below store it as no loop.
            slot.MovieLoop = -1;
        }
        int width = 0;
        int height = 0;
        kit::GetGraphSize(handle, &width, &height);
        int32_t dx = columns;
        int32_t dy = rows;
        // 10000 cells or more only reach here from a damaged save (shows refuse them first):
        // cut like an oversized division rather than making millions of graphs.
        if (dx > width || dy > height || static_cast<int64_t>(dx) * dy >= 10000) {
            ReportError(true,
                        FormatText(TranslateText(u"分割数が画像サイズより大きすぎます！ 横%d分割 縦%d分割  サイズX=%d Y=%d"),
                                   dx, dy, width, height),
                        EventLocationText(), "");
            dx = 1;
            dy = 1;
        }
        // Integer division: a width of 100 in 3 columns gives cells 33 wide, so the last pixel
        // column is in no cell.
        const int32_t cellWidth = width / std::max(1, dx);
        const int32_t cellHeight = height / std::max(1, dy);
        std::vector<int32_t> cells;
        // Cells are stored row by row, cell c of row r at index r x dx + c; zero or negative
        // counts give no cells.
        if (dx > 0 && dy > 0) {
            cells.reserve(static_cast<size_t>(dx) * static_cast<size_t>(dy));
            for (int32_t r = 0; r < dy; ++r) {
                for (int32_t c = 0; c < dx; ++c) {
                    cells.push_back(kit::DerivationGraph(c * cellWidth, r * cellHeight, cellWidth, cellHeight, handle));
                }
            }
        }
        PictureImages.Names.push_back(name);
        PictureImages.Graphs.push_back(handle);
        PictureImages.DivisionsX.push_back(dx);
        PictureImages.DivisionsY.push_back(dy);
        PictureImages.Cells.push_back(std::move(cells));
        PictureImages.CellWidths.push_back(cellWidth);
        PictureImages.CellHeights.push_back(cellHeight);
        PictureImages.Widths.push_back(width);
        PictureImages.Heights.push_back(height);
        // Bit 0 is the movie flag and bit 1 the loop flag, so a looping movie stores 3.
        PictureImages.MovieFlags.push_back((slot.MovieLoop == 1 ? 2 : 0) + (slot.IsMovie == 1 ? 1 : 0));
        row = static_cast<int32_t>(PictureImages.Size()) - 1;
    }
    const size_t r = static_cast<size_t>(row);
    slot.ImageHandle = PictureImages.Graphs[r];
    // The old cell list and cell sizes are saved before the row's values overwrite them.
    slot.PreviousDivisionHandles = slot.DivisionHandles;
    slot.DivisionHandles = PictureImages.Cells[r];
    slot.StartCellWidth = slot.CellWidth;
    slot.StartCellHeight = slot.CellHeight;
    slot.CellWidth = PictureImages.CellWidths[r];
    slot.CellHeight = PictureImages.CellHeights[r];
    slot.ImageWidth = PictureImages.Widths[r];
    slot.ImageHeight = PictureImages.Heights[r];
    // Movie flags come from the row, so a cached load gets what the first load found; the playback
    // fields above are set only on the first load.
    slot.IsMovie = PictureImages.MovieFlags[r] & 1;
    slot.MovieLoop = (PictureImages.MovieFlags[r] >> 1) & 1;
    // Shape -1 marks the record as an image, not a shape.
    slot.Shape = -1;
    slot.Filled = 1;
    slot.DivisionsX = PictureImages.DivisionsX[r];
    slot.DivisionsY = PictureImages.DivisionsY[r];
    return true;
}
