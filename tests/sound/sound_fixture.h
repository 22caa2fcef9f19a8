#pragma once
// A game folder with sound files and a system database whose types 1 to 3 list them, the kit's
// output in manual mode, over a world at its start values (ResetWorld) that is put back after.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/globals.h"
#include "gamedata/database.h"
#include "gamedata/game_info.h"
#include "platform/audio/sound.h"
#include "platform/files/game_folder.h"
#include "shell/game_ini.h"
#include "shell/start_up.h"
#include "sound/sound_manager.h"
#include "state/run_state.h"
#include "state/system_state.h"
#include "support/error_recorder.h"
#include "support/reset_world.h"
#include "support/scoped_game_folder.h"
#include "support/scratch_folder.h"
#include "support/sound_file_writer.h"

namespace ruvo_test {

// Rows of the test database. BGM: 0 left.wav, 1 right.wav, 2 song.mid, 3 empty name,
// 4 count.wav, 5 missing.ogg; BGS: 0 left.wav, 1 town.mid.ogg, 2 right.wav; SE: 0 click.wav,
// 1 town.mid.ogg, 2 long.wav. Ten temporary rows follow in each type.
inline constexpr int kRowsBgm = 6, kRowsBgs = 3, kRowsSe = 3;

class SoundFixture : public ::testing::Test {
protected:
    void SetUp() override {
        kit::SetSoundOutputManual();
        kit::SetGameFolder(folder_.Path());
        GameFolder = kit::GameFolder();
        DataFolderPath = GameFolder + DataFolderName;
        MidiEnabled = 1;
        CurrentGameInfo.GameDataVersion() = 300;
        kit::SetUseOldVolumeCalcFlag(0);
        CurrentSystemState = SystemState{};  // made again: it reads the game's data version

        // Constant levels of 0.5, each on one side, long enough to play through the tests.
        const int frames = 44100 * 4;
        std::vector<int32_t> left, right, click, counting;
        for (int i = 0; i < frames; ++i) {
            left.insert(left.end(), {16384, 0});
            right.insert(right.end(), {0, 16384});
        }
        click.assign(2000, 8192);
        for (int k = 0; k < 30000; ++k) counting.push_back(k);
        Put("Data/BGM/left.wav", WriteWav({.channels = 2}, left));
        Put("Data/BGM/right.wav", WriteWav({.channels = 2}, right));
        Put("Data/BGM/count.wav", WriteWav({}, counting));
        Put("Data/SE/click.wav", WriteWav({}, click));
        Put("Data/SE/long.wav", WriteWav({}, std::vector<int32_t>(44100, 8192)));
        Put("Data/BGM/song.mid", std::vector<uint8_t>{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96});
        Put("Data/BGS/town.mid.ogg", WriteWav({}, click));

        SystemDatabase.Types.resize(4);
        MakeType(1, {"BGM/left.wav", "BGM/right.wav", "BGM/song.mid", "", "BGM/count.wav", "BGM/missing.ogg"});
        MakeType(2, {"BGM/left.wav", "BGS/town.mid.ogg", "BGM/right.wav"});
        MakeType(3, {"SE/click.wav", "BGS/town.mid.ogg", "SE/long.wav"});
        for (int kind = 0; kind < 3; ++kind) {
            CurrentRun.SoundSlotBase[kind] = SystemDatabase.GetDataCount(kind + 1) - sound::kTemporarySoundRows;
        }
        ::SoundManager.ResizeTables();
        sound::MidiCallLog = &midiCalls_;
    }
    void TearDown() override {
        sound::MidiCallLog = nullptr;
        kit::SetSoundOutputManual();
        ResetWorld();  // the manager's sounds go before the folder does
        kit::SetUseOldVolumeCalcFlag(0);
    }

    void Put(const std::string& path, const std::vector<uint8_t>& bytes) {
        folder_.Put(path, std::string(bytes.begin(), bytes.end()));
    }
    static void MakeType(int type, const std::vector<std::string>& names) {
        DatabaseTypeData& data = SystemDatabase.Types[type];
        data.ItemCodes = {2000, 1000, 1001, 1002};
        data.Rows.resize(names.size() + sound::kTemporarySoundRows);
        for (DatabaseRow& row : data.Rows) data.FitRow(row);
        for (size_t i = 0; i < names.size(); ++i) SystemDatabase.SetString(type, static_cast<int32_t>(i), 0, names[i]);
    }
    static void SetRow(int kind, int32_t row, int32_t volume, int32_t tempo, int32_t item3) {
        SystemDatabase.SetNumber(kind + 1, row, 1, volume);
        SystemDatabase.SetNumber(kind + 1, row, 2, tempo);
        SystemDatabase.SetNumber(kind + 1, row, 3, item3);
    }

    // One update, then two blocks of the mix; the last frame's left and right levels.
    static std::pair<float, float> UpdateAndMix() {
        ::SoundManager.Update();
        return Mix();
    }
    static std::pair<float, float> Mix() {
        std::vector<float> out(2 * 1024);
        kit::MixSoundBlock(out.data(), 512);
        kit::MixSoundBlock(out.data() + 1024, 512);
        return {out[2046], out[2047]};
    }
    // The level of a 0.5 source at a kit volume on the new curve.
    static float Level(int kitVolume) {
        if (kitVolume <= 0) return 0.0f;
        if (kitVolume >= 255) return 0.5f;
        return static_cast<float>(0.5 * std::pow(kitVolume / 255.0, 2.5));
    }

    ScopedWorldReset resetWorld_;
    ScopedGameFolder restoreFolder_;
    ScratchFolder folder_;
    ScopedErrorRecorder errors_;
    std::vector<std::string> midiCalls_;
};

}  // namespace ruvo_test
