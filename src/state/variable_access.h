#pragma once
// Reading any value by its variable number (below 1000000 a constant; the ranges above it
// address self variables, normal and string variables, system values, character information
// and database cells). Main thread only.
#include "common/variable_lookup.h"
