/*
 * Sends a process replacement to the installed replacer, or to ExecProcessReplacer when none is
 * installed, after rejecting an empty executable or any text holding a NUL byte. SplitCommandLine
 * walks the line once, char by char, tracking only whether it is inside quotes.
 */
#include "platform/system/restart.h"

namespace kit {
namespace {

// nullptr means the real service is in use.
ProcessReplacer* installedReplacer = nullptr;

bool HasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace

ProcessReplacer* InstallProcessReplacer(ProcessReplacer* replacer) {
    ProcessReplacer* previous = installedReplacer;
    installedReplacer = replacer;
    return previous;
}

bool ReplaceProcess(const std::string& executable, const std::vector<std::string>& arguments) {
    // Bad input returns false before any service is called.
    if (executable.empty() || HasNul(executable)) return false;
    for (const std::string& argument : arguments) {
        if (HasNul(argument)) return false;
    }
    ProcessReplacer& replacer = installedReplacer != nullptr ? *installedReplacer : ExecProcessReplacer();
    return replacer.Replace(executable, arguments);
}

std::vector<std::string> SplitCommandLine(std::string_view line) {
    std::vector<std::string> arguments;
    size_t i = 0;
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (true) {
        while (i < line.size() && isBlank(line[i])) ++i;
        if (i >= line.size()) break;
        std::string argument;
        bool quoted = false;
        // Inside quotes, blanks belong to the argument.
        while (i < line.size() && (quoted || !isBlank(line[i]))) {
            const char c = line[i];
            // Example: three backslashes then a quote give one backslash and a literal quote; two
            // backslashes then a quote give one backslash, and the quote toggles grouping.
            if (c == '\\') {
                size_t backslashes = 0;
                while (i < line.size() && line[i] == '\\') {
                    ++backslashes;
                    ++i;
                }
                if (i < line.size() && line[i] == '"') {
                    argument.append(backslashes / 2, '\\');
                    if (backslashes % 2 == 1) {
                        argument.push_back('"');
                        ++i;
                    }
                    // An even count leaves the quote to group below.
                } else {
                    argument.append(backslashes, '\\');
                }
                continue;
            }
            if (c == '"') {
                // Only inside quotes does "" give a literal quote; outside it opens and closes an
                // empty group.
                if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    argument.push_back('"');
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            argument.push_back(c);
            ++i;
        }
        // Pushed even when empty, so "" yields an empty argument.
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

}  // namespace kit
