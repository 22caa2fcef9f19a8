#pragma once
// Starting the player again in place of the running process. The real service replaces the
// process image with `execv`: the process id, the terminal and the open standard streams stay,
// and no second player ever runs beside the first. Tests install a service that records the
// call instead.
//
// Main thread only.
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/service_slot.h"

namespace kit {

class ProcessReplacer {
public:
    virtual ~ProcessReplacer() = default;
    // Runs `executable` (an absolute path) with `arguments` (argv[1] onwards; argv[0] is the
    // executable itself) in place of this process. The real service returns only when the
    // program could not be started (false); a recording service returns true.
    virtual bool Replace(const std::string& executable, const std::vector<std::string>& arguments) = 0;
};

// The real service (execv).
ProcessReplacer& ExecProcessReplacer();

// Installs a service and returns the one installed before (nullptr when that was the real one).
// nullptr puts the real service back.
ProcessReplacer* InstallProcessReplacer(ProcessReplacer* replacer);
using ScopedProcessReplacer = ScopedService<ProcessReplacer, &InstallProcessReplacer>;

// Replace through the installed service. False, without calling it, when the executable is
// empty or a text holds a NUL byte.
bool ReplaceProcess(const std::string& executable, const std::vector<std::string>& arguments);

// A command line split into arguments as a Windows program splits its own: blanks (space, tab)
// separate arguments; double quotes group blanks into an argument and are removed; 2n
// backslashes before a quote give n backslashes and the quote groups, 2n + 1 give n backslashes
// and a literal quote; other backslashes stay as they are; inside quotes, two quotes give one
// literal quote. "" outside quotes is an empty argument.
std::vector<std::string> SplitCommandLine(std::string_view line);

}  // namespace kit
