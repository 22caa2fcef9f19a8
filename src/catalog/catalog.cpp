#include "catalog/catalog.h"

#include <array>
#include <mutex>
#include <string>
#include <unordered_map>

#include "catalog/catalog_rows.h"
#include "catalog/ui_language.h"
#include "platform/text/unicode.h"

namespace {

constexpr const char* kMissingText = "<ERROR STRING>";
constexpr const char16_t* kMissingTextW = u"<ERROR STRING>";
constexpr size_t kRingSlots = 30;

// One table of texts, built for the language it was last asked in.
struct MessageCatalog {
    std::unordered_map<std::u16string, std::u16string> texts;
    int builtLanguage = -1;

    void BuildFor(int language) {
        texts.clear();
        builtLanguage = language;
        if (language != 0 && language != 1) return;  // any other value leaves the table empty
        for (size_t i = 0; i < catalog::kCatalogRowCount; ++i) {
            const catalog::CatalogRow& row = catalog::kCatalogRows[i];
            texts.insert_or_assign(kit::Utf8ToUtf16(row.key),
                                   kit::Utf8ToUtf16(language == 0 ? row.key : row.english));
        }
    }

    // The text for the key in the current language, or nullptr.
    const std::u16string* Find(std::u16string_view key) {
        if (builtLanguage != UiLanguage) BuildFor(UiLanguage);
        const auto it = texts.find(std::u16string(key));
        return it == texts.end() ? nullptr : &it->second;
    }
};

// The download worker calls the catalogue too, so rebuild and search are guarded; the narrow
// answers live in a ring per thread so the worker never overwrites the main thread's results.
std::mutex& CatalogMutex() {
    static std::mutex mutex;
    return mutex;
}

MessageCatalog& NarrowCatalog() {
    static MessageCatalog table;
    return table;
}

MessageCatalog& WideCatalog() {
    static MessageCatalog table;
    return table;
}

}  // namespace

const char* TranslateText(std::u16string_view key) {
    thread_local std::array<std::string, kRingSlots> ring;
    thread_local size_t slot = 0;
    std::string text;
    {
        std::lock_guard lock(CatalogMutex());
        const std::u16string* found = NarrowCatalog().Find(key);
        if (found == nullptr) return kMissingText;
        text = kit::Utf16ToUtf8(*found);
    }
    slot = (slot + 1) % kRingSlots;
    ring[slot].assign(text);  // reuses the slot's buffer where it is large enough
    return ring[slot].c_str();
}

const char16_t* TranslateTextW(std::u16string_view key) {
    std::lock_guard lock(CatalogMutex());
    const std::u16string* found = WideCatalog().Find(key);
    return found == nullptr ? kMissingTextW : found->c_str();
}

namespace catalog {

bool HasKey(std::u16string_view key) {
    static const std::unordered_map<std::u16string, int> keys = [] {
        std::unordered_map<std::u16string, int> all;
        for (size_t i = 0; i < kCatalogRowCount; ++i) all.emplace(kit::Utf8ToUtf16(kCatalogRows[i].key), 0);
        return all;
    }();
    return keys.count(std::u16string(key)) != 0;
}

}  // namespace catalog

int UiLanguage = 1;  // English
