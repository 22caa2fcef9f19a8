/*
 * Draws the loading screen and the start-up window title, and registers the game's archive files
 * with the archive layer. LoadImages reads the background (setting string 9, its <RAND> tags
 * expanded from a value ReleaseImages kept) and the bar image (string 10, where <LIGHT> picks
 * additive blending) into the file-scope Loading state. DrawLoadingPicture draws them for each
 * step, and loads them again once ArchivesReady is 1 if one lay outside the data folder.
 * RegisterArchives finds the files for its mode and passes each to PreloadArchiveFile, which skips
 * paths it already registered and either preloads the file or, in ArchiveMode 2, reads it whole
 * and mounts it.
 */
#include "shell/loading_screen.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "archive/archive_detection.h"
#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/frame_call_log.h"
#include "common/globals.h"
#include "common/paths.h"
#include "common/platform_rand.h"
#include "common/text.h"
#include "gamedata/game_info.h"
#include "platform/system/clock.h"
#include "platform/render/draw.h"
#include "platform/system/event_pump.h"
#include "platform/files/file_read.h"
#include "platform/font/font.h"
#include "platform/files/fs.h"
#include "platform/render/graph.h"
#include "platform/files/path_resolver.h"
#include "platform/render/window.h"
#include "platform/system/system_info.h"
#include "archive/archive_layer.h"
#include "archive/archive_protected.h"
#include "shell/game_ini.h"

int ArchiveMode = -1;
int ArchivesReady = 0;

