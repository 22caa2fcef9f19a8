#pragma once
// The text of a frame for the drawing benchmarks: 2,000 characters of a message window and
// menus, Japanese with some ASCII, one string per character as the text renderer draws them.
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/unicode.h"

inline constexpr int kGlyphsPerFrame = 2000;

inline std::vector<std::string> FrameCharacters() {
    const std::u16string sample =
        u"勇者ソフィアは魔王の城へ向かった。「表に出ろ！」HP 120/120 MP 35/40 "
        u"アイテムを手に入れた：ポーション x3、エリクサー x1 装備 攻撃力 防御力 素早さ";
    std::vector<std::string> characters;
    while (characters.size() < kGlyphsPerFrame) {
        for (char16_t c : sample) {
            if (characters.size() == kGlyphsPerFrame) break;
            characters.push_back(kit::Utf16ToUtf8(std::u16string_view(&c, 1)));
        }
    }
    return characters;
}
