#pragma once
// Reading and writing any value by its variable number (below 1000000 a constant; the ranges
// above it address self variables, normal and string variables, system values, character
// information and database cells), on the live store `GameVariables`. Main thread only.
#include <string>
#include <string_view>


// The integer value of a variable number. Never fails: a number of no range reads 0.
int GetVariable(int variableNumber);

// Writes an integer by its variable number; a number of no writable range changes nothing.
void SetVariable(int variableNumber, int value);
// The text of a variable number; "<<ERROR>>" where the number holds no text.
std::string GetStringVariable(int variableNumber);
// Writes a text by its variable number; a number of no writable range changes nothing.
void SetStringVariable(int variableNumber, std::string_view value);
