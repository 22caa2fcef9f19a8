/*
 * Plays three kinds of sound taken from system database types 1 to 3: background music (kind 0),
 * background sound (1) and effects (2). Handles loaded per row sit in RowHandles. Files loaded by
 * name for PlayFile sit in SoundFileNameMaps, where music and background sound share map 0 (kind /
 * 2) and effects use map 1. Play dispatches to PlayBgm, PlayBgs or PlaySe, which set target
 * volumes and start fade counters or queue effects. Update must then run every frame to crossfade
 * the previous handle out and the current one in, and to start and retire queued effects. MIDI
 * music goes through the MidiPlayer list, which the first Play after a Reset fills.
 */
#include "sound/sound_manager.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string_view>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/globals.h"
#include "common/paths.h"
#include "common/report_error.h"
#include "common/text.h"
#include "gamedata/database.h"
#include "gamedata/game_info.h"
#include "platform/audio/sound.h"
#include "platform/files/file_read.h"
#include "platform/files/path_resolver.h"
#include "platform/system/clock.h"
#include "sound/midi_player.h"
#include "state/run_state.h"
#include "state/system_state.h"
#include "common/construction_order.h"

namespace sound {
namespace {

// Sound kinds; the database type of a kind is kind + 1, as Item and ItemName use it.
constexpr int kBgm = 0;
constexpr int kBgs = 1;
constexpr int kSe = 2;
// Game data versions above this get a volume scale of 2.5 and the newer MIDI volume curve; older
// versions get 1.0 and the older curve.
constexpr int32_t kOldVolumeVersion = 210;
// Only the first 1000 bytes of an image are searched for loop tags.
constexpr size_t kLoopTagWindow = 1000;
constexpr int kSeBuffers = 3;
// Data-type codes for SetCreateSoundDataType: music and background sounds use 2, effects use 0.
constexpr int kStreamedDataType = 2;
constexpr int kDecodedDataType = 0;

// The MIDI player's operations, called when the player offers them; every call is noted in
// MidiCallLog for the tests.
void NoteMidi(const char* name, std::initializer_list<double> values = {}) {
    // Without a log the operation is still forwarded; only the note is skipped.
    if (MidiCallLog == nullptr) return;
    std::string line = name;
    for (double v : values) {
        line += ' ';
        // Whole values print without decimals, e.g. 100 gives "100" while 0.5 gives "0.500000".
        line += v == std::floor(v) ? std::to_string(static_cast<int64_t>(v)) : std::to_string(v);
    }
    MidiCallLog->push_back(line);
}

// The requires check lets a player type without Play compile, with only the note made; Stop and
// SetMasterTempo are called on every player type.
template <class P = MidiPlayer>
void MidiPlay(int32_t listId, int32_t startMs, int32_t keyShift) {
    NoteMidi("Play", {double(listId), double(startMs), double(keyShift)});
    P& p = P::Instance();
    if constexpr (requires { p.Play(listId, startMs, keyShift); }) p.Play(listId, startMs, keyShift);
}
template <class P = MidiPlayer>
void MidiStop() {
    NoteMidi("Stop");
    P::Instance().Stop();
}
template <class P = MidiPlayer>
void MidiPause() {
    NoteMidi("Pause");
    P& p = P::Instance();
    if constexpr (requires { p.Pause(); }) p.Pause();
}
template <class P = MidiPlayer>
void MidiRestart() {
    NoteMidi("Restart");
    P& p = P::Instance();
    if constexpr (requires { p.Restart(); }) p.Restart();
}
template <class P = MidiPlayer>
void MidiSetMasterVolume(int32_t volume) {
    NoteMidi("SetMasterVolume", {double(volume)});
    P& p = P::Instance();
    if constexpr (requires { p.SetMasterVolume(volume); }) p.SetMasterVolume(volume);
}
template <class P = MidiPlayer>
void MidiSetMasterTempo(double rate) {
    NoteMidi("SetMasterTempo", {rate});
    P::Instance().SetMasterTempo(rate);
}
template <class P = MidiPlayer>
void MidiAddList(const std::vector<uint8_t>& image, int32_t listId) {
    NoteMidi("AddListFromMemory", {double(image.size()), double(listId)});
    P& p = P::Instance();
    const uint8_t* data = image.data();
    // Narrowed to int; every image passed in this file was read with a limit of INT32_MAX bytes.
    const int size = static_cast<int>(image.size());
    if constexpr (requires { p.AddListFromMemory(data, size, listId); }) p.AddListFromMemory(data, size, listId);
}
template <class P = MidiPlayer>
void MidiDeleteListItem(int32_t listId) {
    NoteMidi("DeleteListItem", {double(listId)});
    P& p = P::Instance();
    if constexpr (requires { p.DeleteListItem(listId); }) p.DeleteListItem(listId);
}

// SeAndBgmMode 1 means effects only, 2 music only, 3 both; any other value silences both.
bool MusicOn() { return SeAndBgmMode == 2 || SeAndBgmMode == 3; }
bool EffectsOn() { return SeAndBgmMode == 1 || SeAndBgmMode == 3; }

// Columns read here: 1 volume, 2 tempo, 3 loop position for wave rows or key shift for MIDI rows.
int32_t Item(int kind, int32_t row, int32_t item) { return SystemDatabase.GetNumber(kind + 1, row, item); }
std::string ItemName(int kind, int32_t row) {
    std::string name;
    SystemDatabase.GetString(name, kind + 1, row, 0);
    return name;
}
// A stored 0 stands for the default of 100.
int32_t OrHundred(int32_t v) { return v == 0 ? 100 : v; }
// Computed in 64 bits, then clamped and truncated toward zero, e.g. Percent(80, 50) = 40 and
// Percent(3, 50) = 1.
int32_t Percent(int32_t value, int32_t percent) {
    const int64_t v = int64_t{value} * percent / 100;
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}
// Truncation toward zero, held to the 32-bit range (volumes set by scripts may be huge).
int32_t Trunc32(double v) {
    // NaN gives 0.
    if (!(v == v)) return 0;
    return static_cast<int32_t>(std::clamp(v, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}
// A fade of n ticks runs its counter from n + 1.
int32_t FadeCounter(int32_t fade) { return fade == INT32_MAX ? INT32_MAX : fade + 1; }
// Scales a volume by VolumeScale for the kit, e.g. 80 at 2.5 gives 200; the product is bounded to
// ±1e9 before the int conversion.
int KitVolume(double percent, double scale) { return static_cast<int>(std::clamp(percent * scale, -1e9, 1e9)); }

// ".mid" or ".MID" ending the path, or ending it before one last character.
bool IsMidiPath(std::string_view path) {
    // Checks the last four characters, then the four that end one character earlier, so "a.mid"
    // and "a.midi" both match but "a.mp3" does not.
    for (size_t back : {size_t{4}, size_t{5}}) {
        if (path.size() < back) continue;
        const std::string_view at = path.substr(path.size() - back, 4);
        if (at == ".mid" || at == ".MID") return true;
    }
    return false;
}
// Unlike IsMidiPath, a match anywhere in the name counts.
bool MentionsMidi(std::string_view name) {
    return name.find(".mid") != std::string_view::npos || name.find(".MID") != std::string_view::npos;
}

void ReportLoad(const std::string& line2, const std::string& line3) {
    ReportError(true, TranslateText(u"音声ファイル読み込みエラー"), line2, line3);
}

}  // namespace

// Clears the effect queue and both name maps after InitSoundMem; RowHandles are left as they are.
SoundManager::~SoundManager() {
    kit::InitSoundMem();
    SeQueueHandle.clear();
    SeQueueDelay.clear();
    SeQueueChannel.clear();
    for (auto& map : SoundFileNameMaps) map.clear();
}

// 0 means no handle: for a kind outside 0..2 or for a row never loaded.
int SoundManager::RowHandle(int kind, int32_t row) const {
    if (kind < 0 || kind > 2) return 0;
    const auto it = RowHandles[kind].find(row);
    return it == RowHandles[kind].end() ? 0 : it->second;
}

// 0 for rows outside the table; values stored in this file are 1 for a MIDI file, -1 for a missing
// MIDI file and 0 otherwise.
int32_t SoundManager::MidiFlag(int32_t row) const {
    if (row < 0 || static_cast<size_t>(row) >= MidiFlags.size()) return 0;
    return MidiFlags[row];
}

void SoundManager::SetMidiFlag(int32_t row, int32_t value) {
    if (row < 0 || static_cast<size_t>(row) >= MidiFlags.size()) return;
    MidiFlags[row] = value;
}

// Deletes nothing: it zeroes the row's handle and that handle's base frequency, so LoadSound loads
// the row afresh next time.
void SoundManager::ClearRow(int kind, int32_t row) {
    auto it = RowHandles[kind].find(row);
    if (it == RowHandles[kind].end()) return;
    BaseFrequency[it->second] = 0;
    it->second = 0;
}

bool SoundManager::ResizeTables() {
    LogFrameCall("SoundManager::ResizeTables");
    // One flag per BGM row plus 20 spare; VolumeScale goes back to 2.5 until Update recomputes it.
    MidiFlags.assign(static_cast<size_t>(std::max(0, SystemDatabase.GetDataCount(1) + 20)), 0);
    VolumeScale = 2.5;
    return true;
}

bool SoundManager::Reset() {
    // Saved across the resize, which would otherwise set the scale back to 2.5.
    const double scale = VolumeScale;
    ResizeTables();
    VolumeScale = scale;
    // Deletes every handle before the tables are emptied, so no loaded handle is left without an
    // entry.
    ReleaseSounds(true);
    for (auto& rows : RowHandles) rows.clear();
    BaseFrequency.clear();
    LoopStartSample.clear();
    LoopEndSample.clear();
    PrevBgmHandle = CurBgmHandle = PrevBgsHandle = CurBgsHandle = 0;
    BgmFadeLeft = BgsFadeLeft = BgmFadeLength = BgsFadeLength = -1;
    BgmVolume = BgsVolume = BgmTempo = BgsTempo = 100;
    CurBgmIsMidi = 0;
    MidiListLoaded = 0;
    LoadedSeCount = 0;
    for (auto& map : SoundFileNameMaps) map.clear();
    SeQueueHandle.clear();
    SeQueueDelay.clear();
    SeQueueChannel.clear();
    DisplacedSeHandles.clear();
    return true;
}

// Registers every MIDI row below the temporary slots with the player under list id row + 1. Each
// row's flag becomes 1, or -1 when its file cannot be opened. With MidiEnabled at 0 the flags are
// still set, but nothing is added.
void SoundManager::LoadMidiList() {
    if (MidiFlags.empty()) ResizeTables();
    // Rows from SoundSlotBase upward are temporary rows that PlayFile fills, adding its own MIDI
    // images.
    const int32_t rows = std::min(CurrentRun.SoundSlotBase[kBgm], SystemDatabase.GetDataCount(1));
    for (int32_t row = 0; row < rows; ++row) {
        const std::string name = ItemName(kBgm, row);
        const std::string path = DataFolderName + name;
        if (!IsMidiPath(path)) continue;
        ReportPathTooLong(path.c_str());
        const int file = kit::FileRead_open(path);
        if (file <= 0) {
            ReportError(true, TranslateText(u"MIDI読み込みエラー"),
                        FormatText(TranslateText(u"[初期化]MIDIファイル Type%d-%d:%s が見つかりません\n"), 1, row, name),
                        "");
            SetMidiFlag(row, -1);
            continue;
        }
        SetMidiFlag(row, 1);
        if (MidiEnabled != 0) {
            const int64_t size = kit::FileRead_size_handle(file);
            // The size is clamped to 0..INT32_MAX before allocation, and the buffer is trimmed to
            // what was read, so a short read passes fewer bytes and a failed (negative) read
            // passes none.
            std::vector<uint8_t> image(static_cast<size_t>(std::clamp<int64_t>(size, 0, INT32_MAX)));
            const int64_t got = kit::FileRead_read(image.data(), static_cast<int64_t>(image.size()), file);
            image.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
            MidiAddList(image, row + 1);
        }
        kit::FileRead_close(file);
    }
    // Set even when some rows failed, so Play runs this scan once per Reset.
    MidiListLoaded = 1;
}

// Returns true when there is nothing to do (bad kind or row, kind muted, temporary row, already
// loaded) and after a successful load. Returns false for a MIDI row, an empty name, a missing
// file, a MIDI name on a non-music row or a failed load.
bool SoundManager::LoadSound(int kind, int32_t row) {
    if (kind < 0 || kind > 2 || row < 0) return true;
    if (kind == kSe ? !EffectsOn() : !MusicOn()) return true;
    // MIDI rows play through the player and are never loaded as wave data.
    if (kind == kBgm && MidiFlag(row) == 1) return false;
    if (row >= CurrentRun.SoundSlotBase[kind]) return true;
    // Effects use the decoded data type and ignore loop area information; music and background
    // sounds use the streamed type and keep it.
    kit::SetCreateSoundIgnoreLoopAreaInfo(kind == kSe ? 1 : 0);
    kit::SetCreateSoundDataType(kind == kSe ? kDecodedDataType : kStreamedDataType);
    if (RowHandle(kind, row) != 0) return true;

    const std::string name = ItemName(kind, row);
    if (name.empty()) {
        ReportLoad(FormatText(TranslateText(u"ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d のファイル名を読み込もうとしましたが空欄です。ファイル名を設定してください。"),
                              kind + 1, row),
                   EventLocationText());
        return false;
    }
    const std::string path = DataFolderPath + name;
    ReportPathTooLong(path.c_str());
    const std::optional<std::vector<uint8_t>> image = kit::FileRead_whole(path, INT32_MAX);
    if (!image) {
        ReportLoad(FormatText(TranslateText(u"ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d:%s が見つかりません"), kind + 1, row, name),
                   EventLocationText());
        return false;
    }
    // A MIDI name on a BGS or SE row is refused after the file was read, because only music rows
    // go to the MIDI player.
    if (kind != kBgm && MentionsMidi(name)) {
        ReportError(true,
                    kind == kBgs ? TranslateText(u"音声ファイル読み込みエラー  BGSにMIDIが設定されています")
                                 : TranslateText(u"音声ファイル読み込みエラー　SEにMIDIが設定されています"),
                    name, EventLocationText());
        return false;
    }
    const int handle = kind == kSe ? kit::LoadSoundMemByMemImageBase(image->data(), image->size(), kSeBuffers)
                                   : kit::LoadSoundMemByMemImage(image->data(), image->size());
    // -1 from the kit is a failed load; no row entry is made.
    if (handle == -1) return false;
    RowHandles[kind][row] = handle;
    // Kept so that tempo percentages scale from it, e.g. 44100 at tempo 50 gives 22050.
    BaseFrequency[handle] = kit::GetFrequencySoundMem(handle);
    // Effects skip the loop-tag scan.
    if (kind != kSe) ReadOggLoopTags(handle, image->data(), image->size());
    // The limit of 30 loaded sound effects is kept inert: no row is ever chosen to unload.
    if (kind == kSe) ++LoadedSeCount;
    return true;
}

// Loads a file named by PlayFile for a temporary slot. MIDI music goes to the player under list id
// slot + 1. Other files are loaded once per path into their kind's name map, which PlayFile then
// reads for the handle.
void SoundManager::LoadSoundFile(int kind, int32_t slot, const std::string& fileName) {
    LogFrameCall("SoundManager::LoadSoundFile");
    if (kind < 0 || kind > 2) return;
    const std::string path = DataFolderName + fileName;
    const bool midi = kind != kSe && IsMidiPath(path);
    // The slot's MIDI flag follows the last file loaded into it.
    if (kind == kBgm) SetMidiFlag(slot, midi ? 1 : 0);
    auto& map = SoundFileNameMaps[kind / 2];
    // A path already in the map is reused; a MIDI file is added to the player again on every call.
    if (!midi && map.count(path) != 0) return;
    // A name containing an image extension is reported once, and loading still goes ahead.
    for (std::string_view image : {".png", ".PNG", ".jpg", ".JPG"}) {
        if (path.find(image) == std::string::npos) continue;
        ReportError(true, TranslateText(u"音声ファイル読み込みエラー　強制終了の可能性があります"),
                    FormatText(TranslateText(u"ｻｳﾝﾄﾞ:ﾌｧｲﾙ「%s」は画像ファイルの可能性があります"), path),
                    EventLocationText());
        break;
    }
    ReportPathTooLong(path.c_str());
    // The name comes from a script or a save: it must stay inside the data folder.
    std::optional<std::vector<uint8_t>> image;
    // A name that fails to resolve leaves image empty and is reported as not found.
    if (kit::ResolveScriptPath(fileName, DataFolderName)) image = kit::FileRead_whole(path, INT32_MAX);
    if (!image) {
        ReportLoad(FormatText(TranslateText(u"ｻｳﾝﾄﾞ:ﾌｧｲﾙ「%s」が見つかりません\n"), path), "");
        return;
    }
    if (kind == kSe) {
        kit::SetCreateSoundIgnoreLoopAreaInfo(1);
        kit::SetCreateSoundDataType(kDecodedDataType);
    } else {
        kit::SetCreateSoundIgnoreLoopAreaInfo(0);
        kit::SetCreateSoundDataType(kStreamedDataType);
    }
    if (kind == kBgm && midi) {
        MidiAddList(*image, slot + 1);
        return;
    }
    // A wave file in a slot removes any MIDI list entry the slot had.
    if (kind == kBgm) MidiDeleteListItem(slot + 1);
    const int handle = kit::LoadSoundMemByMemImage(image->data(), image->size());
    if (handle == -1) return;
    map[path] = handle;
    BaseFrequency[handle] = kit::GetFrequencySoundMem(handle);
    // Loop tags are read here for BGM files only.
    if (kind == kBgm) ReadOggLoopTags(handle, image->data(), image->size());
}

// Stores LOOPSTART as the loop start sample and LOOPSTART + LOOPLENGTH as the end, e.g. 1000 and
// 44100 store 1000 and 45100. A tag found later in the window overwrites an earlier one, and a
// zero value stores nothing.
void SoundManager::ReadOggLoopTags(int handle, const uint8_t* image, size_t size) {
    if (image == nullptr) return;
    const std::string_view text(reinterpret_cast<const char*>(image), size);
    const size_t window = std::min(size, kLoopTagWindow);
    int64_t start = 0;
    int64_t length = 0;
    // Reads the digits after a tag, never past the end of the image, saturating.
    auto digitsAt = [&](size_t at) {
        int64_t value = 0;
        for (size_t i = at; i < size && text[i] >= '0' && text[i] <= '9'; ++i) {
            value = std::min<int64_t>(value * 10 + (text[i] - '0'), INT32_MAX);
        }
        return value;
    };
    for (size_t i = 0; i < window; ++i) {
        if (text[i] != 'L') continue;
        const std::string_view rest = text.substr(i);
        if (rest.starts_with("LOOPSTART=")) start = digitsAt(i + 10);
        if (rest.starts_with("LOOPLENGTH=")) length = digitsAt(i + 11);
    }
    if (start != 0) LoopStartSample[handle] = static_cast<int32_t>(start);
    if (length != 0) LoopEndSample[handle] = static_cast<int32_t>(std::min<int64_t>(start + length, INT32_MAX));
}

// Deletes a handle that is no longer needed. A handle that is the current music or background
// sound, or is queued as an effect, is kept. The handle is deleted from the first row of its kind
// that holds it, and its name-map entry is dropped.
void SoundManager::ReleaseHandle(int kind, int handle) {
    if (handle == 0 || kind < 0 || kind > 2) return;
    if (kind == kBgm && handle == CurBgmHandle) return;
    if (kind == kBgs && handle == CurBgsHandle) return;
    if (kind == kSe && std::find(SeQueueHandle.begin(), SeQueueHandle.end(), handle) != SeQueueHandle.end()) return;
    bool deleted = false;
    for (auto& [row, held] : RowHandles[kind]) {
        if (held != handle) continue;
        BaseFrequency[handle] = 0;
        held = 0;
        kit::StopSoundMem(handle);
        kit::DeleteSoundMem(handle);
        deleted = true;
        break;
    }
    auto& map = SoundFileNameMaps[kind / 2];
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it->second != handle) continue;
        map.erase(it);
        break;
    }
    // Negative handles, such as the -1 queue marker, never reach the wider search below.
    if (deleted || handle < 0) return;
    // A handle that nothing holds any more (a temporary row stopped without a fade had its row
    // entry cleared at once) is deleted here instead of staying loaded until the next run.
    for (const auto& rows : RowHandles) {
        for (const auto& [row, held] : rows) {
            if (held == handle) return;
        }
    }
    for (const auto& names : SoundFileNameMaps) {
        for (const auto& [name, held] : names) {
            if (held == handle) return;
        }
    }
    // The handle is still needed if it is a current or previous music or background handle, a
    // queued effect or a displaced effect.
    if (handle == CurBgmHandle || handle == CurBgsHandle || handle == PrevBgmHandle || handle == PrevBgsHandle) return;
    if (std::find(SeQueueHandle.begin(), SeQueueHandle.end(), handle) != SeQueueHandle.end()) return;
    if (std::find(DisplacedSeHandles.begin(), DisplacedSeHandles.end(), handle) != DisplacedSeHandles.end()) return;
    BaseFrequency[handle] = 0;
    kit::StopSoundMem(handle);
    kit::DeleteSoundMem(handle);
}

// Returns false when the row has no handle, or holds the current music or background sound handle.
bool SoundManager::UnloadSound(int kind, int32_t row) {
    if (kind < 0 || kind > 2 || row < 0) return false;
    const int handle = RowHandle(kind, row);
    if (handle == 0 || handle == CurBgmHandle || handle == CurBgsHandle) return false;
    kit::StopSoundMem(handle);
    kit::DeleteSoundMem(handle);
    BaseFrequency[handle] = 0;
    RowHandles[kind][row] = 0;
    // A temporary row also has a name-map entry, found under the row's current name, which is
    // deleted too.
    if (row >= CurrentRun.SoundSlotBase[kind]) {
        auto& map = SoundFileNameMaps[kind / 2];
        const auto it = map.find(DataFolderName + ItemName(kind, row));
        if (it != map.end()) {
            kit::StopSoundMem(it->second);
            kit::DeleteSoundMem(it->second);
            map.erase(it);
        }
    }
    return true;
}

// With all false, only handles that are not sounding (CheckSoundMem 0) and not queued as effects
// are deleted. With all true every row handle goes, then InitSoundMem runs and both name maps are
// emptied.
bool SoundManager::ReleaseSounds(bool all) {
    LogFrameCall("SoundManager::ReleaseSounds");
    for (int kind = 0; kind < 3; ++kind) {
        for (auto& [row, handle] : RowHandles[kind]) {
            if (handle == 0) continue;
            if (!all) {
                if (kit::CheckSoundMem(handle) != 0) continue;
                if (kind == kSe && std::find(SeQueueHandle.begin(), SeQueueHandle.end(), handle) != SeQueueHandle.end()) continue;
            }
            const int released = handle;
            kit::DeleteSoundMem(released);
            BaseFrequency[released] = 0;
            handle = 0;
            // Name-map entries sharing the handle are erased, so PlayFile cannot pick up a deleted
            // handle.
            std::erase_if(SoundFileNameMaps[kind / 2], [&](const auto& entry) { return entry.second == released; });
        }
    }
    if (all) {
        kit::InitSoundMem();
        for (auto& map : SoundFileNameMaps) map.clear();
    }
    return true;
}

// With music muted, BGM and BGS only record the requested row in the system state, if it is -1 or
// higher, and nothing plays.
void SoundManager::Play(int kind, int32_t row, int32_t fadeOrDelay, int32_t startMs, int32_t channel) {
    LogFrameCall("SoundManager::Play");
    if (kind < 0 || kind > 2) return;
    if (kind != kSe && !MusicOn()) {
        if (row >= -1) (kind == kBgm ? CurrentSystemState.CurrentBgmId : CurrentSystemState.CurrentBgsId) = row;
        return;
    }
    if (kind == kSe && !EffectsOn()) return;
    // 65535 is treated as -1, the stop request.
    if (row == 65535) row = -1;
    // A negative fade for music or background sound becomes 0, an immediate change; for effects
    // the value is a delay and keeps its sign.
    if (kind != kSe && fadeOrDelay < 0) fadeOrDelay = 0;
    // The MIDI list is filled on the first play after a Reset.
    if (MidiListLoaded == 0) LoadMidiList();
    if (kind == kBgm) PlayBgm(row, fadeOrDelay, startMs);
    if (kind == kBgs) PlayBgs(row, fadeOrDelay, startMs);
    if (kind == kSe) PlaySe(row, fadeOrDelay, channel);
}

// Fades the music out over fade ticks; the handle PlayBgm moved to PrevBgmHandle is faded by
// UpdateBgm. With fade 0, a database row's handle is deleted at once and PrevBgmHandle cleared. A
// temporary row only has its row entry cleared, and its handle stays in the name map.
void SoundManager::StopBgm(int32_t fade) {
    SystemState& s = CurrentSystemState;
    PrevBgmVolume = BgmVolume;
    CurBgmIsMidi = 0;
    BgmVolume = 0;
    if (fade == 0) {
        if (s.CurrentBgmId < CurrentRun.SoundSlotBase[kBgm]) {
            kit::DeleteSoundMem(CurBgmHandle);
            PrevBgmHandle = 0;
        }
        if (s.CurrentBgmId >= 0) ClearRow(kBgm, s.CurrentBgmId);
    }
    s.CurrentBgmId = -1;
    CurBgmHandle = 0;
    // Both counters start at fade + 1, e.g. fade 30 gives 31; UpdateBgm counts down by
    // TicksPerFrame.
    BgmFadeLeft = BgmFadeLength = FadeCounter(fade);
    BgmFadeFrom = 0;
    s.CurrentBgmFile.clear();
}

// Switches the music to row. The current handle becomes the previous one, and UpdateBgm crossfades
// the two over fade ticks. Asking for the same row again only restarts playback when startMs is
// non-zero, then refreshes the row volume. Row -1 stops the music.
void SoundManager::PlayBgm(int32_t row, int32_t fade, int32_t startMs) {
    SystemState& s = CurrentSystemState;
    if (row == s.CurrentBgmId) {
        if (row < 0) return;
        if (startMs != 0 && CurBgmIsMidi != 0) {
            MidiStop();
            MidiPlay(CurMidiListId, startMs, 0);
        } else if (startMs != 0) {
            kit::StopSoundMem(CurBgmHandle);
            kit::SetSoundCurrentTime(startMs, CurBgmHandle);
            kit::PlaySoundMem(CurBgmHandle, kit::kPlayTypeLoop, 0);
        }
        BgmRowVolume = OrHundred(Item(kBgm, row, 1));
        return;
    }
    // A still-fading previous handle that the new row will not reuse is silenced and released
    // before it is overwritten.
    if (PrevBgmHandle != 0 && PrevBgmHandle != RowHandle(kBgm, row)) {
        const int previous = PrevBgmHandle;
        PrevBgmHandle = 0;
        kit::ChangeVolumeSoundMem(0, previous);
        ReleaseHandle(kBgm, previous);
    }
    // Going from MIDI to wave music stops the player first, with a short wait.
    if (PrevBgmIsMidi != 0 && CurBgmIsMidi == 0) {
        MidiStop();
        kit::WaitTimer(1);
    }
    PrevBgmIsMidi = CurBgmIsMidi;
    PrevBgmHandle = CurBgmHandle;
    if (row == -1) {
        StopBgm(fade);
        return;
    }
    s.CurrentBgmId = row;
    // Negative rows other than -1 are recorded as current but play nothing.
    if (row < 0) return;
    const int32_t flag = MidiFlag(row);
    const int32_t fadeTicks = FadeCounter(fade);
    if (flag == 1) {
        // With MIDI disabled the row stays recorded as current, and nothing else changes.
        if (MidiEnabled == 0) return;
        CurBgmIsMidi = 1;
        PrevBgmVolume = BgmVolume;
        CurBgmHandle = 0;
        // The player starts silent, and UpdateBgm raises its volume as the fade runs.
        MidiSetMasterVolume(-127);
        BgmTempo = OrHundred(Item(kBgm, row, 2));
        MidiSetMasterTempo(BgmTempo * 0.01);
        const int32_t v = OrHundred(Item(kBgm, row, 1));
        BgmVolume = Percent(v, s.BgmMasterVolume);
        BgmRowVolume = v;
        BgmFadeFrom = 0;
        BgmFadeLeft = BgmFadeLength = fadeTicks;
        // For MIDI rows column 3 is the key shift, clamped to -24..24, so 30 becomes 24.
        const int32_t key = std::clamp(Item(kBgm, row, 3), -24, 24);
        CurMidiListId = row + 1;
        MidiPlay(row + 1, startMs, key);
        // A zero target (row volume or master volume 0) pauses the player right after it starts.
        if (BgmVolume != 0) {
            MidiPaused = 0;
        } else {
            MidiPause();
            MidiPaused = 1;
        }
        s.CurrentBgmFile = ItemName(kBgm, row);
        s.CurrentBgmParams = {v, BgmTempo, 0};
        return;
    }
    // A flag of -1 (MIDI file missing) plays nothing.
    if (flag != 0) return;

    CurBgmIsMidi = 0;
    if (PrevBgmHandle != 0) ReleaseHandle(kBgs, PrevBgmHandle);
    if (!LoadSound(kBgm, row)) {
        BgmFadeLeft = BgmFadeLength = fadeTicks;
        BgmVolume = Item(kBgm, row, 1);
        s.CurrentBgmParams = {BgmVolume, BgmTempo, Item(kBgm, row, 3)};
        return;
    }
    const int h = RowHandle(kBgm, row);
    // A row that LoadSound accepted without giving it a handle, such as an unfilled temporary row,
    // is treated as stopped.
    if (h == 0) {
        s.CurrentBgmId = -1;
        PrevBgmVolume = BgmVolume;
        BgmVolume = 0;
        CurBgmHandle = 0;
        BgmFadeFrom = 0;
        BgmRowVolume = 0;
        BgmFadeLeft = BgmFadeLength = fadeTicks;
        s.CurrentBgmFile.clear();
        return;
    }
    CurBgmHandle = h;
    PrevBgmVolume = BgmVolume;
    const int32_t v = OrHundred(Item(kBgm, row, 1));
    // Row volume scaled by the BGM master volume, e.g. 80 at master 50 gives 40.
    BgmVolume = Percent(v, s.BgmMasterVolume);
    BgmRowVolume = v;
    BgmFadeFrom = 0;
    BgmFadeLeft = BgmFadeLength = fadeTicks;
    const int32_t loop = Item(kBgm, row, 3);
    // A non-zero column 3 sets the loop position by time; otherwise any loop tags read from the
    // file set the loop sample positions.
    if (loop != 0) {
        kit::SetLoopTimePosSoundMem(loop, h);
    } else {
        const auto start = LoopStartSample.find(h);
        if (start != LoopStartSample.end() && start->second != 0) {
            kit::SetLoopSamplePosSoundMem(start->second, h);
        } else {
            kit::SetLoopTimePosSoundMem(0, h);
        }
        const auto end = LoopEndSample.find(h);
        if (end != LoopEndSample.end() && end->second != 0) kit::SetLoopStartSamplePosSoundMem(end->second, h);
    }
    const int32_t tempo = Item(kBgm, row, 2);
    if (tempo > 0) {
        BgmTempo = tempo;
        // Tempo scales the base frequency, e.g. 44100 at 120 gives 52920; -1 is passed when no
        // tempo is set.
        kit::SetFrequencySoundMem(Percent(BaseFrequency[h], tempo), h);
    } else {
        BgmTempo = 100;
        kit::SetFrequencySoundMem(-1, h);
    }
    // A new handle starts at volume 0 for UpdateBgm to fade in; a reused previous handle keeps its
    // volume.
    if (h != PrevBgmHandle) kit::ChangeVolumeSoundMem(0, h);
    // With a start position playback restarts there; without one, only a new handle starts, and a
    // reused one plays on where it was.
    if (startMs >= 1) {
        kit::SetSoundCurrentTime(startMs, h);
        kit::PlaySoundMem(h, kit::kPlayTypeLoop, 0);
    } else if (h != PrevBgmHandle) {
        kit::PlaySoundMem(h, kit::kPlayTypeLoop, 1);
    }
    s.CurrentBgmFile = ItemName(kBgm, row);
    s.CurrentBgmParams = {v, BgmTempo, loop};
}

// Like PlayBgm but without MIDI; asking for the current row does nothing, even with a start
// position.
void SoundManager::PlayBgs(int32_t row, int32_t fade, int32_t startMs) {
    SystemState& s = CurrentSystemState;
    if (row == s.CurrentBgsId) return;
    // The previous handle is released early only on a stop, or when the new row would not reuse
    // it.
    if (PrevBgsHandle != 0 && (row == -1 || (row >= 0 && RowHandle(kBgs, row) != PrevBgsHandle))) {
        const int previous = PrevBgsHandle;
        PrevBgsHandle = 0;
        kit::ChangeVolumeSoundMem(0, previous);
        ReleaseHandle(kBgs, previous);
    }
    PrevBgsHandle = CurBgsHandle;
    const int32_t fadeTicks = FadeCounter(fade);
    if (row == -1) {
        PrevBgsVolume = BgsVolume;
        BgsVolume = 0;
        if (fade == 0) {
            if (s.CurrentBgsId < CurrentRun.SoundSlotBase[kBgs]) {
                kit::DeleteSoundMem(CurBgsHandle);
                PrevBgsHandle = 0;
            }
            if (s.CurrentBgsId >= 0) ClearRow(kBgs, s.CurrentBgsId);
        }
        s.CurrentBgsId = -1;
        CurBgsHandle = 0;
        BgsFadeLeft = BgsFadeLength = fadeTicks;
        BgsFadeFrom = 0;
        s.CurrentBgsFile.clear();
        return;
    }
    if (row >= 0 && !LoadSound(kBgs, row)) {
        BgsFadeLeft = BgsFadeLength = fadeTicks;
        BgsVolume = Item(kBgs, row, 1);
        s.CurrentBgsParams = {BgsVolume, BgsTempo, Item(kBgs, row, 3)};
        return;
    }
    const int h = row >= 0 ? RowHandle(kBgs, row) : 0;
    if (h == 0) {
        s.CurrentBgsId = -1;
        PrevBgsVolume = BgsVolume;
        BgsVolume = 0;
        CurBgsHandle = 0;
        BgsFadeLeft = BgsFadeLength = fadeTicks;
        BgsFadeFrom = 0;
        // No row played, so the row volume is taken from the last recorded parameters.
        BgsRowVolume = s.CurrentBgsParams[0];
        s.CurrentBgsFile.clear();
        return;
    }
    s.CurrentBgsId = row;
    CurBgsHandle = h;
    PrevBgsVolume = BgsVolume;
    const int32_t stored = Item(kBgs, row, 1);
    const int32_t v = OrHundred(stored);
    BgsFadeFrom = 0;
    // At least 1, so even a master volume of 0 leaves a non-zero target.
    BgsVolume = std::max(1, Percent(v, s.BgsMasterVolume));
    BgsRowVolume = v;
    BgsFadeLeft = BgsFadeLength = fadeTicks;
    const int32_t loop = Item(kBgs, row, 3);
    if (loop != 0) {
        kit::SetLoopTimePosSoundMem(loop, h);
    } else {
        const auto start = LoopStartSample.find(h);
        if (start != LoopStartSample.end() && start->second != 0) {
            kit::SetLoopSamplePosSoundMem(start->second, h);
        } else {
            kit::SetLoopTimePosSoundMem(0, h);
        }
    }
    const int32_t tempo = Item(kBgs, row, 2);
    BgsTempo = tempo != 0 ? tempo : 100;
    kit::SetFrequencySoundMem(tempo != 0 ? Percent(BaseFrequency[h], tempo) : -1, h);
    if (startMs >= 1) {
        kit::SetSoundCurrentTime(startMs, h);
        kit::PlaySoundMem(h, kit::kPlayTypeLoop, 0);
    } else {
        kit::PlaySoundMem(h, kit::kPlayTypeLoop, 1);
    }
    // Set to 0 after the play call; UpdateBgs fades the sound in from the next frame.
    kit::ChangeVolumeSoundMem(0, h);
    s.CurrentBgsFile = ItemName(kBgs, row);
    // The stored column is recorded, 0 included, rather than the defaulted 100.
    s.CurrentBgsParams = {stored, BgsTempo, loop};
}

// Queues an effect that UpdateSeQueue starts after delay ticks. A negative row is a stop: at once
// for delay 0, or through a -1 queue marker after a positive delay. Channel 0 queues the row's own
// handle; any other channel queues a duplicate, which is deleted once it finishes.
void SoundManager::PlaySe(int32_t row, int32_t delay, int32_t channel) {
    if (row < 0) {
        if (delay == 0) {
            StopSe(channel);
        } else if (delay > 0) {
            SeQueueHandle.push_back(-1);
            SeQueueDelay.push_back(delay);
            SeQueueChannel.push_back(channel);
        }
        return;
    }
    const int32_t master = CurrentSystemState.SeMasterVolume;
    // A master volume below 1 neither loads nor plays anything.
    if (master < 1) return;
    LoadSound(kSe, row);
    const int h = RowHandle(kSe, row);
    if (h == 0) return;
    const int entry = channel == 0 ? h : kit::DuplicateSoundMem(h);
    if (entry == -1) return;
    SeQueueHandle.push_back(entry);
    SeQueueDelay.push_back(delay);
    SeQueueChannel.push_back(channel);
    const int32_t volume = Item(kSe, row, 1);
    // A zero column volume means 100 percent of master; a set volume is at least 1, e.g. 1 at
    // master 50 gives max(1, 0) = 1.
    const int32_t v = volume != 0 ? std::max(1, Percent(volume, master)) : Percent(100, master);
    kit::ChangeVolumeSoundMem(KitVolume(v, VolumeScale), entry);
    const int32_t tempo = Item(kSe, row, 2);
    // The frequency comes from the original handle's base, because a duplicate has no entry of its
    // own.
    kit::SetFrequencySoundMem(tempo != 0 ? Percent(BaseFrequency[h], tempo) : -1, entry);
}

// Plays a file named in text from a ring of temporary rows after the kind's slot base, and writes
// the row back to the database. Text holds up to four lines: file name, volume, tempo and column
// 3, each one overriding its argument. "INITIALIZE" stops the music and background sound, then
// resets everything. If the file is the music or background sound already playing, only its volume
// and tempo change, fading over the given ticks. Returns the slot, -10 when handled in place, or
// -1 when rejected.
int32_t SoundManager::PlayFile(int kind, int32_t fadeTicks, int32_t item3, int32_t volume, int32_t tempo,
                               int32_t startMs, const std::string& text) {
    LogFrameCall("SoundManager::PlayFile");
    if (kind < 0 || kind > 2) return -1;
    SystemState& s = CurrentSystemState;
    if (text == "INITIALIZE") {
        // Read before the stops, which clear it.
        const bool wasMidi = CurBgmIsMidi != 0;
        Play(kBgm, -1, 0, 0, -1);
        Play(kBgs, -1, 0, 0, -1);
        if (wasMidi) MidiStop();
        Reset();
        return -10;
    }
    LastPlayFileVolume = volume;
    std::string lines;
    // Carriage returns are dropped, so CR LF and LF texts split alike.
    for (char c : text) {
        if (c != '\r') lines += c;
    }
    // An empty first line, or a one-character name followed by a line feed, is rejected.
    if (lines.empty() || lines[0] == '\n' || (lines.size() > 1 && lines[1] == '\n')) return -1;
    // A slot base below 0 (a sound type missing from the database) has no temporary rows.
    int32_t& counter = CurrentRun.TempSlotCounter[kind];
    // Wraps the counter into 0..kTemporarySoundRows - 1, even when it was negative.
    counter = ((counter % kTemporarySoundRows) + kTemporarySoundRows) % kTemporarySoundRows;
    const int32_t base = CurrentRun.SoundSlotBase[kind];
    if (base < 0) return -1;
    const int32_t slot = base + counter;
    if (SystemDatabase.GetDataCount(kind + 1) <= slot) SystemDatabase.SetDataCount(kind + 1, slot + 1);

    std::vector<std::string_view> parts;
    std::string_view rest = lines;
    // At most three splits; the remainder, with any further line feeds, becomes the fourth part.
    for (int i = 0; i < 3; ++i) {
        const size_t feed = rest.find('\n');
        if (feed == std::string_view::npos) break;
        parts.push_back(rest.substr(0, feed));
        rest = rest.substr(feed + 1);
        if (i == 2) break;
    }
    parts.push_back(rest);
    const std::string file(parts[0]);
    if (parts.size() > 1) {
        volume = LeadingInt32(parts[1], LeadingBlanks::kSpaceAndTab);
        LastPlayFileVolume = volume;
    }
    if (parts.size() > 2) tempo = LeadingInt32(parts[2], LeadingBlanks::kSpaceAndTab);
    if (parts.size() > 3) item3 = LeadingInt32(parts[3], LeadingBlanks::kSpaceAndTab);

    const std::string path = DataFolderName + file;
    // A start position forces a reload: the path's handles are deleted from both maps first.
    if (startMs != 0) {
        for (auto& map : SoundFileNameMaps) {
            const auto it = map.find(path);
            if (it == map.end()) continue;
            kit::DeleteSoundMem(it->second);
            map.erase(it);
        }
    }
    LoadSoundFile(kind, slot, file);
    // operator[] inserts 0 when loading failed or the file is MIDI, so h is 0 in those cases.
    const int h = SoundFileNameMaps[kind / 2][path];

    // The same music as now: MIDI is compared by file name, wave music by handle.
    if (kind == kBgm && ((CurBgmIsMidi != 0 && file == s.CurrentBgmFile) || (CurBgmIsMidi == 0 && h != 0 && h == CurBgmHandle))) {
        // Fades from the current volume to the new one over at least one tick.
        const int32_t n = std::max(1, FadeCounter(fadeTicks));
        BgmFadeFrom = PrevBgmVolume = BgmVolume;
        BgmFadeLeft = BgmFadeLength = n;
        BgmTempo = tempo;
        BgmVolume = Percent(volume, s.BgmMasterVolume);
        if (CurBgmIsMidi != 0) {
            MidiSetMasterTempo(tempo * 0.01);
            if (startMs != 0) {
                MidiStop();
                MidiPlay(CurMidiListId, startMs, 0);
            }
        } else {
            if (startMs != 0) {
                kit::StopSoundMem(h);
                kit::SetSoundCurrentTime(startMs, h);
                kit::PlaySoundMem(h, kit::kPlayTypeLoop, 0);
            }
            kit::SetFrequencySoundMem(Percent(BaseFrequency[h], tempo), h);
        }
        s.CurrentBgmParams[0] = volume;
        s.CurrentBgmParams[1] = BgmTempo;
        return -10;
    }
    if (kind == kBgs && h == CurBgsHandle) {
        const int32_t n = std::max(1, FadeCounter(fadeTicks));
        BgsFadeFrom = PrevBgsVolume = BgsVolume;
        BgsFadeLeft = BgsFadeLength = n;
        BgsTempo = tempo;
        BgsVolume = Percent(volume, s.BgsMasterVolume);
        kit::SetFrequencySoundMem(Percent(BaseFrequency[h], tempo), CurBgsHandle);
        s.CurrentBgsParams[0] = volume;
        s.CurrentBgsParams[1] = BgsTempo;
        return -10;
    }
    if (kind == kSe) {
        // A still-sounding effect displaced from this slot is remembered, so StopSe can stop it
        // later and ReleaseHandle keeps it.
        const int old = RowHandle(kSe, slot);
        if (old != 0 && kit::CheckSoundMem(old) != 0 &&
            std::find(DisplacedSeHandles.begin(), DisplacedSeHandles.end(), old) == DisplacedSeHandles.end()) {
            DisplacedSeHandles.push_back(old);
        }
    }
    // The slot takes the name-map handle; several slots may share one handle.
    RowHandles[kind][slot] = h;
    SystemDatabase.SetString(kind + 1, slot, 0, file);
    SystemDatabase.SetNumber(kind + 1, slot, 1, volume);
    SystemDatabase.SetNumber(kind + 1, slot, 2, tempo);
    if (kind != kSe) SystemDatabase.SetNumber(kind + 1, slot, 3, item3);
    // The row nine steps further round the ring has its name blanked.
    const int32_t previous = base + (counter + 9) % kTemporarySoundRows;
    SystemDatabase.SetString(kind + 1, previous, 0, "");
    counter = (counter + 1) % kTemporarySoundRows;
    return slot;
}

// Stops and dequeues every queued effect on channel, or on all channels for -1; duplicates
// (non-zero channel) are deleted. For channel 0 or -1, every row's effect handle and every
// displaced handle is stopped as well.
void SoundManager::StopSe(int32_t channel) {
    LogFrameCall("SoundManager::StopSe");
    // i advances only past kept entries, because erasing shifts the next entry into place.
    for (size_t i = 0; i < SeQueueHandle.size();) {
        if (channel != -1 && SeQueueChannel[i] != channel) {
            ++i;
            continue;
        }
        kit::StopSoundMem(SeQueueHandle[i]);
        if (SeQueueChannel[i] != 0) kit::DeleteSoundMem(SeQueueHandle[i]);
        SeQueueHandle.erase(SeQueueHandle.begin() + static_cast<std::ptrdiff_t>(i));
        SeQueueDelay.erase(SeQueueDelay.begin() + static_cast<std::ptrdiff_t>(i));
        SeQueueChannel.erase(SeQueueChannel.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (channel != 0 && channel != -1) return;
    for (const auto& [row, handle] : RowHandles[kSe]) kit::StopSoundMem(handle);
    for (int handle : DisplacedSeHandles) {
        if (kit::CheckSoundMem(handle) != 0) kit::StopSoundMem(handle);
    }
    DisplacedSeHandles.clear();
}

// Refreshes the volume scale from the game data version, then steps the music fade, the background
// sound fade and the effect queue.
void SoundManager::Update() {
    LogFrameCall("SoundManager::Update");
    VolumeScale = CurrentGameInfo.GameDataVersion() > kOldVolumeVersion ? 2.5 : 1.0;
    UpdateBgm();
    UpdateBgs();
    UpdateSeQueue();
}

void SoundManager::UpdateBgm() {
    // -1 means no fade is running.
    if (BgmFadeLeft == -1) return;
    SystemState& s = CurrentSystemState;
    const int32_t n = BgmFadeLeft;
    // A length of 0 or less counts as 1, which avoids division by zero.
    const int32_t L = BgmFadeLength > 0 ? BgmFadeLength : 1;
    // rising goes from near 0 to 1 as n counts down, and falling the other way; e.g. L 31 and n 21
    // give rising 10/31, about 0.32.
    const double rising = (static_cast<double>(L) - n) / L;
    const double falling = static_cast<double>(n) / L;
    auto midiFadeOut = [&] {
        // The player's volume runs up to 0 as loudest, so the volume is shifted down by 110,
        // scaled by 1.27, and lowered by up to 127 as the fade runs. E.g. a previous volume of 100
        // gives -12 at the start and -139 at the end, before the curve.
        MidiSetMasterVolume(MidiVolumeCurve(Trunc32((PrevBgmVolume - 110.0) * 1.27 - 127.0 * rising)));
        if (n == 0) MidiStop();
    };
    auto prevWave = [&] {
        if (PrevBgmHandle != 0) {
            kit::ChangeVolumeSoundMem(KitVolume(Trunc32(falling * PrevBgmVolume), VolumeScale), PrevBgmHandle);
        }
    };
    // With no current music, only the previous sound fades, and it stops when the fade ends.
    if (s.CurrentBgmId == -1) {
        if (PrevBgmIsMidi != 0) {
            midiFadeOut();
        } else if (PrevBgmHandle != 0) {
            prevWave();
            if (n == 0) kit::StopSoundMem(PrevBgmHandle);
        }
    } else {
        if (PrevBgmIsMidi != 0 && CurBgmIsMidi == 0) {
            midiFadeOut();
        } else if (PrevBgmIsMidi == 0) {
            // The handle was kept, so there is nothing to crossfade.
            if (PrevBgmHandle == CurBgmHandle) {
                PrevBgmHandle = 0;
            } else {
                prevWave();
            }
        }
        // The share of the starting level still left, e.g. BgmFadeFrom 80, n 10 and L 40 give 20.
        // Added to rising * BgmVolume, the level moves in a straight line from BgmFadeFrom to
        // BgmVolume.
        const int32_t fromPart = static_cast<int32_t>(int64_t{n} * BgmFadeFrom / L);
        if (CurBgmIsMidi != 0) {
            // A silent target pauses the player only once the fade ends; a non-zero volume resumes
            // it.
            if ((BgmVolume == 0 || s.BgmMasterVolume == 0) && n == 0) {
                if (MidiPaused == 0) MidiPause();
                MidiPaused = 1;
            } else {
                if (MidiPaused != 0 && BgmVolume != 0) {
                    MidiPaused = 0;
                    MidiRestart();
                }
                MidiSetMasterVolume(MidiVolumeCurve(Trunc32((rising * BgmVolume + fromPart - 110.0) * 1.27)));
            }
        } else if (CurBgmHandle != 0) {
            const double level = static_cast<double>(Trunc32(rising * BgmVolume)) + fromPart;
            kit::ChangeVolumeSoundMem(KitVolume(level, VolumeScale), CurBgmHandle);
        }
    }
    // When the fade ends the previous handle is released, unless it is also the current one.
    if (n == 0 && PrevBgmHandle != 0) {
        const int previous = PrevBgmHandle;
        PrevBgmHandle = 0;
        if (!(previous == CurBgmHandle && CurBgmHandle != 0)) ReleaseHandle(kBgm, previous);
    }
    // Counts down by TicksPerFrame without going below 0; the frame that reaches 0 still runs, and
    // after it the counter becomes -1.
    BgmFadeLeft = n > 0 ? std::max(0, n - TicksPerFrame) : -1;
}

void SoundManager::UpdateBgs() {
    if (BgsFadeLeft == -1) return;
    const int32_t n = BgsFadeLeft;
    const int32_t L = BgsFadeLength > 0 ? BgsFadeLength : 1;
    // The same handle on both sides means nothing fades out.
    if (PrevBgsHandle == CurBgsHandle) PrevBgsHandle = 0;
    if (PrevBgsHandle != 0) {
        const int32_t level = Trunc32(static_cast<double>(n) / L * PrevBgsVolume);
        kit::ChangeVolumeSoundMem(KitVolume(level, VolumeScale), PrevBgsHandle);
    }
    if (CurBgsHandle != 0) {
        const int32_t fromPart = static_cast<int32_t>(int64_t{n} * BgsFadeFrom / L);
        const int32_t level = Trunc32(static_cast<double>(L - n) / L * BgsVolume + fromPart);
        kit::ChangeVolumeSoundMem(KitVolume(level, VolumeScale), CurBgsHandle);
    }
    if (n == 0 && PrevBgsHandle != 0) {
        const int previous = PrevBgsHandle;
        PrevBgsHandle = 0;
        ReleaseHandle(kBgs, previous);
    }
    BgsFadeLeft = n > 0 ? std::max(0, n - TicksPerFrame) : -1;
}

// Starts queued effects whose delay has reached 0, while a -1 marker stops its channel instead.
// Then it removes finished entries and counts the remaining delays down.
void SoundManager::UpdateSeQueue() {
    for (size_t i = 0; i < SeQueueHandle.size(); ++i) {
        if (SeQueueDelay[i] != 0) continue;
        if (SeQueueHandle[i] == -1) {
            StopSe(SeQueueChannel[i]);
            // StopSe rewrites the queue, so this scan ends here.
            break;
        }
        kit::PlaySoundMem(SeQueueHandle[i], kit::kPlayTypeBack, 1);
    }
    for (size_t i = 0; i < SeQueueHandle.size();) {
        const int handle = SeQueueHandle[i];
        // Delay -1 marks a started entry. It is removed once the kit reports it is not playing:
        // duplicates are deleted, and the handle is offered to ReleaseHandle.
        if (SeQueueDelay[i] < 0 && kit::CheckSoundMem(handle) <= 0) {
            if (SeQueueChannel[i] != 0) {
                kit::StopSoundMem(handle);
                kit::DeleteSoundMem(handle);
            }
            SeQueueHandle.erase(SeQueueHandle.begin() + static_cast<std::ptrdiff_t>(i));
            SeQueueDelay.erase(SeQueueDelay.begin() + static_cast<std::ptrdiff_t>(i));
            SeQueueChannel.erase(SeQueueChannel.begin() + static_cast<std::ptrdiff_t>(i));
            ReleaseHandle(kSe, handle);
            continue;
        }
        int32_t& delay = SeQueueDelay[i];
        // A delay of 0, just started, becomes -1.
        delay = delay > 0 ? std::max(0, delay - TicksPerFrame) : -1;
        ++i;
    }
}

// Newer data halves only the part below -110, e.g. -130 gives -120; older data halves every value
// up to 0, e.g. -40 gives -20.
int32_t MidiVolumeCurve(int32_t value) {
    if (CurrentGameInfo.GameDataVersion() > kOldVolumeVersion) {
        return value < -110 ? value - (value + 110) / 2 : value;
    }
    return value <= 0 ? value / 2 : value;
}

// Plays the row only if it exists in database type 3 and has a file name; channel -1 with no
// delay, so a duplicate handle is queued.
void PlaySeIfAssigned(int32_t seRow) {
    if (seRow < 0 || seRow >= SystemDatabase.GetDataCount(3)) return;
    std::string name;
    SystemDatabase.GetString(name, 3, seRow, 0);
    if (name.empty()) return;
    ::SoundManager.Play(2, seRow, 0, 0, -1);
}

}  // namespace sound

// Logs the call, then passes it to the kit unchanged.
void SetFrequencySoundMem(int frequency, int handle) {
    LogFrameCall("SetFrequencySoundMem");
    kit::SetFrequencySoundMem(frequency, handle);
}

// init_priority sets where these are constructed among static objects; the sound manager's
// destructor clears these maps.
[[gnu::init_priority(kConstructSoundFileNameMaps)]] std::array<std::map<std::string, int>, 2> SoundFileNameMaps;
[[gnu::init_priority(kConstructSoundManager)]] sound::SoundManager SoundManager;
