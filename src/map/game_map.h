#pragma once
// Placeholder: `Game_Map` is filled in by its own module later.
struct Game_Map {};

extern Game_Map CurrentMap;  // per run
