#pragma once
// Text-code expansion: the one place where the escape codes of a text (common/text_markers.h)
// become values and internal markers.
//
// Value codes are replaced by the value they name, read through the variable store on
// `GameVariables` (`\v`, `\vK`, `\s`, `\self`, `\cself`, `\sys`, `\sysS`, the database codes
// `\udb`/`\cdb`/`\sdb`) and `\pic` by the picture's name; formatting codes become markers,
// carriage returns disappear. Codes are handled from the last to the first, so inner codes
// are numbers already when the code around them reads its brackets. A text that inserts a
// database string item or data name is scanned a second time (never a third).
//
// Malformed codes are reported through ReportError and the expansion goes on; it never fails.
// A value whose insertion would make the text pass the size limit of script texts is left out
// and reported (once per expansion).
// Effects besides the result: system value 0 written by the at-sign line, the store's map
// override used by `\self`. Main thread only.
#include <string>

struct TextExpandOptions {
    bool valueOnly = false;               // only the value codes; all else stays as written
    bool addFrame = false;                // prefix + text + suffix
    const std::string* prefix = nullptr;  // null adds nothing
    const std::string* suffix = nullptr;
    bool atLine = false;                  // a first line "@digits" sets system value 0
    // Set (when given) when the text would have passed the size limit of script texts
    // (common/text_limit.h): the values that would have passed it were left out and the
    // expansion reported it.
    bool* tooLong = nullptr;
};

// eventId: the map event whose self variables `\self` reads (-1 none); commonId: the common
// event of `\cself` (-1 none); mapId: the map of `\self`.
std::string ExpandTextCodes(int eventId, int commonId, int mapId, const TextExpandOptions& options,
                            std::string text);

// Full expansion without frame or at-sign line, as most commands do.
inline std::string ExpandTextCodes(const std::string& text, int eventId, int commonId, int mapId) {
    return ExpandTextCodes(eventId, commonId, mapId, TextExpandOptions{}, text);
}
// Value codes only (file names, event names, URLs, paths).
inline std::string ExpandValueCodes(const std::string& text, int eventId, int commonId, int mapId) {
    TextExpandOptions options;
    options.valueOnly = true;
    return ExpandTextCodes(eventId, commonId, mapId, options, text);
}
