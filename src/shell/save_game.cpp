// Saving a game and loading one into a slot's snapshot, into the running game or into a replay.
#include "state/save_game.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "common/globals.h"
#include "common/report_error.h"
#include "display/font_cache.h"
#include "display/image_cache.h"
#include "gamedata/common_event.h"
#include "gamedata/database_file.h"
#include "gamedata/save_buffer.h"
#include "interpreter/event_interpreter.h"
#include "platform/files/file_read.h"
#include "platform/files/fs.h"
#include "platform/render/graph.h"
#include "shell/installed_services.h"
#include "shell/frame_stats.h"
#include "state/input_state.h"
#include "shell/run_loop.h"
#include "shell/save_cache.h"
#include "shell/save_file.h"
#include "shell/save_snapshot.h"
#include "sound/sound_manager.h"
#include "state/run_state.h"

namespace {

using Buf = SaveBuffer;

// The info line off outside test play after a load.
constexpr int32_t kInfoLineOff = -10;

// Matches a colon or two dots in a row anywhere, so "a..b" is refused as well as "../x".
bool HasColonOrParent(std::string_view name) {
    return name.find(':') != std::string_view::npos || name.find("..") != std::string_view::npos;
}

// Outside test play a refused path is silent, and the caller only returns false.
void ReportRefusedSavePath() {
    if (TestPlay == 0) return;
    ReportError(true, TranslateText(u"[セーブ処理] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"),
                TranslateText(u"ゲームフォルダ外部にはファイル出力できません。"), EventLocationText());
}

// Everything the running game holds that a loaded save replaces: torn down and rebuilt fresh.
void ResetRunningGame() {
    SoundManager.Play(0, -1, 0, 0, -1);
    SoundManager.Play(1, -1, 0, 0, -1);
    ClearImageCache();
    kit::InitGraph();
    CurrentRun.CreateScreenBuffers();
    CurrentRun.ReloadRequest = 1;
    CurrentMap.Clear();
    Fonts.SetUpFonts();
    ClearFontHandleCache();
    Fonts.LoadIconImages();

    // Kit handles in the system state are plain numbers. The captures are released here because
    // assigning a fresh state below would drop them unreleased.
    CurrentSystemState.ReleaseCaptures();
    CurrentSystemState = SystemState{};
    GameVariables = VariableStore{};
    Player = Game_Player{};
    Pictures.Clear(1);
    VariableDatabase = Database{};

    // Only test play reloads the common events from CommonEvent.dat and rebuilds their name index.
    // Otherwise the loaded events stay as they are.
    if (TestPlay != 0) {
        CommonFileIndex.clear();
        CommonEventNameIndex.clear();
        // An empty event list is grown to one entry before the load.
        if (CommonEvents.empty()) ResizeCommonEvents(1);
        LoadCommonEvents(BasicDataFolderName + "CommonEvent.dat");
        for (size_t i = 0; i < CommonEvents.size(); ++i) {
            const std::string& name = CommonEvents[i].name;
            // Events with an empty name get no index entry.
            if (!name.empty()) CommonEventNameIndex[name] = static_cast<int32_t>(i);  // a later one wins
        }
        OptimizeCommonEvents();
    }
    // Uses the fresh state's level, because the saved one is read only later, in
    // ReadIntoRunningGame.
    SetFrameSkip(CurrentSystemState.FrameSkipLevel);

    // The rows of the fresh system state's current music are unloaded and no queued sound
    // effect of the old game plays on.
    SoundManager.UnloadSound(0, CurrentSystemState.CurrentBgmId);
    SoundManager.UnloadSound(1, CurrentSystemState.CurrentBgsId);
    SoundManager.SeQueueHandle.clear();
    SoundManager.SeQueueDelay.clear();
    SoundManager.SeQueueChannel.clear();

    LoadDatabases(false);
    BuildDatabaseNameIndex();
}

// The input-enable flags that the save carries go back to the input state.
void RestoreInputEnables() {
    const SystemState& s = CurrentSystemState;
    InputState& in = CurrentInput;
    in.KeyEnabled = s.KeyEnable;
    uint8_t* enabled[] = {&in.ConfirmEnabled, &in.CancelEnabled, &in.SubEnabled, &in.DownEnabled,
                          &in.LeftEnabled, &in.RightEnabled, &in.UpEnabled};
    uint8_t* usable[] = {&in.ConfirmUsable, &in.CancelUsable, &in.SubUsable, &in.DownUsable,
                         &in.LeftUsable, &in.RightUsable, &in.UpUsable};
    // ButtonEnable holds one pair per button in the order confirm, cancel, sub, down, left, right,
    // up: the even entry is the enabled flag and the odd entry the usable flag. For example,
    // cancel (i = 1) takes entries 2 and 3, so entries up to 13 are read.
    for (int i = 0; i < 7; ++i) {
        *enabled[i] = s.ButtonEnable[2 * i];
        *usable[i] = s.ButtonEnable[2 * i + 1];
    }
    // The mouse and pad flags travel in the system state's Reserved11 and Reserved12 fields.
    in.MouseEnabled = s.Reserved11;
    in.PadEnabled = s.Reserved12;
}

// Reads the sections in file order from the save buffer's position and stops at the first reader
// that returns false. The variable database reader returns nothing, so SaveReadError decides after
// it. Only a full read restores the input flags, shadow, transition, fonts and replay.
void ReadIntoRunningGame() {
    if (!CurrentMap.ReadSave(1)) return;
    if (!CurrentSystemState.ReadSave(true)) return;
    const bool variablesRead = GameVariables.ReadSave(true);
    // Owner is set before the early return, so it points at the live state even after a failed
    // variable read.
    GameVariables.Owner = &CurrentSystemState;
    if (!variablesRead || !Player.ReadSave() || !Pictures.RestoreFromSave(1)) return;
    VariableDatabase.ReadSave(true);
    if (SaveReadError != 0) return;

    RestoreInputEnables();
    CurrentMap.EventRefreshRequested = 1;
    // The hero may have no extra settings after the reset and read. One entry is made so that
    // index 0 can take the shadow number.
    if (Player.extraSettings.empty()) Player.extraSettings.resize(1);
    Player.extraSettings[0] = static_cast<uint8_t>(CurrentSystemState.HeroShadowNumber);
    CurrentRun.SetTransitionImage(CurrentSystemState.SavedTransitionNumber, CurrentSystemState.SavedTransitionFrames,
                                  CurrentSystemState.SavedTransitionOption);
    const std::vector<std::string> fontNames = CurrentSystemState.FontNames;
    // At most the first five names are applied, to font slots 0 to 4; any further names are
    // ignored.
    for (size_t i = 0; i < fontNames.size() && i < 5; ++i) SetFontSlotName(static_cast<int>(i), fontNames[i]);
    // Outside test play the info line is switched off; test play keeps its current mode.
    if (TestPlay == 0) CurrentRun.InfoDisplayMode = kInfoLineOff;
    CurrentReplay.ReadSave();
}

}  // namespace

