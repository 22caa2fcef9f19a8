#pragma once
// The game settings that the text and window tests draw with: 32-pixel tiles, line spacing 6, no
// letter trim, smoothing off, language byte 1, data version 10000, and the IPAGothic file that
// fontconfig finds registered privately as the face of every font slot.
#include <gtest/gtest.h>

#include <optional>

#include "common/globals.h"
#include "display/font_cache.h"
#include "gamedata/database.h"
#include "gamedata/game_info.h"
#include "platform/font/font.h"

namespace ruvo_test {

inline void UseTextGame(int width, int height) {
    ScreenWidth = width;
    ScreenHeight = height;
    ScreenScale = 1;
    TileSize = 32;
    TicksPerFrame = 1;
    SoftModeFlag = 0;
    CurrentGameInfo.SettingByte(0) = 32;
    CurrentGameInfo.SettingByte(10) = 0;
    CurrentGameInfo.SettingByte(11) = 6;
    CurrentGameInfo.SettingByte(14) = 0;
    CurrentGameInfo.SettingByte(17) = 1;
    CurrentGameInfo.GameDataVersion() = 10000;
    const std::optional<kit::FaceSource> face = kit::FindInstalledFace("IPAGothic");
    ASSERT_TRUE(face.has_value());
    ASSERT_GT(kit::AddFontResourceEx(face->path), 0);
    for (int i = 3; i <= 6; ++i) CurrentGameInfo.SettingString(i) = "IPAGothic";
}

// What UseTextGame and the text tests change, as it was when made; Restore puts it back and sets
// the fonts up again for the game that is back.
struct TextGameSaved {
    GameInfo info = CurrentGameInfo;
    Database systemDatabase = SystemDatabase;
    int width = ScreenWidth, height = ScreenHeight, scale = ScreenScale, tile = TileSize, ticks = TicksPerFrame;
    int soft = SoftModeFlag;

    void Restore() const {
        CurrentGameInfo = info;
        SystemDatabase = systemDatabase;
        ScreenWidth = width;
        ScreenHeight = height;
        ScreenScale = scale;
        TileSize = tile;
        TicksPerFrame = ticks;
        SoftModeFlag = soft;
        Fonts = FontCache();
        Fonts.SetUpFonts();
    }
};

}  // namespace ruvo_test
