// Installed faces through fontconfig.
#include <fontconfig/fontconfig.h>

#include <map>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define RUVO_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RUVO_LEAK_CHECKED 1
#endif
#endif
#if defined(RUVO_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/font/font_match.h"
#include "platform/font/font_names.h"

namespace kit {
namespace {

bool Ready() {
    static const bool ready = [] {
#if defined(RUVO_LEAK_CHECKED)
        // Loading the configuration loses a few bytes inside fontconfig itself, once per
        // process; the leak checker would otherwise fail every program that uses a font.
        __lsan_disable();
#endif
        const bool ok = FcInit() == FcTrue;
#if defined(RUVO_LEAK_CHECKED)
        __lsan_enable();
#endif
        return ok;
    }();
    return ready;
}

// A pattern owned for one scope.
struct Pattern {
    FcPattern* p;
    explicit Pattern(FcPattern* made) : p(made) {}
    ~Pattern() {
        if (p != nullptr) FcPatternDestroy(p);
    }
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;
};

std::optional<FaceSource> SourceOf(FcPattern* font) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || file == nullptr)
        return std::nullopt;
    int index = 0;
    if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    FaceSource source;
    source.path = reinterpret_cast<const char*>(file);
    // The low 16 bits are the face within a collection; the high ones name a variation
    // instance, which FreeType takes in the same index.
    source.index = index;
    source.key = source.path + "#" + std::to_string(index);
    return source;
}

// The configuration's best match for a prepared pattern (it takes the pattern's defaults).
Pattern BestMatch(FcPattern* pattern) {
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    return Pattern(FcFontMatch(nullptr, pattern, &result));
}

bool HasFamily(FcPattern* font, std::string_view family) {
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        if (name != nullptr && SameFaceName(reinterpret_cast<const char*>(name), family)) return true;
    }
    return false;
}

}  // namespace

std::optional<FaceSource> FindInstalledFace(std::string_view family) {
    static std::map<std::string, std::optional<FaceSource>, std::less<>> known;
    if (const auto it = known.find(family); it != known.end()) return it->second;
    std::optional<FaceSource> found;
    if (Ready() && !family.empty()) {
        Pattern pattern(FcPatternCreate());
        const std::string name(family);
        FcPatternAddString(pattern.p, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
        // The best match is the family's regular face when the family is installed; anything
        // else it returns (a substitute the configuration prefers) is not that family.
        Pattern font = BestMatch(pattern.p);
        if (font.p != nullptr && HasFamily(font.p, family)) found = SourceOf(font.p);
    }
    known.emplace(std::string(family), found);
    return found;
}

std::optional<FaceSource> MatchInstalledFace(std::string_view family, bool japanese) {
    if (!Ready()) return std::nullopt;
    Pattern pattern(FcPatternCreate());
    const std::string name(family);
    if (!name.empty())
        FcPatternAddString(pattern.p, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    if (japanese) FcPatternAddString(pattern.p, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    Pattern font = BestMatch(pattern.p);
    return font.p != nullptr ? SourceOf(font.p) : std::nullopt;
}

std::optional<FaceSource> FindFaceWithCharacter(char32_t codePoint) {
    static std::map<char32_t, std::optional<FaceSource>> known;
    if (const auto it = known.find(codePoint); it != known.end()) return it->second;
    std::optional<FaceSource> found;
    if (Ready()) {
        // The coverage of the character weighs more than the family in the configuration's
        // match, so this finds the first preferred family that has the character, else any
        // face that has it.
        Pattern pattern(FcPatternCreate());
        for (std::string_view family : FallbackFamilies()) {
            const std::string name(family);
            FcPatternAddString(pattern.p, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
        }
        FcCharSet* wanted = FcCharSetCreate();
        FcCharSetAddChar(wanted, codePoint);
        FcPatternAddCharSet(pattern.p, FC_CHARSET, wanted);
        FcCharSetDestroy(wanted);
        Pattern font = BestMatch(pattern.p);
        FcCharSet* has = nullptr;
        if (font.p != nullptr && FcPatternGetCharSet(font.p, FC_CHARSET, 0, &has) == FcResultMatch &&
            FcCharSetHasChar(has, codePoint)) {
            found = SourceOf(font.p);
        }
    }
    known.emplace(codePoint, found);
    return found;
}

}  // namespace kit
