#pragma once
// Small facts about the machine and the user's settings that the player asks for once in a
// while. Any thread; nothing is cached.
#include <cstdint>
#include <string>

namespace kit {

// The language part of the locale in force for messages: the first of LC_ALL, LC_MESSAGES and
// LANG that is set and not empty, cut at "_", "." or "@" ("ja_JP.UTF-8" -> "ja", "C" -> "C").
// "" when none is set.
std::string LocaleLanguage();

// The physical memory that new allocations can still have without swapping, in bytes (the
// kernel's estimate); 0 when it cannot be read.
uint64_t AvailableMemoryBytes();

// The physical memory this process holds now (its resident set), in bytes; 0 when it cannot be
// read.
uint64_t ResidentMemoryBytes();

}  // namespace kit