namespace {

// The state of both loading images: index 0 is the background, index 1 the progress bar. A handle
// of -1 means no image. outside[i] is 1 while that image's path failed the data-folder check, so
// that it is tried again later.
struct LoadingScreenState {
    int images[2] = {-1, -1};
    int widths[2] = {0, 0};
    int heights[2] = {0, 0};
    int outside[2] = {0, 0};
    bool additive = false;
    // Set by ReleaseImages and used by the next LoadImages to expand the background's <RAND> tags,
    // so the chosen background changes from one run start to the next.
    uint32_t keptRandom = 0;
};
LoadingScreenState Loading;

// Outside ArchiveMode 2, archives of this size or larger are refused by PreloadArchiveFile.
constexpr int64_t kPreloadLimitBytes = 134'217'728;        // 128 MB
// The available memory is never counted above this, even on a machine that reports more.
constexpr uint64_t kUsableMemoryCap = 3'145'728'000ULL;   // 3000 MB

std::string GameString(int index) { return CurrentGameInfo.SettingString(index); }

// <TITLE> becomes setting string 0 and <TITLE_PLUS> setting string 8.
std::string ReplaceTitleTags(std::string text) {
    text = ReplaceAll(std::move(text), "<TITLE>", GameString(0));
    return ReplaceAll(std::move(text), "<TITLE_PLUS>", GameString(8));
}

std::string SoftModeText() { return SoftModeFlag >= 1 ? TranslateText(u"【ソフトウェアモード】") : ""; }

// Errors are collected over both images and shown together at the end, so one failed image does
// not stop the other from loading.
void LoadImages() {
    std::string errors;
    for (int i = 0; i < 2; ++i) {
        std::string name = GameString(9 + i);
        if (name.empty()) continue;
        // Only the background's name gets <RAND> tags expanded, for example "back<RAND3>.png" with
        // keptRandom 7 becomes "back2.png".
        if (i == 0) name = ExpandRandomTags(name, Loading.keptRandom);
        if (i == 1) {
            const size_t at = name.find("<LIGHT>");
            if (at != std::string::npos) {
                // Seven characters is the length of "<LIGHT>". The bar's name is used without the
                // tag, and the bar is then drawn with additive blending.
                name.erase(at, 7);
                Loading.additive = true;
            }
        }
        const std::string path = GameFolder + DataFolderName + name;
        // A path that is not yet in the data folder (for example, before the archives are ready)
        // is marked outside and left unloaded; DrawLoadingPicture calls LoadImages again once
        // ArchivesReady is 1.
        if (IsInDataFolder(path, ArchiveMode, ArchivesReady) != 1) {
            Loading.outside[i] = 1;
            continue;
        }
        Loading.outside[i] = 0;
        if (ReportPathTooLong(path.c_str())) continue;
        // Deletes the old handle before loading again, so that repeated calls do not leave earlier
        // images loaded.
        if (Loading.images[i] != -1) kit::DeleteGraph(Loading.images[i]);
        Loading.images[i] = kit::LoadGraph(path);
        if (Loading.images[i] == -1) {
            errors += FormatText(TranslateText(u"%s が見つかりません"), name) + "\r\n\r\n";
            continue;
        }
        kit::GetGraphSize(Loading.images[i], &Loading.widths[i], &Loading.heights[i]);
    }
    // Missing images are reported on screen in yellow at (10, 120) for 1.5 seconds, and loading
    // then carries on without them.
    if (!errors.empty()) {
        kit::SetFontSize(14);
        kit::DrawString(10, 120, errors, kit::GetColor(255, 255, 0));
        kit::ScreenFlip();
        kit::WaitTimer(1500);
    }
}

void ReleaseImages() {
    // Reseeds from the millisecond counter and keeps one random value for the next LoadImages.
    PlatformSrand(static_cast<uint32_t>(kit::GetNowCount()));
    Loading.keptRandom = static_cast<uint32_t>(PlatformRand());
    for (int i = 0; i < 2; ++i) {
        kit::DeleteGraph(Loading.images[i]);
        Loading.images[i] = -1;
    }
    // Only the bar's size is cleared. The background's size may stay, but with its handle at -1 it
    // is not drawn.
    Loading.widths[1] = 0;
    Loading.heights[1] = 0;
}

void DrawLoadingPicture(int step) {
    // Once the archives are registered, images that failed the data-folder check are loaded on the
    // next picture.
    if ((Loading.outside[0] != 0 || Loading.outside[1] != 0) && ArchivesReady == 1) LoadImages();
    kit::ClearDrawScreen();
    kit::SetDrawBlendMode(kit::kBlendModeAlpha, 255);
    const int scale = ScreenScale;
    if (Loading.images[0] != -1) {
        kit::DrawExtendGraph(0, 0, Loading.widths[0] * scale, Loading.heights[0] * scale, Loading.images[0], 1);
    }
    // Negative steps are the fade-in, so the bar is drawn only from step 0 on. Its position is
    // setting shorts 19 and 20, given in game pixels and scaled.
    if (step >= 0 && Loading.images[1] != -1) {
        kit::SetDrawBlendMode(Loading.additive ? kit::kBlendModeAdd : kit::kBlendModeAlpha, 255);
        const int x = CurrentGameInfo.SettingShort(19) * scale;
        const int y = CurrentGameInfo.SettingShort(20) * scale;
        // The bar's shown width is step percent of its image width, for example step 50 with a
        // 200-pixel image gives 100 pixels (times the scale). Above step 100 the clip is wider
        // than the image, so the bar stays full.
        const int shown = static_cast<int>(static_cast<int64_t>(step) * Loading.widths[1] / 100);
        // The bar grows from the left: the image is drawn whole and clipped to the part shown.
        kit::SetDrawArea(x, y, x + shown * scale, y + Loading.heights[1] * scale);
        kit::DrawExtendGraph(x, y, x + Loading.widths[1] * scale, y + Loading.heights[1] * scale,
                             Loading.images[1], 1);
        kit::SetDrawArea(0, 0, ScreenWidth, ScreenHeight);
    }
    // Bit 1 of setting byte 33 turns on the black fade-in for steps -100 to -1, and bit 2 the
    // fade-out for steps 101 to 199. Step -100 gives alpha 255, -50 gives 127, and 150 gives 127.
    const int fades = CurrentGameInfo.SettingByte(33);
    int blackAlpha = -1;
    if (step < 0 && (fades & 1) != 0) blackAlpha = (-step * 255) / 100;
    if (step > 100 && (fades & 2) != 0) blackAlpha = ((step - 100) * 255) / 100;
    if (blackAlpha >= 0) {
        kit::SetDrawBlendMode(kit::kBlendModeAlpha, blackAlpha);
        kit::DrawBox(0, 0, ScreenWidth, ScreenHeight, kit::GetColor(0, 0, 0), 1);
    }
    // The blend mode goes back to no blending before the flip, so later drawing does not inherit
    // the fade.
    kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
    kit::ScreenFlip();
}

// The available physical memory, capped; 0 when unknown.
uint64_t UsableMemoryBytes() { return std::min(kit::AvailableMemoryBytes(), kUsableMemoryCap); }

// The archive extension's characters with "/" of the data folder name replaced by it.
std::string DataArchiveName(std::string_view extension) {
    // For example, a data folder name "Data/" with extension ".ext" gives "Data.ext".
    std::string name = DataFolderName;
    if (!name.empty() && name.back() == '/') name.pop_back();
    return name + std::string(extension);
}

bool PlainFileExists(const std::string& path) {
    // The game path is first mapped to a host path. If that mapping fails, the file counts as
    // absent.
    const std::optional<std::string> host = kit::ResolveDataPath(path);
    return host && kit::FileExists(*host);
}

}  // namespace

