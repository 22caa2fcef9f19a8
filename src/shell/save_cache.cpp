#include "shell/installed_services.h"
#include "shell/save_cache.h"

#include <cstdio>
#include <optional>
#include <span>

#include "catalog/catalog.h"
#include "common/frame_call_log.h"
#include "common/globals.h"
#include "common/paths.h"
#include "common/report_error.h"
#include "gamedata/save_buffer.h"
#include "platform/files/fs.h"
#include "platform/files/game_folder.h"
#include "platform/system/clock.h"
#include "shell/save_file.h"
#include "state/save_game.h"
#include "state/variable_ranges.h"

namespace {

bool gSaveBufferHeld = false;

// Self variables of the running map event and of the running common event: a save slot has no
// running event.
bool IsRunningEventSelf(int32_t id) { return id >= 1100000 && id <= 1199999; }
bool IsRunningCommonSelf(int32_t id) { return id >= 1600000 && id <= 1699999; }

// Free space below the file size minus this much counts as a full disk.
constexpr uint64_t kFreeSpaceSlackBytes = 200;

std::string LocationLine(int mode) {
    if (mode == 2) return TranslateText(u"セーブデータへの変数の書き込み(フレーム終了時処理)");
    return EventLocationText();
}

std::string GameFolderPath() { return GameFolder.empty() ? kit::GameFolder() : GameFolder; }

std::string ParentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// Whether an existing save can be opened for writing. Opened for update, never truncated; a
// missing file is left to the writer, which reports the same failure.
bool ExistingFileWritable(const std::string& host) {
    if (!kit::FileExists(host)) return true;
    std::FILE* file = std::fopen(host.c_str(), "r+b");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

// The slot's snapshot after a successful or cached LoadGame.
SaveSnapshot* LoadedSnapshot(int32_t slot, std::string_view baseName) {
    const std::optional<SaveLocation> location = BuildSaveLocation(slot, baseName);
    if (!location) return nullptr;
    if (!LoadGame(slot, false, false, baseName)) return nullptr;
    return &SaveSlots.SnapshotFor(location->key);
}

// Steps shared by the two slot writers up to the point where the value goes in; the snapshot
// to change, or null when the slot cannot be reached.
struct SlotForWriting {
    SaveSnapshot* snapshot = nullptr;
    SaveLocation location;
};
SlotForWriting PrepareSlotWrite(int32_t slot, std::string_view baseName) {
    SlotForWriting out;
    const std::optional<SaveLocation> location = BuildSaveLocation(slot, baseName);
    if (!location) return out;
    out.location = *location;
    const bool wasLoaded = SaveSlots.LoadedFlag(location->key) == 1;
    LoadGame(slot, false, false, baseName);
    const bool nowLoaded = SaveSlots.LoadedFlag(location->key) == 1;
    SaveSnapshot& snapshot = SaveSlots.SnapshotFor(location->key);
    if (!nowLoaded) {
        // A save made from nothing: no map and no variable database.
        snapshot.map = Game_Map{};
        snapshot.map.Clear();
        snapshot.variables = VariableStore{};
        snapshot.hero = Game_Player{};
        snapshot.system = SystemState{};
        snapshot.pictures.Clear(0);
        snapshot.variableDb = Database{};
        snapshot.LinkOwner();
    }
    if (!wasLoaded || !nowLoaded) {
        const std::string folder = GameFolderPath();
        if (location->path.starts_with(folder)) CreateFolderPath(location->path.substr(folder.size()), folder);
        const std::optional<std::string> host = SaveHostPath(location->path);
        if (!host || !ExistingFileWritable(*host)) {
            ReportError(false,
                        TranslateText(u"エラー：セーブデータが保存できませんでした、ファイルのアクセス権限を確認してください"),
                        location->path, EventLocationText());
        }
        SaveSlots.WriteSaveFile(1, location->path);
    }
    out.snapshot = &SaveSlots.SnapshotFor(location->key);
    return out;
}

void FinishSlotWrite(const SlotForWriting& slot) {
    slot.snapshot->system.LoadCheck = 1;
    MarkSaveSlotDirty(slot.location.path);
    SaveSlots.missing[slot.location.key] = 0;
    SaveSlots.loaded[slot.location.key] = 1;
}

}  // namespace

bool SaveBufferInUse() { return gSaveBufferHeld; }

SaveBufferHold::SaveBufferHold() : previous_(gSaveBufferHeld) { gSaveBufferHeld = true; }
SaveBufferHold::~SaveBufferHold() { gSaveBufferHeld = previous_; }

void SaveCache::Clear() {
    snapshots.clear();
    loaded.clear();
    missing.clear();
}

SaveSnapshot& SaveCache::SnapshotFor(const std::string& key) {
    auto it = snapshots.find(key);
    if (it == snapshots.end()) it = snapshots.try_emplace(key).first;
    return it->second;
}

uint8_t SaveCache::LoadedFlag(const std::string& key) const {
    const auto it = loaded.find(key);
    return it == loaded.end() ? 0 : it->second;
}

uint8_t SaveCache::MissingFlag(const std::string& key) const {
    const auto it = missing.find(key);
    return it == missing.end() ? 0 : it->second;
}

bool SaveCache::WriteSaveFile(int mode, const std::string& path) {
    if (SaveBufferInUse()) return false;
    const std::string key = SaveCacheKey(path);
    SaveSnapshot& snapshot = SnapshotFor(key);

    const char* accessText =
        TranslateText(u"エラー：セーブデータが保存できませんでした、ファイルのアクセス権限を確認してください");
    const std::optional<std::string> host = SaveHostPath(path);
    // The image lies in the kept file image: built, checked and written while the save buffer
    // is held, and released before any report (a report may ask for pending slot writes).
    enum class Outcome { kWritten, kRefused, kDiskFull };
    Outcome outcome = Outcome::kRefused;
    {
        SaveBufferHold hold;
        const std::optional<std::span<const uint8_t>> image =
            BuildSaveImage(snapshot, static_cast<uint32_t>(kit::GetNowCount()), key);
        if (image && host) {
            const std::string folder = GameFolderPath();
            if (path.starts_with(folder)) CreateFolderPath(path.substr(folder.size()), folder);
            const std::optional<uint64_t> free = kit::FreeDiskSpaceBytes(ParentOf(*host));
            if (free && *free + kFreeSpaceSlackBytes < image->size()) {
                outcome = Outcome::kDiskFull;
            } else if (kit::WriteWholeFile(*host, std::as_bytes(*image))) {
                outcome = Outcome::kWritten;
            }
        }
        ReleaseSaveFileImage();
    }
    const auto fail = [&](const char* line1, const std::string& line2) {
        ClearSaveSlotDirty(path);
        ReportError(false, line1, line2, LocationLine(mode));
        return false;
    };
    if (outcome == Outcome::kDiskFull) {
        return fail(TranslateText(u"セーブ処理エラー：ハードディスク容量が足りませんでした"),
                    TranslateText(u"不要なデータを削除して、ファイル容量を増やしてください"));
    }
    if (outcome == Outcome::kRefused) return fail(accessText, path);

    loaded[key] = 1;
    missing[key] = 0;
    snapshot.system.LoadCheck = 1;
    snapshot.fileTime = kit::FileWriteTime(*host);
    ClearSaveSlotDirty(path);
    return true;
}

void MarkSaveSlotDirty(const std::string& path) { SaveSlots.dirty[path] = 1; }
void ClearSaveSlotDirty(const std::string& path) { SaveSlots.dirty[path] = 0; }

void FlushSlotWrites() {
    LogFrameCall("FlushSaveSlotWrites");
    if (SaveBufferInUse()) return;
    // Writing may report an error, and a report may ask for a flush: work on a copy.
    const std::map<std::string, int32_t> pending = SaveSlots.dirty;
    for (const auto& [path, flag] : pending) {
        if (flag == 1 && SaveSlots.dirty[path] == 1) SaveSlots.WriteSaveFile(2, path);
    }
    SaveSlots.dirty.clear();
}

bool InvalidateSlot(std::string_view name) {
    // Resolved as a save's own name is, so that a "<<MYGAMES>>" name finds its slot.
    const std::optional<SaveLocation> location = BuildSaveLocation(0, name);
    if (!location) return false;
    const std::string& path = location->path;
    const std::string& key = location->key;
    bool wasLoaded = false;
    if (SaveSlots.loaded.contains(key)) {
        SaveSlots.SnapshotFor(key).system.LoadCheck = 0;
        wasLoaded = true;
    }
    SaveSlots.missing[key] = 1;
    SaveSlots.loaded[key] = 0;
    SaveSlots.dirty[path] = 0;
    return wasLoaded;
}

int32_t ReadSlotVariable(int32_t slot, int32_t id, std::string_view baseName) {
    if (slot < 0 || IsRunningEventSelf(id) || IsRunningCommonSelf(id)) return 0;
    SaveSnapshot* snapshot = LoadedSnapshot(slot, baseName);
    if (snapshot == nullptr) return 0;
    return snapshot->variables.GetVariable(id, &snapshot->variableDb);
}

std::string ReadSlotString(int32_t slot, int32_t id, std::string_view baseName) {
    if (slot < 0) return TranslateText(u"ERROR -1番目以下のデータを読みに行っています");
    if (IsRunningCommonSelf(id)) return std::string();
    SaveSnapshot* snapshot = LoadedSnapshot(slot, baseName);
    if (snapshot == nullptr) return std::string();
    return snapshot->variables.GetStringVariable(id, &snapshot->variableDb);
}

void WriteSlotVariable(int32_t slot, int32_t id, int32_t value, std::string_view baseName) {
    if (IsRunningEventSelf(id) || IsRunningCommonSelf(id)) return;
    const SlotForWriting target = PrepareSlotWrite(slot, baseName);
    if (target.snapshot == nullptr) return;
    target.snapshot->variables.SetVariable(id, value, &target.snapshot->variableDb);
    FinishSlotWrite(target);
}

void WriteSlotString(int32_t slot, int32_t id, std::string_view value, std::string_view baseName) {
    if (IsRunningCommonSelf(id)) return;
    const SlotForWriting target = PrepareSlotWrite(slot, baseName);
    if (target.snapshot == nullptr) return;
    target.snapshot->variables.SetStringVariable(id, &target.snapshot->variableDb, value);
    FinishSlotWrite(target);
}
