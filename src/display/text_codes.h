#pragma once
// Placeholder: the text codes and their internal markers are filled in by their own module
// later. Until then the conversions hand the text back unchanged.
#include <string>

// Every literal-backslash marker of the text turned back into a plain backslash.
inline std::string RestoreBackslashes(const std::string& text) { return text; }

// Rewrites the old two-byte internal markers (0x01, code) of text saved by older versions into
// the current length-prefixed form; other bytes stay as they are.
inline std::string UpgradeTextMarkers(const std::string& text) { return text; }

// Expands the text codes of a text as a message does, in the context of an event (event
// number, common-event number, map number; further context values 0).
inline std::string ExpandTextCodes(const std::string& text, int /*eventNumber*/, int /*commonNumber*/,
                                   int /*mapNumber*/) {
    return text;
}

// A file name with the text markers of escaped characters turned back into the characters
// themselves (background and fog names). Until the text codes exist, the name as it stands.
inline std::string MarkersToEscapeText(const std::string& text) { return text; }
