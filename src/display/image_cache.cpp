/*
 * Loads images from the data folder into the global Images, whose parallel tables are indexed by
 * load order: a name-to-index map, cell counts, and handle lists. Each list holds the whole graph
 * first, then its cell graphs row by row. LoadImageCached adds each name once, and CachedImage,
 * CachedImageIndex and CachedImageNames read the tables back. ReloadImageCache re-reads the files
 * of existing entries, and ClearImageCache deletes every graph and resets the tables.
 * LoadDividedImage reads a file the same way but records nothing in Images, so its caller owns the
 * graphs.
 */
#include "display/image_cache.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/globals.h"
#include "common/paths.h"
#include "common/report_error.h"
#include "platform/files/file_read.h"
#include "platform/files/path_resolver.h"
#include "platform/render/graph.h"
#include "common/construction_order.h"

namespace {

// The path of a data-folder image name, or nullopt when the name may not be used (it leaves
// the game folder, names a drive or is otherwise refused by the script-path rules).
std::optional<std::string> ImagePath(const std::string& name) {
    // The name is checked below the data folder, which start-up makes an absolute path.
    if (!kit::ResolveScriptPath(name, DataFolderPath)) return std::nullopt;
    return DataFolderPath + name;
}

// Appends the cells of `whole` (cx x cy) to `handles` row by row.
void AppendCells(int whole, int32_t cx, int32_t cy, std::vector<int32_t>& handles) {
    // Cell size is integer division: a 100x50 image cut 3x2 gives 33x25 cells, and the leftover
    // pixels on the right and bottom are unused. Counts of 0 or below add no cells.
    int w = 0;
    int h = 0;
    kit::GetGraphSize(whole, &w, &h);
    if (cx <= 0 || cy <= 0) return;
    const int cw = w / cx;
    const int ch = h / cy;
    for (int32_t y = 0; y < cy; ++y) {
        // In a list that begins with the whole graph, cell (x, y) lands at index 1 + y*cx + x.
        for (int32_t x = 0; x < cx; ++x) handles.push_back(kit::DerivationGraph(x * cw, y * ch, cw, ch, whole));
    }
}

// The suffix test ignores case; it only chooses which error is reported.
bool IsMovieName(const std::string& name) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* ext : {".MP4", ".OGV", ".MPG", ".AVI"}) {
        if (upper.size() >= 4 && upper.compare(upper.size() - 4, 4, ext) == 0) return true;
    }
    return false;
}

void ReportMissing(const std::string& name) {
    ReportError(true, TranslateText(u"■LoadGraphic error:以下のファイルが見つかりません"),
                FormatText(TranslateText(u"■エラー:「%s」が見つかりません\n"), name),
                TranslateText(u"ファイル読み込みエラー　※このままプレイを続行すると強制終了の恐れがあります"));
}

}  // namespace

bool LoadImageCached(int32_t a, int32_t b, int32_t mode, const std::string& name) {
    // A name already cached returns true without reading the file again.
    if (Images.Images.count(name) != 0) return true;
    if (name.empty()) return false;
    const std::optional<std::string> path = ImagePath(name);
    if (path) ReportPathTooLong(path->c_str());
    // A refused name is not read, and it is reported as missing just like an absent file.
    const std::optional<std::vector<uint8_t>> bytes = path ? kit::FileRead_whole(*path) : std::nullopt;
    if (!bytes) {
        ReportMissing(name);
        return false;
    }
    const int whole = kit::CreateGraphFromMem(bytes->data(), static_cast<int64_t>(bytes->size()));
    if (whole < 0) {
        if (IsMovieName(name)) {
            ReportError(true, TranslateText(u"■LoadGraphic error:動画ファイルは読み込めません"), name, "");
        } else {
            ReportError(true, TranslateText(u"【アクセスエラー】ファイルにアクセスできませんでした。 "),
                        TranslateText(u"WindowsVistaの場合「管理者として実行」でゲームを起動することで問題が解消されます。"),
                        name);
        }
        return false;
    }
    int w = 0;
    int h = 0;
    kit::GetGraphSize(whole, &w, &h);
    int32_t cx = a;
    int32_t cy = b;
    // In mode 1, a and b are cell sizes in pixels and become counts: 640x480 with 32 and 48 gives
    // 20x10 cells. Other modes take a and b as counts, and a size of 0 or below gives 0 cells.
    if (mode == 1) {
        cx = a > 0 ? w / a : 0;
        cy = b > 0 ? h / b : 0;
    }
    // The new entry's index is the next free slot, which keeps the map, the cell counts and the
    // handle lists aligned.
    const int32_t index = static_cast<int32_t>(Images.ImageHandles.size());
    Images.Images[name] = index;
    Images.ImageCellsX.push_back(cx);
    Images.ImageCellsY.push_back(cy);
    Images.ImageHandles.push_back({whole});
    AppendCells(whole, cx, cy, Images.ImageHandles.back());
    return true;
}

