#pragma once
// The key configuration and the codes by which the game's scripts name keys.
//  - Keyboard code: 100 + the DirectInput key code (100..355).
//  - Pad code: 301..320 for pad buttons 1..20; button n is the pad bit 0x10 << (n - 1). The
//    configuration stores the bit, not the code.
//  - Kind: 0 confirm, 1 cancel, 2 sub.
// The configuration lives in the system state (`KeyboardConfirmKey` .. `PadSubButton`), so it
// is saved with the game; the per-frame input reads it from `CurrentSystemState`.
//
// Main thread only.
#include <string>

struct SystemState;

inline constexpr int kKeyKindConfirm = 0;
inline constexpr int kKeyKindCancel = 1;
inline constexpr int kKeyKindSub = 2;

// Binds a keyboard code (keyboard set) or a pad code (keyboard clear) to a kind in `state`, or
// in `CurrentSystemState` when it is null. A code that another kind of the same device already
// uses is handed over: the two kinds swap. A code out of range (keyboard: 0, or outside
// 100..355; pad: outside 301..320) or a kind outside 0..2 changes nothing; in test play the
// out-of-range code is reported.
void SetKeyConfig(int value, int kind, bool keyboard, SystemState* state = nullptr);

// The keyboard code (100..355) or pad code (301..320) bound to a kind; 0 for a kind outside
// 0..2 or a pad bit that is none of the twenty buttons.
int GetKeyConfig(int kind, bool keyboard, const SystemState* state = nullptr);

// The display name of the key bound to a kind in `CurrentSystemState`: KeyCodeName for the
// keyboard, the catalogue's "ボタンn" for the pad; "" for a kind outside 0..2 or a pad bit
// that is none of the twenty buttons.
std::string KeyConfigName(int kind, bool keyboard);

// The display name of a DirectInput key code: plain ASCII, or the catalogue's text for the
// names written in Japanese; "???" for a key without a name.
std::string KeyCodeName(int keyCode);

// The key-input command's wait for a keyboard key, on `CurrentInput` as this frame's update
// left it. `code` 100..355 tests that one key: code while it is down, else 0. Any other code
// waits for any key among the DirectInput codes 2..146 but Enter, both Shift keys, Backspace,
// Space, Caps Lock and Kana; its result is 100 + the key. `prime` starts a wait (held is
// cleared first); while `prime` or `waiting` is set, only a key that was up last frame and is
// not `held` counts, and `held` remembers the key found by a priming call. The caller keeps
// `held` between calls.
int PollKeyboardCode(bool prime, bool waiting, int& held, int code);

// The same for pad buttons, on `PadButtons`: `code` 301..315 tests that button, 300 and
// 316..320 never answer, any other code takes the lowest-numbered of buttons 1..15 that is
// down. A button equal to `held` answers 0 (it must be let go first).
int PollPadCode(bool prime, bool waiting, int& held, int code);
