#pragma once
// Placeholder: the text codes and their internal markers are filled in by their own module
// later. Until then the conversions hand the text back unchanged.
#include <string>

// Every literal-backslash marker of the text turned back into a plain backslash.
inline std::string RestoreBackslashes(const std::string& text) { return text; }
