#pragma once
// Placeholder: `GameInfo` is filled in by its own module later.
struct GameInfo {};

extern GameInfo CurrentGameInfo;
