/*
 * Holds one installable reader in a file-local pointer; a lookup calls it, or reads 0 while none
 * is installed.
 */
#include "common/variable_lookup.h"

namespace {

VariableReader gReader = nullptr;

}  // namespace

VariableReader InstallVariableReader(VariableReader reader) {
    const VariableReader previous = gReader;
    gReader = reader;
    return previous;
}

int LookUpVariable(int variableNumber) { return gReader != nullptr ? gReader(variableNumber) : 0; }
