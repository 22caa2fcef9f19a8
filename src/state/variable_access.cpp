#include "state/variable_access.h"

namespace {

// The first variable number that is not a constant.
constexpr int kFirstVariableNumber = 1000000;

}  // namespace

// Stand-ins until the variable store is built: they answer constants and read every real
// variable as 0 (what a fresh store holds), and writes are dropped. The variable store
// replaces these definitions with its own.
int GetVariable(int variableNumber) {
    return variableNumber < kFirstVariableNumber ? variableNumber : 0;
}
void SetVariable(int, int) {}
std::string GetStringVariable(int) { return {}; }
void SetStringVariable(int, std::string_view) {}
