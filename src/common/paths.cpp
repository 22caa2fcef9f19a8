#include "common/paths.h"

#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/globals.h"
#include "common/report_error.h"
#include "common/text.h"
#include "platform/system/clipboard.h"
#include "platform/system/desktop.h"
#include "platform/files/fs.h"
#include "platform/files/game_folder.h"
#include "platform/system/message_box.h"
#include "platform/files/path_resolver.h"
#include "platform/text/unicode.h"

namespace {

constexpr std::string_view kMyGamesMarker = "<<MYGAMES>>";
constexpr const char* kErrorLogName = "Game_ErrorLog.txt";
constexpr std::string_view kUntitledFolderName = "Untitled Game";

std::string UpperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && UpperAscii(std::string(a)) == UpperAscii(std::string(b));
}

std::string WithTrailingSlash(std::string path) {
    if (path.empty() || path.back() != '/') path.push_back('/');
    return path;
}

// A relative path of the player's own (the debug log, a downloaded tree) below the game folder;
// an absolute one as it stands.
std::string HostPath(std::string_view path) {
    return kit::ResolveDataPath(path).value_or(std::string());
}

// `relative` is the source's path below the folder being moved, for the list of links left.
bool MoveFolderContent(const std::string& from, const std::string& to, const std::string& relative,
                       std::vector<std::string>* skippedLinks) {
    if (!kit::CreateFolder(to) && !kit::IsFolder(to)) return false;
    const auto entries = kit::ListFolder(from);
    if (!entries) return false;
    for (const kit::FolderEntry& entry : *entries) {
        if (entry.name.empty() || entry.name.front() == '.') continue;
        const std::string source = from + entry.name;
        const std::string target = to + entry.name;
        if (entry.isLink) {
            // A link may lead anywhere, even back into this folder: moving what it leads to
            // would copy files from outside the tree and then delete them where they really
            // are. The link stays where it is, for the caller to report.
            if (skippedLinks != nullptr) skippedLinks->push_back(relative + entry.name);
        } else if (entry.isFolder) {
            if (!MoveFolderContent(source + "/", target + "/", relative + entry.name + "/", skippedLinks)) return false;
            kit::RemoveEmptyFolder(source);
        } else {
            if (!kit::CopyFile(source, target)) return false;
            kit::RemoveFile(source);
        }
    }
    return true;
}

// A name as one folder name: its separators dropped; empty when what is left is empty, "." or
// "..", which would name "My Games" itself or the folder above it.
std::string AsOneFolderName(std::string_view name) {
    std::string folder = ReplaceAll(ReplaceAll(std::string(name), "\\", ""), "/", "");
    return folder == "." || folder == ".." ? std::string() : folder;
}

// The game's own folder below "My Games": its title. A title that gives no folder name would
// leave the game in "My Games" itself, beside every other game's folder, so the game folder's
// own name stands in for it, and a fixed name when that gives none either (the root folder).
std::string MyGamesFolderName(std::string_view title) {
    std::string folder = AsOneFolderName(title);
    if (!folder.empty()) return folder;
    std::string gameFolder = kit::GameFolder();
    while (!gameFolder.empty() && gameFolder.back() == '/') gameFolder.pop_back();
    folder = AsOneFolderName(std::string_view(gameFolder).substr(gameFolder.rfind('/') + 1));
    return folder.empty() ? std::string(kUntitledFolderName) : folder;
}

}  // namespace

std::u16string GetExeFolderW() { return kit::Utf8ToUtf16(GetExeFolder()); }

std::string GetExeFolder() { return kit::GameFolder(); }

std::string CreateFolderPath(std::string relativePath, std::string baseFolder) {
    if (relativePath.find(":\\") != std::string::npos) return std::string();
    relativePath = ReplaceAll(ReplaceAll(relativePath, "\\", "/"), "..", "");
    while (baseFolder.find("//") != std::string::npos) baseFolder = ReplaceAll(baseFolder, "//", "/");
    size_t i = 0;
    while (relativePath.size() > 1) {
        const size_t slash = relativePath.find('/', i);
        if (slash == std::string::npos) break;
        baseFolder = WithTrailingSlash(baseFolder) + relativePath.substr(i, slash - i);
        // An existing folder of another letter case is used rather than doubled.
        kit::CreateFolder(kit::ResolveDataPath(baseFolder).value_or(baseFolder));
        i = slash + 1;
    }
    return relativePath.substr(i);
}

