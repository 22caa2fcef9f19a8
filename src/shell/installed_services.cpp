#include "shell/installed_services.h"

#include "common/report_error.h"
#include "common/variable_lookup.h"
#include "map/installed_services.h"
#include "interpreter/script_files.h"
#include "state/download_job.h"
#include "state/save_game.h"
#include "state/system_values.h"
#include "state/variable_access.h"

void InstallServices() {
    InstallMapServices();
    InstallVariableReader(&GetVariable);
    InstallSystemValueAccess({&ReadSystemValue, &WriteSystemValue, &ReadSystemString, &WriteSystemString});
    SetEventLocationSource(&RunningEventLocation);
    InstallSaveGameAccess({&SaveToSlot, &LoadFromSlot, &FlushSlotWrites, &InvalidateSlot, &ReadSlotVariable,
                           &ReadSlotString, &WriteSlotVariable, &WriteSlotString});
    InstallDownloadAccess({&StartDownloadJob, &DownloadJobRunning});
    InstallPlayerRestart(&RestartThePlayer);
}

namespace {

// Built with the program's own objects, not drawn from the shell's library, so that every
// program that links the engine has the services in place before main runs.
[[maybe_unused]] const bool gInstalled = (InstallServices(), true);

}  // namespace
