#pragma once
// The keyboard as the kit reports it: one byte per DirectInput key code (0..255), non-zero
// while the key is held. The key codes are the values of the Windows design's keyboard
// constants (the hardware scan codes of a PC keyboard, with the Japanese keys in 0x70..0x94
// and the extended keys above 0x80); the game's scripts name keys by 100 + these codes.
//
// The state comes from the installed input source (input_source.h): the real one follows
// SDL's key events, a fake one replays scripted states.
//
// Main thread only.
#include <cstdint>
#include <span>

namespace kit {

// DirectInput key codes.
inline constexpr int kKeyEscape = 0x01;
inline constexpr int kKey1 = 0x02;  // 0x02..0x0A: "1".."9"
inline constexpr int kKey0 = 0x0B;
inline constexpr int kKeyMinus = 0x0C;
inline constexpr int kKeyEquals = 0x0D;
inline constexpr int kKeyBack = 0x0E;  // Backspace
inline constexpr int kKeyTab = 0x0F;
inline constexpr int kKeyQ = 0x10;
inline constexpr int kKeyW = 0x11;
inline constexpr int kKeyE = 0x12;
inline constexpr int kKeyR = 0x13;
inline constexpr int kKeyT = 0x14;
inline constexpr int kKeyY = 0x15;
inline constexpr int kKeyU = 0x16;
inline constexpr int kKeyI = 0x17;
inline constexpr int kKeyO = 0x18;
inline constexpr int kKeyP = 0x19;
inline constexpr int kKeyLBracket = 0x1A;
inline constexpr int kKeyRBracket = 0x1B;
inline constexpr int kKeyReturn = 0x1C;  // the main Enter key
inline constexpr int kKeyLControl = 0x1D;
inline constexpr int kKeyA = 0x1E;
inline constexpr int kKeyS = 0x1F;
inline constexpr int kKeyD = 0x20;
inline constexpr int kKeyF = 0x21;
inline constexpr int kKeyG = 0x22;
inline constexpr int kKeyH = 0x23;
inline constexpr int kKeyJ = 0x24;
inline constexpr int kKeyK = 0x25;
inline constexpr int kKeyL = 0x26;
inline constexpr int kKeySemicolon = 0x27;
inline constexpr int kKeyApostrophe = 0x28;
inline constexpr int kKeyGrave = 0x29;
inline constexpr int kKeyLShift = 0x2A;
inline constexpr int kKeyBackslash = 0x2B;  // also the Japanese "ro" key (\ _)
inline constexpr int kKeyZ = 0x2C;
inline constexpr int kKeyX = 0x2D;
inline constexpr int kKeyC = 0x2E;
inline constexpr int kKeyV = 0x2F;
inline constexpr int kKeyB = 0x30;
inline constexpr int kKeyN = 0x31;
inline constexpr int kKeyM = 0x32;
inline constexpr int kKeyComma = 0x33;
inline constexpr int kKeyPeriod = 0x34;
inline constexpr int kKeySlash = 0x35;
inline constexpr int kKeyRShift = 0x36;
inline constexpr int kKeyMultiply = 0x37;  // numpad *
inline constexpr int kKeyLAlt = 0x38;
inline constexpr int kKeySpace = 0x39;
inline constexpr int kKeyCapital = 0x3A;  // Caps Lock
inline constexpr int kKeyF1 = 0x3B;       // 0x3B..0x44: F1..F10
inline constexpr int kKeyF2 = 0x3C;
inline constexpr int kKeyF3 = 0x3D;
inline constexpr int kKeyF4 = 0x3E;
inline constexpr int kKeyF5 = 0x3F;
inline constexpr int kKeyF6 = 0x40;
inline constexpr int kKeyF7 = 0x41;
inline constexpr int kKeyF8 = 0x42;
inline constexpr int kKeyF9 = 0x43;
inline constexpr int kKeyF10 = 0x44;
inline constexpr int kKeyNumLock = 0x45;
inline constexpr int kKeyScroll = 0x46;  // Scroll Lock
inline constexpr int kKeyNumpad7 = 0x47;
inline constexpr int kKeyNumpad8 = 0x48;
inline constexpr int kKeyNumpad9 = 0x49;
inline constexpr int kKeySubtract = 0x4A;  // numpad -
inline constexpr int kKeyNumpad4 = 0x4B;
inline constexpr int kKeyNumpad5 = 0x4C;
inline constexpr int kKeyNumpad6 = 0x4D;
inline constexpr int kKeyAdd = 0x4E;  // numpad +
inline constexpr int kKeyNumpad1 = 0x4F;
inline constexpr int kKeyNumpad2 = 0x50;
inline constexpr int kKeyNumpad3 = 0x51;
inline constexpr int kKeyNumpad0 = 0x52;
inline constexpr int kKeyDecimal = 0x53;  // numpad .
inline constexpr int kKeyOem102 = 0x56;   // the extra key left of Z on ISO keyboards
inline constexpr int kKeyF11 = 0x57;
inline constexpr int kKeyF12 = 0x58;
inline constexpr int kKeyF13 = 0x64;
inline constexpr int kKeyF14 = 0x65;
inline constexpr int kKeyF15 = 0x66;
inline constexpr int kKeyKana = 0x70;  // カタカナ/ひらがな
inline constexpr int kKeyAbntC1 = 0x73;
inline constexpr int kKeyConvert = 0x79;    // 変換
inline constexpr int kKeyNoConvert = 0x7B;  // 無変換
inline constexpr int kKeyYen = 0x7D;
inline constexpr int kKeyAbntC2 = 0x7E;
inline constexpr int kKeyNumpadEquals = 0x8D;
inline constexpr int kKeyCircumflex = 0x90;  // Japanese ^ (also "previous track")
inline constexpr int kKeyAt = 0x91;          // Japanese @
inline constexpr int kKeyColon = 0x92;       // Japanese :
inline constexpr int kKeyUnderline = 0x93;
inline constexpr int kKeyKanji = 0x94;  // 半角/全角 (漢字)
inline constexpr int kKeyNextTrack = 0x99;
inline constexpr int kKeyNumpadEnter = 0x9C;
inline constexpr int kKeyRControl = 0x9D;
inline constexpr int kKeyMute = 0xA0;
inline constexpr int kKeyCalculator = 0xA1;
inline constexpr int kKeyPlayPause = 0xA2;
inline constexpr int kKeyMediaStop = 0xA4;
inline constexpr int kKeyVolumeDown = 0xAE;
inline constexpr int kKeyVolumeUp = 0xB0;
inline constexpr int kKeyWebHome = 0xB2;
inline constexpr int kKeyNumpadComma = 0xB3;
inline constexpr int kKeyDivide = 0xB5;  // numpad /
inline constexpr int kKeySysRq = 0xB7;   // Print Screen
inline constexpr int kKeyRAlt = 0xB8;
inline constexpr int kKeyPause = 0xC5;
inline constexpr int kKeyHome = 0xC7;
inline constexpr int kKeyUp = 0xC8;
inline constexpr int kKeyPrior = 0xC9;  // Page Up
inline constexpr int kKeyLeft = 0xCB;
inline constexpr int kKeyRight = 0xCD;
inline constexpr int kKeyEnd = 0xCF;
inline constexpr int kKeyDown = 0xD0;
inline constexpr int kKeyNext = 0xD1;  // Page Down
inline constexpr int kKeyInsert = 0xD2;
inline constexpr int kKeyDelete = 0xD3;
inline constexpr int kKeyLWin = 0xDB;
inline constexpr int kKeyRWin = 0xDC;
inline constexpr int kKeyApps = 0xDD;
inline constexpr int kKeyPower = 0xDE;
inline constexpr int kKeySleep = 0xDF;
inline constexpr int kKeyWebSearch = 0xE5;
inline constexpr int kKeyWebFavorites = 0xE6;
inline constexpr int kKeyWebRefresh = 0xE7;
inline constexpr int kKeyWebStop = 0xE8;
inline constexpr int kKeyWebForward = 0xE9;
inline constexpr int kKeyWebBack = 0xEA;
inline constexpr int kKeyMyComputer = 0xEB;
inline constexpr int kKeyMail = 0xEC;
inline constexpr int kKeyMediaSelect = 0xED;

// Where the printed keys of the main block lie. The same physical key gives different key
// codes on the two: the key right of "-" is "=" (kKeyEquals) on a US keyboard and "^"
// (kKeyCircumflex) on a Japanese one, and so on for "@", "[", "]", ":" and 半角/全角.
enum class KeyboardLayout { kUs, kJapanese };

// The DirectInput key code of a key given by its SDL scancode (the USB HID keyboard usage),
// under the layout; 0 for a key that has none. Covers every key of a US 104-key and a Japanese
// 109-key keyboard, the ISO extra key, and the common media keys.
int DirectInputKeyFromScancode(int scancode, KeyboardLayout layout);

// Fills all 256 entries: 1 for each key held, 0 for the others. 0.
int GetHitKeyStateAll(std::span<uint8_t, 256> keyStates);

}  // namespace kit
