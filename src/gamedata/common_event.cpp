#include "gamedata/common_event.h"

#include <algorithm>
#include <cassert>
#include <initializer_list>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/globals.h"
#include "common/paths.h"
#include "gamedata/data_file_header.h"
#include "gamedata/data_read_buffer.h"
#include "platform/system/message_box.h"
#include "platform/files/fs.h"
#include "platform/files/path_resolver.h"
#include "common/construction_order.h"

namespace {

// The marks between the levels of a record.
constexpr uint8_t kLevel1End = 0x8E;
constexpr uint8_t kLevel2 = 0x8F;
constexpr uint8_t kLevel3 = 0x90;
constexpr uint8_t kLevel4 = 0x91;
constexpr uint8_t kLevel5 = 0x92;

constexpr size_t kArgNameCount = 11;
constexpr size_t kArgListCount = 10;
constexpr size_t kArgDefaultCount = 5;
constexpr size_t kSelfVarCount = 100;

constexpr size_t kMinStringBytes = 5;  // length and at least the NUL
// The smallest stored record: start mark, id, trigger, condition, argument counts, name, one
// command, the extra-byte count and a level mark.
constexpr size_t kMinRecordBytes = 1 + 4 + 1 + 4 + 4 + 2 + kMinStringBytes + 4 +
                                   gamedata::kMinCommandBytes + 4 + 1;

// CommonEvent.dat: the version bytes that may begin the body and end it.
constexpr uint8_t kDataVersions[] = {0x8F, 0x90, 0x91, 0xC9, 0xCA};
constexpr uint8_t kDataTrailers[] = {0x8F, 0x90, 0x91};

// ".common" files: the magic numbers of legacy-code-page and UTF-8 strings.
constexpr int32_t kCommonFileMagicLegacy = 0x030C386C;
constexpr int32_t kCommonFileMagicUtf8 = 0x030C386D;

template <size_t N>
bool IsOneOf(uint8_t value, const uint8_t (&allowed)[N]) {
    return std::find(std::begin(allowed), std::end(allowed), value) != std::end(allowed);
}

void ShowVersionMessage() {
    kit::ShowMessageBox(
        TranslateText(u"コモンイベントファイルの読み込みに失敗しました。\r\nデータのバージョンが違う可能性があります、最新ツールでロードしてください。"),
        TranslateText(u"読み込み失敗"));
}

// What a level mark says about the rest of the record.
enum class Mark { kDamaged, kGoOn, kEnd };

// A mark of 0 is damage; one of `goOn` continues; `end` ends the record; any other value is a
// version this player does not know: the message box, then `unknown`.
Mark ReadMark(uint8_t end, std::initializer_list<uint8_t> goOn, Mark unknown) {
    const uint8_t mark = DataReadBuffer.Byte();
    if (DataReadBuffer.Failed() || mark == 0) return Mark::kDamaged;
    if (std::find(goOn.begin(), goOn.end(), mark) != goOn.end()) return Mark::kGoOn;
    if (mark == end) return Mark::kEnd;
    ShowVersionMessage();
    return unknown;
}

// i32 k, then k values read by readOne into the front of list; the list first becomes
// `resetCount` default values and grows to k when k is larger.
template <class T, class ReadOne>
bool ReadList(std::vector<T>& list, size_t resetCount, size_t minBytesEach, ReadOne readOne) {
    DataBuffer& in = DataReadBuffer;
    const int32_t count = in.I32();
    if (!in.CheckCount(count, minBytesEach)) return false;
    list.assign(std::max(resetCount, static_cast<size_t>(count)), T());
    for (int32_t i = 0; i < count; ++i) {
        list[static_cast<size_t>(i)] = readOne();
        if (in.Failed()) return false;
    }
    return true;
}

std::vector<std::string> ReadStrings() {
    std::vector<std::string> strings;
    ReadList(strings, 0, kMinStringBytes, [] { return DataReadBuffer.String(); });
    return strings;
}

std::vector<int32_t> ReadInts() {
    std::vector<int32_t> values;
    ReadList(values, 0, 4, [] { return DataReadBuffer.I32(); });
    return values;
}

// `why`: a line that says what was found, or empty.
void ShowDamagedMessage(std::string_view fullPath, std::string_view why = {}) {
    std::string text = FormatText(TranslateText(u"コモンイベントファイル \"%s\"が破損しています。"), fullPath);
    if (!why.empty()) text += "\r\n\r\n" + std::string(why);
    // The caption is the fixed word, not a catalogue text.
    kit::ShowMessageBox(text, "Error");
}

}  // namespace

