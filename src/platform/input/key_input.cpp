/*
 * Keeps text-entry boxes in one static table keyed by handle, with at most one box active.
 * MakeKeyInput creates a box and SetActiveKeyInput routes input to it and turns native text input
 * on. The FeedKeyInput calls then edit the active box for as long as its status is 0.
 * CheckKeyInput reports 1 after Enter, or 2 after Escape where cancelling is allowed. Text is
 * UTF-8 under a byte cap, with the caret as a byte offset moved by whole characters.
 * DrawKeyInputString draws a box with its caret and any input-method composition, and places the
 * native input rectangle at the active box's caret.
 */
#include "platform/input/key_input.h"

#include <algorithm>
#include <map>
#include <vector>

#include "platform/font/font.h"
#include "platform/render/draw.h"

namespace kit {
namespace {

// status is 0 while typing, 1 once entered and 2 once cancelled. composition is the input method's
// uncommitted text, kept apart from text until FeedKeyInputText commits.
struct KeyInputBox {
    std::string text;
    size_t caret = 0;
    size_t maxBytes = 1;
    bool cancelAllowed = false;
    int status = 0;
    std::string composition;
    int compositionCursor = 0;
    int compositionSelection = 0;
};

// next only grows, so a deleted handle is not handed out again; active 0 means no box.
struct KeyInputTable {
    std::map<int, KeyInputBox> boxes;
    int next = 1;
    int active = 0;
    KeyInputColours colours;
};

KeyInputTable& Table() {
    static KeyInputTable table;
    return table;
}

// Handles start at 1, so 0 and -1 find nothing here.
KeyInputBox* Find(int handle) {
    auto it = Table().boxes.find(handle);
    return it == Table().boxes.end() ? nullptr : &it->second;
}

// The active box while it still takes input.
KeyInputBox* ActiveTyping() {
    KeyInputBox* box = Find(Table().active);
    return box != nullptr && box->status == 0 ? box : nullptr;
}

// The byte length of the UTF-8 character at the start of text by its lead byte (1 for a stray
// or bad byte), at most what is left.
size_t CharLength(std::string_view text) {
    // Empty gives 0, which leaves the caret in place for kRight at the end of the text.
    if (text.empty()) return 0;
    const auto lead = static_cast<unsigned char>(text[0]);
    size_t length = 1;
    // Example: "é" is C3 A9, so 2 bytes. Lead bytes 0x80..0xC1 and 0xF5..0xFF count as 1, and so
    // does any sequence whose continuation bytes are missing, so a bad byte is stepped over alone.
    if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    } else if (lead >= 0xE0) {
        length = lead <= 0xEF ? 3 : 1;
    } else if (lead >= 0xC2) {
        length = 2;
    }
    for (size_t i = 1; i < length; ++i) {
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 1;
    }
    return length;
}

// Steps back over at most three continuation bytes. Example: for "aé" (61 C3 A9) with at 3, p goes
// 2 and then 1, which is the start of "é".
size_t PreviousCharStart(const std::string& text, size_t at) {
    if (at == 0) return 0;
    size_t p = at - 1;
    while (p > 0 && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80 && at - p < 4) --p;
    return p;
}

// The longest beginning of text made of whole characters within maxBytes.
size_t WholeCharsWithin(std::string_view text, size_t maxBytes) {
    size_t at = 0;
    while (at < text.size()) {
        const size_t length = CharLength(text.substr(at));
        if (at + length > maxBytes) break;
        at += length;
    }
    return at;
}

}  // namespace

int MakeKeyInput(int maxBytes, bool cancelAllowed) {
    KeyInputTable& table = Table();
    const int handle = table.next++;
    KeyInputBox& box = table.boxes[handle];
    // A cap below 1 becomes 1.
    box.maxBytes = static_cast<size_t>(std::max(maxBytes, 1));
    box.cancelAllowed = cancelAllowed;
    return handle;
}

int SetActiveKeyInput(int handle) {
    // Both 0 and -1 deactivate; an unknown handle returns -1 and leaves the active box as it was.
    if (handle == 0 || handle == -1) {
        Table().active = 0;
        SetNativeTextInput(false);
        return 0;
    }
    if (Find(handle) == nullptr) return -1;
    Table().active = handle;
    SetNativeTextInput(true);
    return 0;
}

int SetKeyInputString(std::string_view text, int handle) {
    KeyInputBox* box = Find(handle);
    if (box == nullptr) return -1;
    // The caret goes to the end, and status is left as it was.
    box->text.assign(text.substr(0, WholeCharsWithin(text, box->maxBytes)));
    box->caret = box->text.size();
    return 0;
}

int CheckKeyInput(int handle) {
    const KeyInputBox* box = Find(handle);
    return box == nullptr ? -1 : box->status;
}

std::string GetKeyInputString(int handle) {
    const KeyInputBox* box = Find(handle);
    return box == nullptr ? std::string() : box->text;
}

int DeleteKeyInput(int handle) {
    KeyInputTable& table = Table();
    if (table.boxes.erase(handle) == 0) return -1;
    if (table.active == handle) table.active = 0;
    // Native text input stays on while other boxes remain, even if the deleted box was the active
    // one.
    if (table.boxes.empty()) SetNativeTextInput(false);
    return 0;
}

int SetKeyInputStringColor(const KeyInputColours& colours) {
    Table().colours = colours;
    return 0;
}

