#pragma once
// Placeholder: `Game_Player` is filled in by its own module later.
struct Game_Player {};

extern Game_Player Player;  // per run
