#pragma once
// Placeholder: `Database` is filled in by its own module later.
struct Database {};

extern Database SystemDatabase;
extern Database UserDatabase;
extern Database VariableDatabase;  // per run
