#pragma once
// `GameInfo`: the game's basic settings from Game.dat (screen and tile size, frame rate, move
// speeds, fonts, title, allowed function keys, versions), addressed by index. The one object is
// `CurrentGameInfo`: built with the defaults at static initialisation, loaded at start-up and
// again at the start of every run. Reading Game.dat also fixes `CodePageIndex` (the code page of
// all legacy data-file text) and `UiLanguage`, so it is the first data file read.
//
// Every entry stays addressable, with its current value, for the life of the program; a file
// with more entries grows a list, one with fewer leaves the rest at their current values.
// Main thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class GameInfo {
public:
    // The lists' sizes after the defaults.
    static constexpr int kDefaultByteCount = 35;
    static constexpr int kDefaultShortCount = 23;
    static constexpr int kDefaultStringCount = 14;

    // Indexes of the named settings.
    static constexpr int kGameDataVersion = 15;   // short
    static constexpr int kGameScreenWidth = 16;   // short
    static constexpr int kGameScreenHeight = 17;  // short
    static constexpr int kEditorVersion = 18;     // short
    static constexpr int kGameTitle = 0;          // string
    static constexpr int kTileSizeByte = 0;
    static constexpr int kCodePageByte = 17;
    static constexpr int kLanguageByte = 20;
    static constexpr int kCustomScreenSizeByte = 21;

    // Screen size limits of a custom screen (byte 21 set).
    static constexpr int kMinScreenWidth = 150;
    static constexpr int kMaxScreenWidth = 1920;
    static constexpr int kMinScreenHeight = 100;
    static constexpr int kMaxScreenHeight = 1440;

    GameInfo() { SetDefaults(); }

    // Sizes the lists to 35 bytes, 23 shorts and 14 strings with their defaults, the title the
    // catalogue text of "新規ゲーム名", and `Utf8Data` -1.
    void SetDefaults();

    // Reads Game.dat at `path` (a data path, for example the chosen BasicData folder followed by
    // "Game.dat"; archives may serve it) into the object: 1 on success, 0 on failure.
    // `showMessages` allows the version warning and the failure box. Sets `DataStringsUtf8`,
    // `CodePageIndex` and `UiLanguage`. A damaged file (cut short, a wrong trailer byte) is
    // reported through ReportError whatever `showMessages` says, and leaves what was read before
    // the damage in place, without the corrections of a good load.
    int Load(std::string_view path, bool showMessages);
    // Load's reading of the file, from the bytes already in DataReadBuffer (tests, fuzzing).
    // `path` names the file in messages only.
    int LoadFromReadBuffer(std::string_view path, bool showMessages);

    // The entry with that index, for reading and writing. An index outside the list reads as
    // 0 or "" and a write to it is dropped.
    int8_t& SettingByte(int index);
    int16_t& SettingShort(int index);
    std::string& SettingString(int index);
    int8_t SettingByte(int index) const;
    int16_t SettingShort(int index) const;
    const std::string& SettingString(int index) const;

    int16_t& GameDataVersion() { return SettingShort(kGameDataVersion); }
    int16_t& GameScreenWidth() { return SettingShort(kGameScreenWidth); }
    int16_t& GameScreenHeight() { return SettingShort(kGameScreenHeight); }
    int16_t& EditorVersion() { return SettingShort(kEditorVersion); }
    std::string& GameTitle() { return SettingString(kGameTitle); }
    int16_t GameDataVersion() const { return SettingShort(kGameDataVersion); }
    int16_t GameScreenWidth() const { return SettingShort(kGameScreenWidth); }
    int16_t GameScreenHeight() const { return SettingShort(kGameScreenHeight); }
    int16_t EditorVersion() const { return SettingShort(kEditorVersion); }
    const std::string& GameTitle() const { return SettingString(kGameTitle); }

    std::vector<int8_t> SettingBytes;
    std::vector<int16_t> SettingShorts;
    std::vector<std::string> SettingStrings;
    // -1 until Game.dat has been read; then 1 when its strings are UTF-8, else 0.
    int32_t Utf8Data = -1;

private:
    bool ReadSettings(int32_t& trailerOffset);
    void ApplyCorrections();
};

extern GameInfo CurrentGameInfo;