// Both branches return true; a failure shows only in SaveReadError and in which steps ran. The
// caller empties the snapshot's other members beforehand, since this branch clears only the map
// and pictures.
bool RestoreSaveBody(SaveSnapshot& snapshot, bool toLive) {
    if (toLive) {
        ResetRunningGame();
        ReadIntoRunningGame();
        return true;
    }
    snapshot.map.Clear();
    snapshot.pictures.Clear(0);
    const bool read = snapshot.map.ReadSave(0) && snapshot.system.ReadSave(false) &&
                      snapshot.variables.ReadSave(false) && snapshot.hero.ReadSave() &&
                      snapshot.pictures.RestoreFromSave(0);
    // The owner is relinked even after a failed read, so a half-filled snapshot keeps its
    // invariant.
    snapshot.LinkOwner();
    if (!read) return true;
    // The database is read only when all five earlier sections read. The replay also needs
    // SaveReadError still 0 after it.
    snapshot.variableDb.ReadSave(false);
    if (SaveReadError == 0) snapshot.replay.ReadSave();
    return true;
}

bool SaveToSlot(int32_t slot, std::string_view baseName) {
    // During replay playback a save is skipped and reported as success.
    if (ReplayPlayback != 0) return true;
    // Slot 0's file name is the base name itself, so a colon or ".." in it is refused before the
    // location is built.
    if (slot == 0 && HasColonOrParent(baseName)) {
        ReportRefusedSavePath();
        return false;
    }
    const std::optional<SaveLocation> location = BuildSaveLocation(slot, baseName);
    if (!location) {
        ReportRefusedSavePath();
        return false;
    }
    SaveSnapshot& snapshot = SaveSlots.SnapshotFor(location->key);
    // The live game is copied before the save number is set, so the snapshot keeps the previous
    // number.
    snapshot.CopyFromLiveGame();
    CurrentSystemState.CurrentSaveNumber = slot;
    return SaveSlots.WriteSaveFile(1, location->path);
}

