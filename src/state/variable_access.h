#pragma once
// Reading any value by its variable number (below 1000000 a constant; the ranges above it
// address self variables, normal and string variables, system values, character information
// and database cells). Main thread only.

// The integer value of a variable number on the live store `GameVariables`. Never fails: a
// number of no range reads 0.
int GetVariable(int variableNumber);
