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
#include "support/reset_world.h"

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

// Every global back at its start value (ResetWorld), and the fonts set up again for the game
// that is back.
inline void LeaveTextGame() {
    ResetWorld();
    Fonts = FontCache();
    Fonts.SetUpFonts();
}

}  // namespace ruvo_test