const std::vector<int32_t>* CachedImage(const std::string& name) {
    const int32_t index = CachedImageIndex(name);
    // The pointer goes into Images' vector, so a later load or clear can invalidate it.
    return index < 0 ? nullptr : &Images.ImageHandles[static_cast<size_t>(index)];
}

int32_t CachedImageIndex(const std::string& name) {
    const auto it = Images.Images.find(name);
    // Map entries outside the handle table read as -1.
    if (it == Images.Images.end() || it->second < 0 ||
        it->second >= static_cast<int32_t>(Images.ImageHandles.size())) {
        return -1;
    }
    return it->second;
}

std::vector<std::string> CachedImageNames() {
    // Indexes that no name maps to stay empty strings.
    std::vector<std::string> names(Images.ImageHandles.size());
    for (const auto& [name, index] : Images.Images) {
        if (index >= 0 && static_cast<size_t>(index) < names.size()) names[static_cast<size_t>(index)] = name;
    }
    return names;
}

// Mode 0 decodes into the existing whole graph and leaves its cells as they are. Mode 1 deletes
// every handle and rebuilds them from the stored cell counts. Other modes only read the files.
void ReloadImageCache(int32_t mode) {
    for (const auto& [name, index] : Images.Images) {
        if (name.empty() || index < 0 || index >= static_cast<int32_t>(Images.ImageHandles.size())) continue;
        const std::optional<std::string> path = ImagePath(name);
        const std::optional<std::vector<uint8_t>> bytes = path ? kit::FileRead_whole(*path) : std::nullopt;
        if (!bytes) {
            ReportError(true,
                        FormatText(TranslateText(u"■ReLoadGraphic error:ファイル %s が見つかりません\n%s"),
                                   DataFolderPath + name, name),
                        TranslateText(u"ファイル読み込みエラー"), "");
            // A missing file leaves the entry's handles unchanged.
            continue;
        }
        std::vector<int32_t>& handles = Images.ImageHandles[static_cast<size_t>(index)];
        if (mode == 0) {
            if (!handles.empty()) kit::ReCreateGraphFromMem(bytes->data(), static_cast<int64_t>(bytes->size()), handles[0]);
        } else if (mode == 1) {
            for (const int32_t handle : handles) kit::DeleteGraph(handle);
            handles.clear();
            const int whole = kit::CreateGraphFromMem(bytes->data(), static_cast<int64_t>(bytes->size()));
            // A file that no longer decodes leaves the image without handles: it draws nothing.
            if (whole < 0) continue;
            handles.push_back(whole);
            AppendCells(whole, Images.ImageCellsX[static_cast<size_t>(index)],
                        Images.ImageCellsY[static_cast<size_t>(index)], handles);
        }
    }
}

bool ClearImageCache() {
    LogFrameCall("ClearImageCache");
    for (const auto& handles : Images.ImageHandles) {
        for (const int32_t handle : handles) kit::DeleteGraph(handle);
    }
    // Assigning a fresh object empties the map and all the parallel vectors.
    Images = ImageCache();
    return true;
}

int32_t LoadDividedImage(int32_t cellsX, int32_t cellsY, std::vector<int32_t>* cells, bool quiet,
                         const std::string& name) {
    // -1 is the failure result for an empty name, an unreadable file or a failed decode.
    if (name.empty()) return -1;
    const std::optional<std::string> path = ImagePath(name);
    if (path) ReportPathTooLong(path->c_str());
    const std::optional<std::vector<uint8_t>> bytes = path ? kit::FileRead_whole(*path) : std::nullopt;
    if (!bytes) {
        if (!quiet) {
            ReportError(true,
                        FormatText(TranslateText(u"■ファイル %s (分割 %d,%d)が見つかりません\n"), DataFolderPath + name,
                                   cellsX, cellsY),
                        TranslateText(u"ファイル読み込みエラー"), "");
        }
        return -1;
    }
    const int whole = kit::CreateGraphFromMem(bytes->data(), static_cast<int64_t>(bytes->size()));
    if (whole < 0) {
        ReportError(true, FormatText(TranslateText(u"【ERROR】 ファイル[ %s ]が正常に読み込めませんでした。"), name), "",
                    EventLocationText());
        return -1;
    }
    // The cell list is filled only when there is more than one cell; otherwise it is left
    // untouched.
    if (cells != nullptr && (cellsX > 1 || cellsY > 1)) {
        cells->clear();
        cells->push_back(whole);
        AppendCells(whole, cellsX, cellsY, *cells);
    }
    return whole;
}

// Constructed at the kConstructImages priority among the program's static objects.
[[gnu::init_priority(kConstructImages)]] ImageCache Images;
