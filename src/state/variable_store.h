#pragma once
// Placeholder: `VariableStore` is filled in by its own module later.
struct VariableStore {};

extern VariableStore GameVariables;  // per run
