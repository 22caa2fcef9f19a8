// The kit's string-input box fed with SDL's text, composition and key events.
#include "platform/input/key_input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "platform/system/event_pump.h"

namespace {

// Fixture around one active key input box; each helper pushes a single synthetic SDL event and
// pumps it at once, so its effect can be checked on the next line.
class KeyInputTest : public ::testing::Test {
protected:
    // The helpers' SDL_PushEvent calls need the event system that this first pump starts.
    void SetUp() override {
        kit::ProcessMessage();  // starts SDL's events
    }
    void TearDown() override {
        // A handle of 0 means Open never succeeded; only the last box opened is deleted here.
        if (handle_ > 0) kit::DeleteKeyInput(handle_);
    }
    // maxBytes caps the string in bytes, not characters; cancelAllowed decides whether Esc can end
    // the box (see EscCancelsOnlyWhereAllowed).
    void Open(int maxBytes, bool cancelAllowed) {
        handle_ = kit::MakeKeyInput(maxBytes, cancelAllowed);
        ASSERT_GT(handle_, 0);
        ASSERT_EQ(kit::SetActiveKeyInput(handle_), 0);
    }
    static void Text(const char* text) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        // Copying one byte less than the buffer keeps the last byte zero from the
        // value-initialised event, so the text always ends and longer text is cut.
        std::strncpy(event.text.text, text, sizeof event.text.text - 1);
        SDL_PushEvent(&event);
        kit::ProcessMessage();
    }
    static void Composition(const char* text, int cursor) {
        SDL_Event event{};
        event.type = SDL_TEXTEDITING;
        std::strncpy(event.edit.text, text, sizeof event.edit.text - 1);
        // The cursor position inside the composition goes in edit.start.
        event.edit.start = cursor;
        SDL_PushEvent(&event);
        kit::ProcessMessage();
    }
    static void Key(SDL_Keycode key) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        // Only the key code is set; scancode and modifiers stay zero.
        event.key.keysym.sym = key;
        SDL_PushEvent(&event);
        kit::ProcessMessage();
    }
    std::string Typed() const { return kit::GetKeyInputString(handle_); }

    int handle_ = 0;
};

TEST_F(KeyInputTest, CommittedTextACompositionAndEditing) {
    Open(6, true);
    Text("ab");
    EXPECT_EQ(Typed(), "ab");
    // A composition is shown in place; Enter then belongs to the input method.
    Composition("\xE3\x81\x8B", 1);
    EXPECT_EQ(kit::ActiveKeyInputView().composition, "\xE3\x81\x8B");
    Key(SDLK_RETURN);
    // 0 means the box is still open: the Enter went to the composition.
    EXPECT_EQ(kit::CheckKeyInput(handle_), 0);
    Text("\xE3\x81\x8B");
    EXPECT_EQ(Typed(), "ab\xE3\x81\x8B");
    // Committed text replaces and clears the composition.
    EXPECT_EQ(kit::ActiveKeyInputView().composition, "");
    // Six bytes hold "ab", "か" and one more byte; a three-byte character is refused whole.
    Text("\xE3\x81\x8D" "c");
    // The "c" after the refused character is dropped too, though it would fit: text is taken in
    // order up to the first character that does not fit.
    EXPECT_EQ(Typed(), "ab\xE3\x81\x8B");
    Text("cd");
    // "c" brings the string to six bytes; "d" would be a seventh.
    EXPECT_EQ(Typed(), "ab\xE3\x81\x8B" "c");
    // Editing by characters.
    Key(SDLK_LEFT);
    // The caret moves by whole characters: two Lefts pass "c" and the three-byte character, so
    // Backspace removes "b" and Delete removes all three bytes.
    Key(SDLK_LEFT);
    Key(SDLK_BACKSPACE);
    EXPECT_EQ(Typed(), "a\xE3\x81\x8B" "c");
    Key(SDLK_DELETE);
    EXPECT_EQ(Typed(), "ac");
    Key(SDLK_HOME);
    Text("\x01" "z");  // control characters are dropped
    Key(SDLK_END);
    Text("!");
    EXPECT_EQ(Typed(), "zac!");
    Key(SDLK_RETURN);
    // 1 means the box finished with Enter; after that it takes no more text.
    EXPECT_EQ(kit::CheckKeyInput(handle_), 1);
    Text("late");
    EXPECT_EQ(Typed(), "zac!");
}

TEST_F(KeyInputTest, EscCancelsOnlyWhereAllowed) {
    Open(10, false);
    Key(SDLK_ESCAPE);
    // With cancelling off, Esc leaves the box open; a deleted handle answers -1.
    EXPECT_EQ(kit::CheckKeyInput(handle_), 0);
    kit::DeleteKeyInput(handle_);
    EXPECT_EQ(kit::CheckKeyInput(handle_), -1);
    Open(10, true);
    Composition("x", 1);
    Key(SDLK_ESCAPE);  // closes the composition, not the box
    EXPECT_EQ(kit::CheckKeyInput(handle_), 0);
    // An empty composition ends it, so the next Esc reaches the box and cancels it (2).
    Composition("", 0);
    Key(SDLK_ESCAPE);
    EXPECT_EQ(kit::CheckKeyInput(handle_), 2);
}

TEST_F(KeyInputTest, AStartingTextIsCutAtAWholeCharacter) {
    Open(4, true);
    kit::SetKeyInputString("a\xE3\x81\x8B" "b", handle_);
    // Four bytes hold "a" and the three-byte character; "b" would be a fifth and is cut.
    EXPECT_EQ(Typed(), "a\xE3\x81\x8B");
    // The caret is a byte offset and is put at the end of the starting text.
    EXPECT_EQ(kit::ActiveKeyInputView().caret, 4u);
    EXPECT_EQ(kit::SetKeyInputString("x", 999), -1);
}

}  // namespace