bool LoadFromSlot(int32_t slot, bool toLive, bool replayMode, std::string_view baseName) {
    const std::optional<SaveLocation> location = BuildSaveLocation(slot, baseName);
    if (!location) return false;
    const std::string& key = location->key;
    const std::optional<std::string> host = SaveHostPath(location->path);
    SaveSnapshot* snapshot = &SaveSlots.SnapshotFor(key);

    // A plain snapshot load can be answered from the cache. An earlier load is reused when it was
    // read at the current PlayTimeStamp, or when the file's write time still equals the recorded
    // one; then only loadStamp is refreshed.
    if (!toLive && !replayMode) {
        const int32_t stamp = CurrentRun.PlayTimeStamp;
        if (SaveSlots.LoadedFlag(key) == 1) {
            const bool fresh = snapshot->loadStamp == stamp || (host && kit::FileWriteTime(*host) == snapshot->fileTime);
            if (fresh) {
                snapshot->loadStamp = stamp;
                return true;
            }
        } else {
            // Not loaded yet: a missing or empty file fails with LoadCheck 0 unless the stamp
            // already matches. A key marked missing also fails without a read.
            if (snapshot->loadStamp != stamp && (!host || kit::FileRead_size(*host) <= 0)) {
                snapshot->system.LoadCheck = 0;
                return false;
            }
            if (SaveSlots.MissingFlag(key) == 1) return false;
        }
    }

    // One save or load at a time: a save buffer in use refuses this load.
    if (SaveBufferInUse()) return false;
    SaveSlots.loadingPath = key;
    SaveReadError = 0;
    // Held until the image is released: a report in the middle (which may ask for pending slot
    // writes) must not reuse the buffers under the load.
    std::optional<SaveBufferHold> hold(std::in_place);
    // Releases the body buffer, the file image and then the hold, and passes the result through.
    // Every exit below calls it once.
    const auto finish = [&](bool result) {
        Buf::Release();
        ReleaseSaveFileImage();
        hold.reset();
        return result;
    };
    // A host path that cannot be used counts as a missing file.
    const std::optional<std::span<uint8_t>> file = host ? ReadSaveFileImage(*host) : std::nullopt;
    if (!file) {
        finish(false);
        SaveSlots.missing[key] = 1;
        snapshot->ResetForReading();
        snapshot->system.LoadCheck = 0;
        snapshot->fileTime = 0;
        return false;
    }
    // RestoreSaveBody does not reset the variable store, hero, system state or database itself, so
    // the snapshot is emptied here first.
    SaveSlots.missing[key] = 0;
    snapshot->ResetForReading();

    // The lower-cased key is the name given to the scrambler.
    const SaveOpen open = OpenSaveImage(*file, key);
    switch (open.result) {
        case SaveOpenResult::kOk:
            break;
        // A cut file keeps its name. OpenSaveImage has already set SaveReadError.
        case SaveOpenResult::kCut:
            return finish(false);
        case SaveOpenResult::kNewerFormat:
            finish(false);
            ReportError(true, TranslateText(u"エラー:Game.exeが古いためこのセーブデータは読み込めませんでした。新しいGame.exeにしてみてください。"),
                        EventLocationText(), std::string());
            CurrentRun.RunMode = -1;
            return false;
        case SaveOpenResult::kForeign:
        case SaveOpenResult::kNewerBody:
            finish(false);
            // The file is renamed to .anotherGame while the emptied snapshot stays.
            MarkSaveForeign(location->path, open);
            return false;
        case SaveOpenResult::kDamaged:
            finish(false);
            *snapshot = SaveSnapshot{};
            MarkSaveBroken(location->path);
            return false;
    }

    // The whole body is read into the slot's snapshot and checked before the running game is
    // touched.
    const int32_t bodyStart = Buf::position;
    CurrentRun.RunningInterpreter = nullptr;
    RestoreSaveBody(*snapshot, false);
    const SaveBodyEnd end = CheckSaveBodyEnd(open);
    // Broken when the tail fails (read error, more than 200 bytes of slack, no end marker) or when
    // neither the keyed checksum nor the header byte sum agrees. A bad checksum with a good byte
    // sum goes to the next case and keeps its name.
    if (!end.intact || (!end.checksumHolds && !open.byteSumHolds)) {
        finish(false);
        *snapshot = SaveSnapshot{};
        MarkSaveBroken(location->path);
        return false;
    }
    if (!end.checksumHolds) {
        // The body decodes and its byte sum holds: a save sealed with other checksum values. It
        // keeps its name.
        finish(false);
        *snapshot = SaveSnapshot{};
        ReportError(true, TranslateText(u"セーブデータの検証値が一致しないため、読み込めませんでした。ファイル名は変更していません"),
                    location->path, EventLocationText());
        return false;
    }

    if (toLive) {
        // A body whose variable database has no types ends the game: the report is shown, then
        // ShutDown runs, and the live game is never read.
        if (snapshot->variableDb.Types.empty()) {
            finish(false);
            CurrentRun.ReloadRequest = 0;
            CurrentRun.RunMode = 1;
            ReportError(true, TranslateText(u"マップならびに可変DB情報が保存されていないセーブデータをロードしました、ゲームを終了します"),
                        EventLocationText(), std::string());
            CurrentRun.RunMode = -1;
            ShutDown();
            return false;
        }
        // The live parallel interpreters and events are dropped. The buffer is then rewound to
        // bodyStart and the error cleared, so the already checked body is read again into the
        // running game.
        for (ParallelCommonSlot& parallel : CurrentMap.ParallelCommonSlots) parallel.interpreters.clear();
        CurrentMap.ParallelCommonSlots.clear();
        CurrentMap.Events.clear();
        Buf::position = bodyStart;
        SaveReadError = 0;
        RestoreSaveBody(*snapshot, true);
    }

    snapshot->LinkOwner();
    // LoadCheck 1, the loaded mark, the write time and the stamp let the next plain load of this
    // key be answered from the cache.
    snapshot->system.LoadCheck = 1;
    SaveSlots.loaded[key] = 1;
    snapshot->fileTime = host ? kit::FileWriteTime(*host) : 0;
    snapshot->loadStamp = CurrentRun.PlayTimeStamp;
    // The buffers are freed before FlushSaveSlotWrites below, which writes saves and so needs the
    // save buffer that the hold kept.
    finish(true);

    if (replayMode) {
        // Replay mode starts playback from the snapshot's replay record.
        CurrentRun.RunMode = 0;
        ReplayPlayback = 1;
        ReplayEnded = 0;
        CurrentReplay = snapshot->replay;
    } else if (toLive) {
        CurrentSystemState.CurrentSaveNumber = slot;
        // Pending slot writes go out first: once the cache is cleared they would write fresh,
        // empty snapshots over those saves.
        FlushSaveSlotWrites();
        SaveSlots.Clear();
    }
    return true;
}
