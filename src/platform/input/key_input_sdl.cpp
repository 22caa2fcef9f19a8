// SDL glue of the string-input box: SDL's text, composition and key events feed the active box;
// text input runs while a box is active; the input method's candidate window follows the caret.
#include <SDL.h>

#include "platform/input/key_input.h"
#include "platform/render/window.h"
#include "platform/system/event_pump.h"

namespace kit {
namespace {

// Translates SDL's text, composition and key-down events into the Feed calls. SetNativeTextInput
// registers it the first time input is switched on, and it stays registered after input stops.
// Keys other than the eight listed are ignored.
void OnEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_TEXTINPUT: FeedKeyInputText(event.text.text); break;
        // SDL's edit start and length are the composition's caret and selected stretch, in the
        // form FeedKeyInputComposition takes them.
        case SDL_TEXTEDITING: FeedKeyInputComposition(event.edit.text, event.edit.start, event.edit.length); break;
        case SDL_KEYDOWN:
            switch (event.key.keysym.sym) {
                case SDLK_RETURN:
                // Both the main Enter key and the keypad Enter confirm the box.
                case SDLK_KP_ENTER: FeedKeyInputKey(KeyInputKey::kEnter); break;
                case SDLK_ESCAPE: FeedKeyInputKey(KeyInputKey::kEscape); break;
                case SDLK_BACKSPACE: FeedKeyInputKey(KeyInputKey::kBackspace); break;
                case SDLK_DELETE: FeedKeyInputKey(KeyInputKey::kDelete); break;
                case SDLK_LEFT: FeedKeyInputKey(KeyInputKey::kLeft); break;
                case SDLK_RIGHT: FeedKeyInputKey(KeyInputKey::kRight); break;
                case SDLK_HOME: FeedKeyInputKey(KeyInputKey::kHome); break;
                case SDLK_END: FeedKeyInputKey(KeyInputKey::kEnd); break;
                default: break;
            }
            break;
        default: break;
    }
}

// Whether OnEvent has been added as a listener. It is never reset, so the listener is added at
// most once.
bool listening = false;
bool textInputOn = false;
// The rectangle last sent to SDL. The -1 values mark it as unsent, so the next
// SetNativeTextInputRect call sends its rectangle.
SDL_Rect lastRect{-1, -1, -1, -1};

}  // namespace

void SetNativeTextInput(bool on) {
    if (on && !listening) {
        AddEventListener(&OnEvent);
        listening = true;
    }
    // Only the listener registration happens when the state is unchanged, so repeated calls with
    // the same value are cheap.
    if (on == textInputOn) return;
    textInputOn = on;
    // Forgets the last rectangle so that, after input restarts, the candidate window is placed
    // again even if the caret has not moved.
    lastRect = SDL_Rect{-1, -1, -1, -1};
    if (on) {
        SDL_StartTextInput();
    } else {
        SDL_StopTextInput();
    }
}

void SetNativeTextInputRect(int x, int y, int width, int height) {
    int left = 0, top = 0, right = 0, bottom = 0;
    // Both corners are mapped from game to window coordinates, so the size follows the window's
    // scale as well. If the mapping doubles, a 4x16 caret becomes 8x32.
    GameToWindowPoint(x, y, &left, &top);
    GameToWindowPoint(x + width, y + height, &right, &bottom);
    const SDL_Rect rect{left, top, right - left, bottom - top};
    // The SDL call is skipped when the rectangle is unchanged, because each draw of the box sets
    // it again.
    if (rect.x == lastRect.x && rect.y == lastRect.y && rect.w == lastRect.w && rect.h == lastRect.h) return;
    lastRect = rect;
    SDL_Rect copy = rect;
    SDL_SetTextInputRect(&copy);
}

}  // namespace kit