bool MoveFolderTree(const char* fromFolder, const char* toFolder, std::vector<std::string>* skippedLinks) {
    if (fromFolder == nullptr || toFolder == nullptr) return false;
    const std::string fromHost = HostPath(fromFolder);
    const std::string from = WithTrailingSlash(fromHost);
    const std::string to = WithTrailingSlash(HostPath(toFolder));
    if (from == "/" || to == "/" || !kit::IsFolder(from)) return false;
    if (EqualIgnoringAsciiCase(from, to)) return false;
    std::string_view unslashed = fromHost;
    while (unslashed.size() > 1 && unslashed.back() == '/') unslashed.remove_suffix(1);
    if (kit::IsSymlink(unslashed)) {
        // The source itself leads elsewhere: nothing of it is moved.
        if (skippedLinks != nullptr) skippedLinks->push_back(std::string());
        return false;
    }
    return MoveFolderContent(from, to, std::string(), skippedLinks);
}

uint64_t GetFileWriteTime(std::u16string_view path) {
    const std::string host = HostPath(kit::Utf16ToUtf8(path));
    return host.empty() ? 0 : kit::FileWriteTime(host);
}

bool IsSafePath(std::string_view path, int /*forbidParent*/) { return kit::IsAllowedScriptPath(path); }

bool IsMovieFile(std::string_view fileName) {
    if (fileName.size() < 4 || fileName[fileName.size() - 4] != '.') return false;
    const std::string ext = UpperAscii(std::string(fileName.substr(fileName.size() - 3)));
    return ext == "AVI" || ext == "MP4" || ext == "MPG" || ext == "OGV";
}

std::string ExpandMyGamesPath(const std::string& path, const std::string& gameFolderName, int mode) {
    const std::string documents =
        path.compare(0, kMyGamesMarker.size(), kMyGamesMarker) == 0 ? kit::DocumentsFolder() : std::string();
    if (documents.empty()) {
        if (mode == 0 || mode == 2) return path;
        if (mode == 1) return GetExeFolder();
        return std::string();
    }
    const std::string full = WithTrailingSlash(documents) + "My Games/" + MyGamesFolderName(gameFolderName) + "/";
    switch (mode) {
        case 0: return ReplaceAll(path, std::string(kMyGamesMarker), full);
        case 1: return full;
        case 2: return ReplaceAll(path, std::string(kMyGamesMarker), "");
        case 4: return "1";
        default: return std::string();
    }
}

int IsInDataFolder(std::string_view path, int archiveMode, int archivesReady) {
    if (archiveMode <= 1 || archivesReady >= 1) return 1;
    std::string folder = ReplaceAll(std::string(path), "\\", "/");
    const size_t slash = folder.rfind('/');
    folder = UpperAscii(slash == std::string::npos ? std::string() : folder.substr(0, slash + 1));
    const std::string dataFolder = UpperAscii(ReplaceAll(GetExeFolder() + DataFolderName, "\\", "/"));
    if (folder == dataFolder) return 1;
    const std::string basicFolder = UpperAscii(ReplaceAll(GetExeFolder() + DataFolderName + BasicDataFolderName, "\\", "/"));
    return folder == basicFolder ? 1 : -1;
}

bool ReportPathTooLong(const char* path) {
    if (path == nullptr) return false;
    if (kit::Utf8ToUtf16(path).size() < 255) return false;
    ReportError(true, kit::Utf16ToUtf8(TranslateTextW(u"【エラー】ファイルのパスが長すぎます！")), path,
                EventLocationText());
    return true;
}

bool SetClipboardText(const char* utf8) {
    if (utf8 == nullptr || *utf8 == '\0') return false;
    return kit::SetClipboardText(utf8);
}

std::u16string GetClipboardText() { return kit::Utf8ToUtf16(kit::GetClipboardText()); }

std::string ErrorLogPath() { return GetExeFolder() + kErrorLogName; }

void DeleteErrorLog() { kit::RemoveFile(ErrorLogPath()); }

bool AppendErrorLog(const char* line) {
    const std::string text = std::string(line == nullptr ? "" : line) + "\n";
    if (kit::AppendTextFileCrLf(ErrorLogPath(), text)) return true;
    kit::RemoveFile(ErrorLogPath());
    kit::AppendTextFileCrLf(ErrorLogPath(), text);
    return false;
}

bool WriteTextFile(const char* text, const char* path) {
    const std::string host = path == nullptr ? std::string() : HostPath(path);
    if (!host.empty() && kit::WriteTextFileCrLf(host, text == nullptr ? "" : text)) return true;
    const std::string message =
        FormatText(TranslateText(u"%sに書き込めませんでした。\r\nアクセス権限などをご確認下さい。"), path == nullptr ? "" : path);
    const std::string caption = TranslateText(u"書き込みエラー");
    kit::ShowMessageBox(message, caption, kit::MessageBoxButtons::kOk);
    return false;
}