std::string ExpandRandomTags(std::string_view name, uint32_t value) {
    std::string out;
    size_t at = 0;
    while (true) {
        // When "<RAND" has no closing '>' after it, the loop stops and the rest of the name, that
        // tag included, is copied unchanged.
        const size_t tag = name.find("<RAND", at);
        const size_t close = tag == std::string_view::npos ? tag : name.find('>', tag);
        if (close == std::string_view::npos) break;
        out.append(name.substr(at, tag - at));
        const std::string number(name.substr(tag + 5, close - tag - 5));
        // A missing or non-numeric count reads as 0 and is raised to 1, so "<RAND>" always becomes
        // "1". With value 10 and "<RAND4>", the result is 10 mod 4 + 1 = 3.
        int n = std::atoi(number.c_str());
        if (n < 1) n = 1;
        out += std::to_string(value % static_cast<uint32_t>(n) + 1);
        at = close + 1;
    }
    out.append(name.substr(at));
    return out;
}

std::string WindowTitleText(int step) {
    const bool utf8 = CurrentGameInfo.Utf8Data == 1;
    if (step == -1) {
        // Custom title strings (setting 12 for the normal title, 11 during start-up) are used only
        // for UTF-8 game data. Otherwise the built-in text is used.
        std::string text = utf8 ? GameString(12) : std::string();
        if (text.empty()) text = TranslateText(u"<TITLE><TITLE_PLUS>　 <SOFT>　 F4:画面変更 / F8:情報変更");
        // The normal title never shows the software-mode note.
        return ReplaceAll(ReplaceTitleTags(std::move(text)), "<SOFT>", "");
    }
    std::string text = utf8 ? GameString(11) : std::string();
    if (!text.empty()) {
        // A custom start-up title gets the software-mode note whenever SoftModeFlag is 1 or more.
        text = ReplaceAll(ReplaceTitleTags(std::move(text)), "<SOFT>", SoftModeText());
    } else {
        text = std::string(TranslateText(u"起動中です、初期化処理を行っています")) + " <GUAGE>" + "  <SOFT>";
    }
    // Step 2, for example, gives two filled and two empty marks, and steps above 4 count as 4. The
    // second <SOFT> replacement only reaches the built-in text, where the note appears only when
    // SoftModeFlag is exactly 1.
    if (text.find("<GUAGE>") != std::string::npos) {
        const int done = std::clamp(step, 0, 4);
        std::string gauge;
        for (int i = 0; i < done; ++i) gauge += TranslateText(u"■ ");
        for (int i = done; i < 4; ++i) gauge += TranslateText(u"□ ");
        text = ReplaceAll(std::move(text), "<GUAGE>", gauge);
        text = ReplaceAll(std::move(text), "<SOFT>", SoftModeFlag == 1 ? SoftModeText() : "");
    }
    return text;
}

void UpdateWindowTitle(int step) {
    if (step < -1 || step > 4) return;
    kit::SetMainWindowText(WindowTitleText(step));
    // Pumping the messages lets the new title show while start-up blocks the main loop. The normal
    // title (step -1) does not pump them.
    if (step >= 0) kit::ProcessMessage();
}

void ShowLoadingScreen(int step) {
    // The log entry is written before the step is checked, so out-of-range steps are logged too.
    if (FrameCallLog != nullptr) FrameCallLog->push_back("ShowLoadingScreen " + std::to_string(step));
    if (step == -999) {
        ReleaseImages();
    } else if (step == -1000) {
        LoadImages();
    } else if (step >= -100 && step <= 199) {
        DrawLoadingPicture(step);
    }
}

