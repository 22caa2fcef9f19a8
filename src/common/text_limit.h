#pragma once
// The size limit of the texts that a game's scripts make and keep: string variables and the
// result of every string operation (append, replace, insert, a file read, a downloaded text, a
// CSV cell, a database text). Far above any real game's text, it stops a script that grows a
// text without bound (a string appended to itself in a loop) long before memory runs out.
// Operations check it before they allocate; a text that would pass it is reported as a script
// error at the running event line (ReportTextTooLong) and the operation leaves its target as
// it was.
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr size_t kMaxScriptTextBytes = size_t{64} * 1024 * 1024;

// Whether a text of a + b bytes stays within the limit (for any sizes, without overflow).
inline bool FitsScriptText(size_t a, size_t b = 0) {
    return a <= kMaxScriptTextBytes && b <= kMaxScriptTextBytes - a;
}

// Reports a text of `bytes` bytes that the limit refuses (the first line names the size and the
// limit, the third the event line: the running one, or `location` for a text that an event line
// asked for earlier, such as a download's).
void ReportTextTooLong(uint64_t bytes);
void ReportTextTooLong(uint64_t bytes, const std::string& location);
