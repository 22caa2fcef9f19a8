// POSIX and Linux glue of the system facts.
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/system/system_info.h"

namespace kit {

std::string LocaleLanguage() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') continue;
        const std::string locale(value);
        // With no separator, find_first_of gives npos and substr keeps the whole value, so "C"
        // stays "C".
        return locale.substr(0, locale.find_first_of("_.@"));
    }
    return std::string();
}

uint64_t AvailableMemoryBytes() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    uint64_t kilobytes = 0;
    std::string unit;
    while (meminfo >> key >> kilobytes >> unit) {
        // The value is in kB, so 2048 becomes 2097152 bytes.
        if (key == "MemAvailable:") return kilobytes * 1024;
    }
    return 0;
}

uint64_t ResidentMemoryBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // rfind at 0 is a prefix test; strtoull skips the blanks after the six-character key and
        // stops at " kB".
        if (line.rfind("VmRSS:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
    }
    return 0;
}

}  // namespace kit
