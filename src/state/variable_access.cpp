#include "state/variable_access.h"

namespace {

// The first variable number that is not a constant.
constexpr int kFirstVariableNumber = 1000000;

}  // namespace

// Stand-in until the variable store is built: it answers constants and reads every real
// variable as 0, which is what a fresh store holds. The variable store replaces this
// definition with its own.
int GetVariable(int variableNumber) {
    return variableNumber < kFirstVariableNumber ? variableNumber : 0;
}
