#pragma once
// The message catalogue lookup. Every user-facing text is written at its call site as its
// Japanese wording (a u"..." literal) and passed through one of these before use; both answer
// in the interface language held by `UiLanguage` (0 Japanese, 1 English), read on every call.
// A key matches only exactly, code unit by code unit. A missing key answers "<ERROR STRING>".
// Safe to call from any thread; `UiLanguage` is changed only on the main thread.
#include <string_view>

// UTF-8 text from a ring of 30 slots per thread: a result stays valid while the same thread makes
// 29 more successful calls. A missing key does not advance the ring. Callers format or copy at once.
const char* TranslateText(std::u16string_view key);

// UTF-16 text owned by the catalogue: valid until the first call after `UiLanguage` changed.
const char16_t* TranslateTextW(std::u16string_view key);

namespace catalog {

// True when the key is a row of the catalogue.
bool HasKey(std::u16string_view key);

}  // namespace catalog
