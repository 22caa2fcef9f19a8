#include "gamedata/game_info.h"

#include <algorithm>
#include <span>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "catalog/ui_language.h"
#include "common/globals.h"
#include "common/paths.h"
#include "common/report_error.h"
#include "gamedata/data_file_header.h"
#include "gamedata/data_read_buffer.h"
#include "platform/system/message_box.h"
#include "common/runtime_version.h"
#include "common/construction_order.h"

namespace {

constexpr int kFirstSpeedShort = 1;
constexpr int kLastSpeedShort = 14;
constexpr int kDefaultTileSize = 32;
constexpr int kScreenTilesWide = 20;
constexpr int kScreenTilesHigh = 15;
constexpr int kLegacyDataVersion = 229;
constexpr int kNewestDataVersion = 10000;

// Where reads and writes of an index outside a list go: reads find 0 or "", writes vanish.
int8_t gSpareByte = 0;
int16_t gSpareShort = 0;
std::string gSpareString;
const std::string kEmptyString;

template <class T>
bool InRange(const std::vector<T>& list, int index) {
    return index >= 0 && static_cast<size_t>(index) < list.size();
}

std::string VersionText(int version) { return FormatText("%d.%02d", version / 100, version % 100); }

void ShowLoadFailure(std::string_view path) {
    const std::string text = FormatText(
        TranslateText(u"基本情報データ %s の読み込みに失敗しました。\r\n\r\n以下のどちらかの理由が考えられます。\r\n\r\n・ファイルが存在しない。\r\n・実行ファイルのバージョンが古い。"),
        std::string(path));
    kit::ShowMessageBox(text, TranslateText(u"読み込みエラー"), kit::MessageBoxButtons::kOkCancel);
}

}  // namespace

