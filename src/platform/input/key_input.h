#pragma once
// The kit's string-input box: a one-line box in which the player types a text with the
// desktop's input method. Boxes are numbered by handles (1 or more, never reused; 0, -1 and
// deleted handles are harmless no-ops). One box at a time is active and takes the keyboard:
// committed text goes in at the caret, the input method's composition (text not yet committed)
// is shown in place, Enter confirms and Esc cancels (when the box allows it) while nothing is
// being composed, and Backspace, Delete, Left, Right, Home and End edit.
//
// Lengths are UTF-8 bytes: a box never holds more than its maximum, and a character that would
// pass it is not taken (a committed text is taken character by character as far as it fits;
// it is never cut inside a character).
//
// The SDL glue (key_input_sdl.cpp) turns SDL's text and key events into the Feed calls below,
// starts SDL text input while a box is active, stops it when the last box goes, and puts the
// input method's candidate window at the caret. Tests feed the boxes directly.
//
// The box draws with the kit's default font (font.h: ChangeFont, SetFontSize,
// SetFontThickness, ChangeFontType set it).
//
// Main thread only.
#include <cstdint>
#include <string>
#include <string_view>

namespace kit {

// A new box holding at most maxBytes bytes (at least 1); cancelAllowed lets Esc cancel it.
int MakeKeyInput(int maxBytes, bool cancelAllowed);
// Makes the box the one that takes the keyboard (-1 or 0: none). 0, or -1 for an unknown handle.
int SetActiveKeyInput(int handle);
// The box's text := text (cut at the last whole character that fits), the caret at its end.
// 0, or -1.
int SetKeyInputString(std::string_view text, int handle);
// 0 while typing goes on, 1 when the box was confirmed, 2 when it was cancelled; -1 for an
// unknown handle.
int CheckKeyInput(int handle);
// The text typed into the box (without a composition in progress); "" for an unknown handle.
std::string GetKeyInputString(int handle);
// Closes the box and forgets the handle; when it was the last box, text input stops. 0, or -1.
int DeleteKeyInput(int handle);

// The colours that boxes draw with (0xRRGGBB).
struct KeyInputColours {
    uint32_t normalText = 0xFFFFFF;
    uint32_t normalCursor = 0xFFFFFF;
    uint32_t imeTextBack = 0x000000;   // behind the composition
    uint32_t imeCursor = 0xFFFFFF;     // the caret inside the composition
    uint32_t imeUnderline = 0xFFFFFF;  // under the composition
    uint32_t imeSelectedText = 0xFFFFFF;  // the composition's selected (converting) part
    uint32_t imeModeText = 0xFFFFFF;
    uint32_t normalTextEdge = 0x000000;   // the edge of text drawn with an edged font type
};
int SetKeyInputStringColor(const KeyInputColours& colours);
// Draws the box's text at (x, y) (drawing pixels) with the composition underlined in place and
// the caret, and moves the input method's candidate window to the caret. 0, or -1.
int DrawKeyInputString(int x, int y, int handle);

// ---- Feeding the active box ----------------------------------------------------------------
enum class KeyInputKey { kEnter, kEscape, kBackspace, kDelete, kLeft, kRight, kHome, kEnd };
// Committed text (SDL_TEXTINPUT); control characters are dropped. Ends the composition.
void FeedKeyInputText(std::string_view utf8);
// The composition as the input method shows it (SDL_TEXTEDITING): its text, the caret and the
// selected stretch in characters; an empty text ends it.
void FeedKeyInputComposition(std::string_view utf8, int cursor, int selectionLength);
// A key press. Enter and Esc act only while nothing is being composed.
void FeedKeyInputKey(KeyInputKey key);

// What the active box shows (for the glue and for tests); all empty without one.
struct KeyInputView {
    int handle = 0;
    std::string text;
    size_t caret = 0;  // byte offset into text
    std::string composition;
    int compositionCursor = 0;  // in characters
};
KeyInputView ActiveKeyInputView();

// ---- Glue hooks (key_input_sdl.cpp) -----------------------------------------------------------
// Switches the desktop's text input on or off.
void SetNativeTextInput(bool on);
// Puts the input method's candidate window under a caret at this game-screen rectangle.
void SetNativeTextInputRect(int x, int y, int width, int height);

}  // namespace kit
