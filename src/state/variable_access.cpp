/*
 * Thin wrappers over the live store GameVariables. They pass no database override, so database
 * cells always address the live variable database.
 */
#include "state/variable_access.h"

#include "state/variable_store.h"

int GetVariable(int variableNumber) { return GameVariables.GetVariable(variableNumber); }
void SetVariable(int variableNumber, int value) { GameVariables.SetVariable(variableNumber, value); }
std::string GetStringVariable(int variableNumber) { return GameVariables.GetStringVariable(variableNumber); }
void SetStringVariable(int variableNumber, std::string_view value) {
    GameVariables.SetStringVariable(variableNumber, nullptr, value);
}