void GameInfo::SetDefaults() {
    SettingBytes = {32, 8, 8, 1, 60, 1, 0, 3, 0, 0, 0, 6, 6, 0, 0, 4, 4, 1,
                    0,  1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
    SettingShorts.assign(kDefaultShortCount, 0);
    for (int k = 0; k <= 6; ++k) {
        SettingShorts[2 * k + 1] = static_cast<int16_t>(1 << k);  // the hero's row
        SettingShorts[2 * k + 2] = static_cast<int16_t>(1 << k);  // the other characters
    }
    SettingShorts[kGameDataVersion] = kNewestDataVersion;
    SettingShorts[kGameScreenWidth] = 640;
    SettingShorts[kGameScreenHeight] = 480;
    SettingShorts[kEditorVersion] = static_cast<int16_t>(RuntimeVersion & 0xFFFF);
    SettingShorts[22] = 1000;
    SettingStrings.assign(kDefaultStringCount, std::string());
    SettingStrings[kGameTitle] = TranslateText(u"新規ゲーム名");
    Utf8Data = -1;
}

int8_t& GameInfo::SettingByte(int index) {
    if (InRange(SettingBytes, index)) return SettingBytes[index];
    gSpareByte = 0;
    return gSpareByte;
}

int16_t& GameInfo::SettingShort(int index) {
    if (InRange(SettingShorts, index)) return SettingShorts[index];
    gSpareShort = 0;
    return gSpareShort;
}

std::string& GameInfo::SettingString(int index) {
    if (InRange(SettingStrings, index)) return SettingStrings[index];
    gSpareString.clear();
    return gSpareString;
}

int8_t GameInfo::SettingByte(int index) const { return InRange(SettingBytes, index) ? SettingBytes[index] : 0; }

int16_t GameInfo::SettingShort(int index) const { return InRange(SettingShorts, index) ? SettingShorts[index] : 0; }

const std::string& GameInfo::SettingString(int index) const {
    return InRange(SettingStrings, index) ? SettingStrings[index] : kEmptyString;
}

int GameInfo::Load(std::string_view path, bool showMessages) {
    ReportPathTooLong(std::string(path).c_str());  // reports; the load goes on
    switch (DataReadBuffer.Load(path, gamedata::kMaxGameDatBytes)) {
        case DataLoad::kLoaded: break;
        case DataLoad::kMissing:
            if (showMessages) ShowLoadFailure(path);
            return 0;
        case DataLoad::kDamaged:
            // Reported as a damaged file always is, with the reason the file was not read.
            ReportError(true,
                        TranslateText(u"基本情報データ Game.dat が破損しているか、この実行ファイルが古くて読み込めませんでした。"),
                        DataReadBuffer.DamageText(), std::string());
            return 0;
    }
    return LoadFromReadBuffer(path, showMessages);
}

int GameInfo::LoadFromReadBuffer(std::string_view path, bool showMessages) {
    const DataFileUnwrap unwrap = UnwrapDataFile(DataReadBuffer, DataFileLayout::kGameDat, 'M', path);
    if (!unwrap.ok && unwrap.error != DataFileError::kDamaged) {
        // Data this player cannot read at all: the same outcome as a file it cannot open.
        DataReadBuffer.Assign({});
        // Protected data was reported as such, naming the file; it is not a missing one.
        if (showMessages && unwrap.error != DataFileError::kProtected) ShowLoadFailure(path);
        return 0;
    }
    if (DataReadBuffer.Size() >= kDataFileHeaderBytes) Utf8Data = DataStringsUtf8;

    int32_t trailerOffset = -1;
    bool complete = unwrap.ok && ReadSettings(trailerOffset);
    if (complete && showMessages && EditorVersion() > RuntimeVersion) {
        const std::string text = FormatText(
            TranslateText(u"編集されたゲームデータのバージョンよりGame.exeのバージョンの方が\r\n古いため、クラッシュする可能性があります。\r\nその場合は新しいGame.exeを使用してください。\r\n\r\nゲームデータのバージョン:%s\r\nGame.exeのバージョン:%s"),
            VersionText(EditorVersion()), VersionText(RuntimeVersion));
        kit::ShowMessageBox(text, TranslateText(u"エラー"), kit::MessageBoxButtons::kOk);
    }
    // A file cut short, or one whose trailer offset lies outside it, counts as a wrong trailer.
    if (complete) {
        const std::span<const uint8_t> file = DataReadBuffer.Bytes();
        const bool inFile = trailerOffset >= 0 && static_cast<size_t>(trailerOffset) < file.size();
        const uint8_t trailer = inFile ? file[static_cast<size_t>(trailerOffset)] : 0;
        complete = trailer == 0xC2 || trailer == 0xC3 || trailer == 0xC4;
    }
    DataReadBuffer.Assign({});
    if (!complete) {
        ReportError(true,
                    TranslateText(u"基本情報データ Game.dat が破損しているか、この実行ファイルが古くて読み込めませんでした。"),
                    std::string(), std::string());
        return 0;
    }
    ApplyCorrections();
    return 1;
}

// Reads the settings lists from DataReadBuffer's position. Every entry read is stored at once, so
// a file cut short leaves what came before the cut. A list grows only by the entries the file
// really holds, however large a count it states. False when the file ends before a field.
bool GameInfo::ReadSettings(int32_t& trailerOffset) {
    DataBuffer& in = DataReadBuffer;

    // A negative count reads as no entries.
    const size_t byteCount = static_cast<size_t>(std::max(in.I32(), 0));
    const size_t bytesHeld = std::min(byteCount, in.Remaining());
    if (SettingBytes.size() < bytesHeld) SettingBytes.resize(bytesHeld);
    const std::span<const uint8_t> bytes = in.Take(bytesHeld);
    for (size_t i = 0; i < bytes.size(); ++i) SettingBytes[i] = static_cast<int8_t>(bytes[i]);
    if (in.Failed() || bytesHeld < byteCount) return false;

    // The strings that follow need the code page at once.
    const int codePage = SettingByte(kCodePageByte);
    const int language = SettingByte(kLanguageByte);
    if (codePage < 1) {
        CodePageIndex = 1;
        UiLanguage = language;
    } else {
        // A code page beyond the table of locales falls back to the Japanese one.
        CodePageIndex = codePage < static_cast<int>(LocaleNames.size()) ? codePage : 1;
        UiLanguage = codePage >= 2 ? 1 : language;
    }

    const int32_t stringCount = in.I32();
    for (int32_t i = 0; i < stringCount; ++i) {
        std::string text = in.String();
        if (in.Failed()) return false;
        if (SettingStrings.size() <= static_cast<size_t>(i)) SettingStrings.resize(static_cast<size_t>(i) + 1);
        SettingStrings[static_cast<size_t>(i)] = std::move(text);
    }

    trailerOffset = in.I32();
    in.I32();  // not used
    const size_t shortCount = static_cast<size_t>(std::max(in.I32(), 0));
    const size_t shortsHeld = std::min(shortCount, in.Remaining() / 2);
    if (SettingShorts.size() < shortsHeld) SettingShorts.resize(shortsHeld);
    for (size_t i = 0; i < shortsHeld; ++i) SettingShorts[i] = static_cast<int16_t>(in.U16());
    return !in.Failed() && shortsHeld == shortCount;
}

void GameInfo::ApplyCorrections() {
    for (int i = kFirstSpeedShort; i <= kLastSpeedShort; ++i) {
        int16_t& speed = SettingShort(i);
        if (speed < 1) speed = 1;
    }
    GameScreenWidth() = static_cast<int16_t>(std::clamp<int>(GameScreenWidth(), kMinScreenWidth, kMaxScreenWidth));
    GameScreenHeight() = static_cast<int16_t>(std::clamp<int>(GameScreenHeight(), kMinScreenHeight, kMaxScreenHeight));
    if (SettingByte(kCustomScreenSizeByte) == 0) {
        // The screen is 20 x 15 tiles. A tile size of 0 or below would make it empty or negative;
        // such a file gets the screen of the tile size start-up then uses.
        int tileSize = SettingByte(kTileSizeByte);
        if (tileSize <= 0) tileSize = kDefaultTileSize;
        GameScreenWidth() = static_cast<int16_t>(tileSize * kScreenTilesWide);
        GameScreenHeight() = static_cast<int16_t>(tileSize * kScreenTilesHigh);
    }
    if (DataStringsUtf8 == 0 && GameDataVersion() >= kNewestDataVersion) GameDataVersion() = kLegacyDataVersion;
}

[[gnu::init_priority(kConstructGameInfo)]] GameInfo CurrentGameInfo;
