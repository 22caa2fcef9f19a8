#pragma once
// Reading an integer by its variable number, for the readers' records that test values (event
// page conditions). The variable store implements it (state/variable_access.cpp, on VariableStore::GetVariable); the
// declaration lives here so that the data records need not depend on the game state.
// Main thread only.

// The integer value of a variable number on the live store `GameVariables`. Never fails: a
// number of no range reads 0.
int GetVariable(int variableNumber);
