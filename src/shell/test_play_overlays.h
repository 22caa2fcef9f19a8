#pragma once
// The two modal screens of test play that F7 and F9 open over the stopped game: the picture
// list (every shown picture, a page at a time) and the variable list (normal variables, string
// variables, system values and system strings with their names from the system database).
// Each captures the screen, draws over it, runs its own input loop and returns into the frame
// that called it; a window that closes meanwhile ends the game (`RunMode` -1). Outside test
// play both return at once without drawing.
//
// Main thread only.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct PictureSlot;

// The page of the picture list that the next opening shows: 0 after the list was left with
// the confirm key on its last page; the shown page after it was left with cancel.
inline int32_t PictureOverlayPage = 0;

void DrawPictureInfoOverlay();
void DrawEventInfoOverlay();

// The variable list's progress bar along the bottom of the screen: the rows shown before this
// page and up to it, of total. A total below 1 draws the outline only.
void DrawGaugeBar(int32_t shownBefore, int32_t shownNow, int32_t total);

// The first bytes of a UTF-8 text, at most maxBytes, never ending inside a character.
std::string CutUtf8(std::string_view text, size_t maxBytes);

// The rows of one page of the picture list for a screen height, line height a and scale ky.
int PictureOverlayPerPage(int screenHeight, int lineHeight, double ky);

// The four text lines of a picture's entry in the picture list: its number, place, size and
// source (or its four corners); opacity, angle, zoom and the frames left of its change; the
// events that last showed and moved it; the event that last changed its effects. Tweened
// values are those of the current frame.
std::array<std::string, 4> PictureOverlayEntryLines(PictureSlot& picture);
