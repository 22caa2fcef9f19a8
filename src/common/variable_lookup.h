#pragma once
// Reading an integer by its variable number, for the readers' records that test values (event
// page conditions), which sit below the game state. The state's GetVariable
// (state/variable_access.h) is installed as the reader at start-up (shell/installed_services.cpp);
// until then every number reads 0. Main thread only.

using VariableReader = int (*)(int variableNumber);

// Installs reader, returning the one installed before.
VariableReader InstallVariableReader(VariableReader reader);

// The integer value of a variable number on the live store. Never fails: a number of no range
// reads 0.
int LookUpVariable(int variableNumber);
