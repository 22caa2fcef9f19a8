#pragma once
// The system values (variable numbers 9000000 + i) and system strings (9900000 + i) reach into
// the whole running game: the screen, the sound, the input, the map, the player's settings.
// VariableStore keeps none of them; it hands each access to the functions the shell installs at
// start-up (shell/installed_services.cpp), which see every subsystem. Until then a value reads
// 0, a string reads empty and writes do nothing. Installed before the game logic runs; main
// thread only.
#include <cstdint>
#include <string>
#include <string_view>

class VariableStore;

struct SystemValueAccess {
    // System value i of store.Owner (see VariableStore::GetSystemValue).
    int32_t (*getValue)(VariableStore& store, int32_t i) = nullptr;
    void (*setValue)(VariableStore& store, int32_t i, int32_t value) = nullptr;
    // System string i; a write returns the empty text.
    std::string (*getString)(int32_t i) = nullptr;
    std::string (*setString)(int32_t i, std::string_view value) = nullptr;
};

// Installs access, returning what was installed before.
SystemValueAccess InstallSystemValueAccess(const SystemValueAccess& access);
