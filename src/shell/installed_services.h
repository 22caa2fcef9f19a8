#pragma once
// The shell's side of the interfaces that lower layers declare and cannot call up to: it sees
// every subsystem, so it implements them and installs them, together with those of the map, as
// the program starts (before main: every program built on the engine gets them). Main thread
// only.
#include <cstdint>
#include <string>
#include <string_view>

class VariableStore;

// The system values and strings (state/system_values.h): shell/system_values.cpp and
// shell/system_strings.cpp.
int32_t ReadSystemValue(VariableStore& store, int32_t i);
void WriteSystemValue(VariableStore& store, int32_t i, int32_t value);
std::string ReadSystemString(int32_t i);
std::string WriteSystemString(int32_t i, std::string_view value);

// The running event line, for the error reports (common/report_error.h): shell/event_location.cpp.
std::string RunningEventLocation();

// The save and load operations (state/save_game.h): shell/save_game.cpp, shell/save_cache.cpp.
bool SaveToSlot(int32_t slot, std::string_view baseName);
bool LoadFromSlot(int32_t slot, bool toLive, bool replayMode, std::string_view baseName);
void FlushSlotWrites();
bool InvalidateSlot(std::string_view name);
int32_t ReadSlotVariable(int32_t slot, int32_t id, std::string_view baseName);
std::string ReadSlotString(int32_t slot, int32_t id, std::string_view baseName);
void WriteSlotVariable(int32_t slot, int32_t id, int32_t value, std::string_view baseName);
void WriteSlotString(int32_t slot, int32_t id, std::string_view value, std::string_view baseName);

// The download (state/download_job.h): shell/download_job.cpp.
bool StartDownloadJob(const std::string& url, const std::string& folder, bool stringOnly, int target,
                      uint32_t* jobId, bool post, const std::string& postText, bool convertFromLocale);
bool DownloadJobRunning(uint32_t jobId);

// The player's restart (interpreter/script_files.h): shell/restart_player.cpp.
enum class RestartKind;
void RestartThePlayer(RestartKind kind, const std::string& commandLine);

// Installs every interface above and the map's (map/installed_services.h).
void InstallServices();