CommonEvent::CommonEvent()
    : argNames(kArgNameCount),
      argKinds(kArgListCount),
      argChoiceTexts(kArgListCount),
      argChoiceValues(kArgListCount),
      argDefaults(kArgDefaultCount),
      selfVarNames(kSelfVarCount) {}

bool CommonEvent::Read() {
    DataBuffer& in = DataReadBuffer;
    if (in.Byte() == 0 || in.Failed()) return false;  // start mark
    id = in.I32();
    trigger = in.Byte();
    conditionVar = in.I32();
    conditionValue = in.I32();
    numberArgCount = in.Byte();
    stringArgCount = in.Byte();
    name = in.String();
    const int32_t commandCount = in.I32();
    if (in.Failed() || !gamedata::ReadCommandList(commandCount, commands)) return false;
    const int32_t extraCount = in.I32();
    if (!in.CheckCount(extraCount, 1)) return false;
    const auto extras = in.Take(static_cast<size_t>(extraCount));
    extraBytes.assign(extras.begin(), extras.end());
    if (extraCount >= 1) memo = in.String();
    if (in.Failed()) return false;

    // After an unknown mark here the next level is read as a known one would be.
    switch (ReadMark(kLevel1End, {kLevel2, kLevel3}, Mark::kGoOn)) {
        case Mark::kDamaged: return false;
        case Mark::kEnd: return true;
        case Mark::kGoOn: break;
    }
    if (!ReadList(argNames, kArgNameCount, kMinStringBytes, [] { return DataReadBuffer.String(); })) return false;
    {
        const int32_t count = in.I32();
        if (!in.CheckCount(count, 1)) return false;
        const auto kinds = in.Take(static_cast<size_t>(count));
        argKinds.assign(kinds.begin(), kinds.end());
    }
    if (!ReadList(argChoiceTexts, kArgListCount, 4, ReadStrings)) return false;
    if (!ReadList(argChoiceValues, kArgListCount, 4, ReadInts)) return false;
    if (!ReadList(argDefaults, kArgDefaultCount, 4, [] { return DataReadBuffer.I32(); })) return false;

    switch (ReadMark(kLevel2, {kLevel3}, Mark::kEnd)) {
        case Mark::kDamaged: return false;
        case Mark::kEnd: return true;
        case Mark::kGoOn: break;
    }
    extraInt = in.I32();
    for (std::string& selfName : selfVarNames) selfName = in.String();
    if (in.Failed()) return false;

    switch (ReadMark(kLevel3, {kLevel4}, Mark::kEnd)) {
        case Mark::kDamaged: return false;
        case Mark::kEnd: return true;
        case Mark::kGoOn: break;
    }
    extraText1 = in.String();
    if (in.Failed()) return false;

    switch (ReadMark(kLevel4, {kLevel5}, Mark::kEnd)) {
        case Mark::kDamaged: return false;
        case Mark::kEnd: return true;
        case Mark::kGoOn: break;
    }
    extraText2 = in.String();
    returnVariable = in.I32();
    const uint8_t finalMark = in.Byte();
    if (in.Failed()) return false;
    if (finalMark != kLevel5) ShowVersionMessage();
    return true;
}

void ResizeCommonEvents(int32_t count) {
    assert(count >= 0);
    CommonEvents.resize(static_cast<size_t>(std::max(count, 0)));
    for (size_t i = 0; i < CommonEvents.size(); ++i) CommonEvents[i].id = static_cast<int32_t>(i);
}

bool LoadCommonEvents(std::string_view path) {
    const std::string fullPath = DataFolderName + std::string(path);
    ReportPathTooLong(fullPath.c_str());  // reports only; the load goes on
    switch (DataReadBuffer.Load(fullPath, gamedata::kMaxCommonEventBytes)) {
        case DataLoad::kLoaded: break;
        case DataLoad::kMissing: {
            // The file is named, and a copy set aside as damaged at an earlier start is told of,
            // since that rename is what most often makes the file go missing.
            const std::string shown = GameFolder + fullPath;
            std::string text = std::string(TranslateText(u"コモンイベントデータの読み込みに失敗しました")) + "\r\n\r\n" +
                               FormatText(TranslateText(u"ファイル %s がありません。"), shown);
            const std::optional<std::string> aside = kit::ResolveDataPath(shown + ".broken");
            if (aside && kit::FileExists(*aside)) {
                text += "\r\n" + FormatText(TranslateText(u"以前の起動で破損が見つかったため、%s に名前を変えて退けてあります。\r\nゲームの元のファイルを %s として置き直すと遊べます。"),
                                             shown + ".broken", shown);
            }
            kit::ShowMessageBox(text, TranslateText(u"読み込みエラー"));
            return false;
        }
        case DataLoad::kDamaged:
            ShowDamagedMessage(fullPath, DataReadBuffer.DamageText());
            return false;
    }
    const bool loaded = gamedata::ReadCommonEventData(fullPath);
    DataReadBuffer.Assign({});
    return loaded;
}