void FeedKeyInputText(std::string_view utf8) {
    KeyInputBox* box = ActiveTyping();
    if (box == nullptr) return;
    // Committed text ends any composition.
    box->composition.clear();
    box->compositionCursor = box->compositionSelection = 0;
    size_t at = 0;
    while (at < utf8.size()) {
        const size_t length = CharLength(utf8.substr(at));
        const std::string_view c = utf8.substr(at, length);
        at += length;
        const auto lead = static_cast<unsigned char>(c[0]);
        if (lead < 0x20 || lead == 0x7F) continue;
        if (length == 1 && lead >= 0x80) continue;  // not UTF-8
        // Stops at the first character that would pass the cap, dropping the rest. Example: cap 3
        // holding "ab", fed "éc": "é" needs 4 bytes in all, so "c" is dropped as well.
        if (box->text.size() + c.size() > box->maxBytes) break;
        box->text.insert(box->caret, c);
        box->caret += c.size();
    }
}

void FeedKeyInputComposition(std::string_view utf8, int cursor, int selectionLength) {
    KeyInputBox* box = ActiveTyping();
    if (box == nullptr) return;
    box->composition.assign(utf8);
    // Negative values clamp to 0, and an empty composition resets both.
    box->compositionCursor = utf8.empty() ? 0 : std::max(cursor, 0);
    box->compositionSelection = utf8.empty() ? 0 : std::max(selectionLength, 0);
}

void FeedKeyInputKey(KeyInputKey key) {
    KeyInputBox* box = ActiveTyping();
    if (box == nullptr || !box->composition.empty()) return;  // the input method has the keys
    switch (key) {
        // A status other than 0 makes ActiveTyping return null, so the box takes no more input.
        case KeyInputKey::kEnter: box->status = 1; break;
        case KeyInputKey::kEscape:
            if (box->cancelAllowed) box->status = 2;
            break;
        case KeyInputKey::kBackspace:
            if (box->caret > 0) {
                // Removes the whole character before the caret, not one byte.
                const size_t from = PreviousCharStart(box->text, box->caret);
                box->text.erase(from, box->caret - from);
                box->caret = from;
            }
            break;
        case KeyInputKey::kDelete:
            if (box->caret < box->text.size()) {
                box->text.erase(box->caret, CharLength(std::string_view(box->text).substr(box->caret)));
            }
            break;
        case KeyInputKey::kLeft: box->caret = PreviousCharStart(box->text, box->caret); break;
        case KeyInputKey::kRight:
            box->caret += CharLength(std::string_view(box->text).substr(box->caret));
            break;
        case KeyInputKey::kHome: box->caret = 0; break;
        case KeyInputKey::kEnd: box->caret = box->text.size(); break;
    }
}

// Shows the active box even after it has finished; with no active box the view stays default.
KeyInputView ActiveKeyInputView() {
    KeyInputView view;
    const KeyInputBox* box = Find(Table().active);
    if (box == nullptr) return view;
    view.handle = Table().active;
    view.text = box->text;
    view.caret = box->caret;
    view.composition = box->composition;
    view.compositionCursor = box->compositionCursor;
    return view;
}

int DrawKeyInputString(int x, int y, int handle) {
    const KeyInputBox* box = Find(handle);
    if (box == nullptr) return -1;
    const KeyInputColours& colours = Table().colours;
    const int height = GetFontSize();
    const std::string_view text = box->text;
    const std::string_view before = text.substr(0, box->caret);
    const std::string_view after = text.substr(box->caret);

    // Draw order is the text before the caret, then the composition at the caret, then the rest
    // after it.
    int pen = x;
    if (!before.empty()) {
        DrawString(pen, y, before, colours.normalText, colours.normalTextEdge);
        pen += GetDrawStringWidth(before);
    }
    int caretX = pen;
    if (!box->composition.empty()) {
        const std::string_view composing = box->composition;
        // The composition's caret and selection are counted in characters.
        std::vector<size_t> starts;
        // starts holds each character's byte offset plus the end, so offset maps a character count
        // to bytes, clamped to the end. Example: "あい" gives {0,3,6}, so offset(1) is 3 and
        // offset(5) is 6.
        for (size_t at = 0; at < composing.size(); at += CharLength(composing.substr(at))) starts.push_back(at);
        starts.push_back(composing.size());
        const auto offset = [&](int chars) {
            return starts[static_cast<size_t>(std::clamp(chars, 0, static_cast<int>(starts.size()) - 1))];
        };
        const int width = GetDrawStringWidth(composing);
        DrawBox(pen, y, pen + width, y + height, colours.imeTextBack, 1);
        DrawString(pen, y, composing, colours.normalText, colours.normalTextEdge);
        // The selected span is drawn again over the composition in the selected colour.
        if (box->compositionSelection > 0) {
            const size_t from = offset(box->compositionCursor);
            const size_t to = offset(box->compositionCursor + box->compositionSelection);
            const int selX = pen + GetDrawStringWidth(composing.substr(0, from));
            DrawString(selX, y, composing.substr(from, to - from), colours.imeSelectedText, colours.normalTextEdge);
        }
        DrawLine(pen, y + height, pen + width, y + height, colours.imeUnderline);
        // While composing, the caret sits at the composition's cursor rather than at the end of
        // the committed text.
        caretX = pen + GetDrawStringWidth(composing.substr(0, offset(box->compositionCursor)));
        DrawLine(caretX, y, caretX, y + height, colours.imeCursor);
        pen += width;
    }
    if (!after.empty()) DrawString(pen, y, after, colours.normalText, colours.normalTextEdge);
    if (box->composition.empty()) DrawLine(caretX, y, caretX, y + height, colours.normalCursor);
    // Only the active box moves the native input rectangle, which is one pixel wide at the caret.
    if (handle == Table().active) SetNativeTextInputRect(caretX, y, 1, height);
    return 0;
}

}  // namespace kit