bool RegisterArchives(int mode, int formatNumber, const ArchiveKeyMaterial& keyMaterial,
                      std::string_view keyString, std::string_view extension) {
    if (mode == -1) {
        // Clears the lists of paths, mounted image pointers and buffers together, so no pointer
        // outlives its buffer.
        PreloadedArchivePaths.clear();
        MountedArchiveImages.clear();
        ArchiveImageBuffers.clear();
        return true;
    }
    bool result = false;
    const std::string dataArchive = GameFolder + DataArchiveName(extension);
    if (mode == 0) {
        // When the single data archive exists beside the data folder, it is the only archive
        // registered in mode 0.
        if (PlainFileExists(dataArchive)) return PreloadArchiveFile(dataArchive, formatNumber, keyMaterial, keyString);
        for (const std::u16string& candidate : BasicFolderCandidates) {
            std::string folder = WideToUtf8(candidate.c_str());
            if (!folder.empty() && folder.back() == '/') folder.pop_back();
            const std::string path = GameFolder + DataFolderName + folder + std::string(extension);
            // Otherwise each basic-folder candidate's archive inside the data folder is tried. The
            // result is that of the last candidate found, and false when none exists.
            if (PlainFileExists(path)) result = PreloadArchiveFile(path, formatNumber, keyMaterial, keyString);
        }
        return result;
    }
    if (mode != 1) return false;
    // In mode 1 the data archive is usually found among the paths registered in mode 0, so it
    // returns true at once. A failed preload is tried once more.
    if (PlainFileExists(dataArchive)) {
        if (!PreloadArchiveFile(dataArchive, formatNumber, keyMaterial, keyString)) {
            return PreloadArchiveFile(dataArchive, formatNumber, keyMaterial, keyString);
        }
        return true;
    }
    const std::optional<std::string> folder = kit::ResolveDataPath(DataFolderPath);
    if (!folder) return false;
    const auto entries = kit::ListFolder(*folder);
    if (!entries) return false;
    // Every file in the data folder whose name ends in the extension is registered, compared case
    // by case. The result reflects only the last matching file.
    for (const kit::FolderEntry& entry : *entries) {
        if (entry.isFolder || entry.name.size() < extension.size()) continue;
        if (entry.name.compare(entry.name.size() - extension.size(), extension.size(), extension) != 0) continue;
        const std::string path = DataFolderPath + entry.name;
        result = PreloadArchiveFile(path, formatNumber, keyMaterial, keyString) ||
                 PreloadArchiveFile(path, formatNumber, keyMaterial, keyString);
    }
    return result;
}

bool PreloadArchiveFile(const std::string& path, int formatNumber, const ArchiveKeyMaterial& keyMaterial,
                        std::string_view keyString) {
    // Pumps the window's messages before each file, so the window keeps answering during a long
    // registration.
    kit::ProcessMessage();
    if (std::find(PreloadedArchivePaths.begin(), PreloadedArchivePaths.end(), path) != PreloadedArchivePaths.end()) {
        return true;
    }
    // A file that is not an archive is passed over as a success, without being registered.
    if (SniffArchiveVersion(path) == archive::kSniffNotArchive) return true;
    const uint64_t usable = UsableMemoryBytes();
    const int64_t size = kit::FileRead_size(path);
    if (ArchiveMode == 2) {
        // The image is read whole into memory: one larger than the usable memory is refused
        // before anything is reserved.
        if (size <= 0 || static_cast<uint64_t>(size) >= usable) return false;
        // The margin around the image in its buffer, derived from the key string.
        uint32_t padCount = 0;
        // For example, the key "ab" gives 97 + 98 = 195 bytes of margin. The sum is capped at
        // 65535.
        for (unsigned char c : keyString) padCount += c;
        padCount = std::min<uint32_t>(padCount, 65535);
        std::vector<std::byte> buffer(static_cast<size_t>(size) + padCount);
        const ArchiveImageLoad load =
            LoadArchiveImage(size, path, buffer, padCount, keyMaterial, keyString, formatNumber);
        // The image lies at load.offset in the buffer and is load.size bytes long. Only that span
        // is mounted.
        if (load.error != ProtectedArchiveError::kNone) return false;
        std::byte* image = buffer.data() + load.offset;
        const std::span<uint8_t> bytes(reinterpret_cast<uint8_t*>(image), load.size);
        if (MountArchiveImage(bytes, path) != 0) return false;
        PreloadedArchivePaths.push_back(path);
        MountedArchiveImages.push_back(image);
        ArchiveImageBuffers.push_back(std::move(buffer));  // the bytes stay where they are
        return true;
    }
    // Outside mode 2 a file must be non-empty, below 128 MB and smaller than the usable memory.
    // Otherwise it is refused before any preload.
    if (size <= 0 || size >= kPreloadLimitBytes || static_cast<uint64_t>(size) >= usable) return false;
    if (PreloadArchive(path) != 0) return false;
    PreloadedArchivePaths.push_back(path);
    return true;
}