int32_t LoadCommonEventFile(std::string_view path, int32_t insertIndex) {
    // The path comes from a script: it may not lead out of the game folder.
    if (insertIndex < 0 || !kit::ResolveScriptPath(path)) return -1;
    const std::string pathText(path);
    ReportPathTooLong(pathText.c_str());  // reports only; the load goes on
    if (DataReadBuffer.Load(pathText, gamedata::kMaxCommonEventBytes) != DataLoad::kLoaded) return -1;
    const int32_t count = gamedata::ReadCommonEventFile(insertIndex);
    DataReadBuffer.Assign({});
    return count;
}

namespace gamedata {

bool ReadCommonEventData(std::string_view fullPath) {
    DataBuffer& in = DataReadBuffer;
    const DataFileUnwrap unwrap = UnwrapDataFile(in, DataFileLayout::kStandard, 'C', fullPath);
    if (!unwrap.ok) {
        // A protected file this player cannot read, or a failed sum check, was reported already.
        if (unwrap.error == DataFileError::kDamaged) ShowDamagedMessage(fullPath);
        return false;
    }
    // A file cut short is damaged; a version or end byte of another kind is data of a version
    // this player does not read. Either refuses the game, so the user is told which.
    const uint8_t version = in.Byte();
    if (in.Failed()) {
        ShowDamagedMessage(fullPath);
        return false;
    }
    if (!IsOneOf(version, kDataVersions)) {
        ShowVersionMessage();
        return false;
    }
    const int32_t count = in.I32();
    if (!in.CheckCount(count, kMinRecordBytes)) {
        ShowDamagedMessage(fullPath);
        return false;
    }
    ResizeCommonEvents(count);
    for (int32_t i = 0; i < count; ++i) {
        CommonEvent& event = CommonEvents[static_cast<size_t>(i)];
        const bool read = event.Read();
        event.id = i;  // also after a damaged record, whose stored id may be anything
        if (!read) {
            ShowDamagedMessage(fullPath);
            return false;
        }
    }
    const uint8_t trailer = in.Byte();
    if (in.Failed()) {
        ShowDamagedMessage(fullPath);
        return false;
    }
    if (!IsOneOf(trailer, kDataTrailers)) {
        ShowVersionMessage();
        return false;
    }

    // Plain and scrambled files carry the byte sum of what was read in header byte 2.
    const std::span<uint8_t> bytes = in.MutableBytes();
    const uint8_t seeds[3] = {bytes[0], bytes[3], bytes[9]};
    if (unwrap.variant != DataFileVariant::kEncrypted && (seeds[0] != 0 || seeds[1] != 0 || seeds[2] != 0)) {
        if (!DescrambleDataFile(bytes, static_cast<int32_t>(kDataFileHeaderBytes),
                                static_cast<int32_t>(in.Position()), {}, 1, &bytes[2], 0, fullPath)) {
            return false;
        }
    }
    return true;
}

int32_t ReadCommonEventFile(int32_t insertIndex) {
    DataBuffer& in = DataReadBuffer;
    const int32_t magic = in.I32();
    if (in.Failed() || (magic != kCommonFileMagicLegacy && magic != kCommonFileMagicUtf8)) return -1;
    DataStringsUtf8 = magic == kCommonFileMagicUtf8 ? 1 : 0;
    const int32_t count = in.I32();
    if (insertIndex < 0 || !in.CheckCount(count, kMinRecordBytes) ||
        static_cast<int64_t>(insertIndex) + count > INT32_MAX) {
        return -1;
    }
    ResizeCommonEvents(std::max(static_cast<int32_t>(CommonEvents.size()), insertIndex + count));
    for (int32_t i = 0; i < count; ++i) {
        CommonEvent& event = CommonEvents[static_cast<size_t>(insertIndex + i)];
        const bool read = event.Read();
        event.id = insertIndex + i;  // also after a damaged record, whose stored id may be anything
        // A damaged record stops the load: what follows it cannot be found.
        if (!read) return -1;
    }
    return count;
}

}  // namespace gamedata

[[gnu::init_priority(kConstructCommonEvents)]] std::vector<CommonEvent> CommonEvents(1);
