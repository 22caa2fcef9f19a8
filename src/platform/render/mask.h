#pragma once
// The mask screen: one screen-sized plane of bits that, while its use is switched on, keeps
// drawing away from the pixels whose bit is set. Mask images are loaded from image files and
// drawn into it.
//
// Bits: 0 lets drawing through, 1 holds it back. Pixels outside the mask screen (a draw
// screen larger than it) are never held back. A mask image turns each pixel into a bit by its
// brightness: 1 where (red + green + blue) / 3 is 128 or more (white), 0 below (black).
//
// Mask image handles share the numbering of graph handles (graph.h): DeleteGraph releases them
// too. Every call given an unknown handle does nothing and returns -1.
//
// Main thread only.
#include <string_view>

namespace kit {

// Makes the mask screen at the size of the game screen (window.h's GetGraphModeSize), every
// bit 0; an existing one is replaced. 0.
int CreateMaskScreen();
// Drops the mask screen; drawing is no longer masked. 0.
int DeleteMaskScreen();
// Switches the mask test of every drawing call on (non-zero) or off (0). Without a mask screen
// nothing is masked either way. 0.
int SetUseMaskScreenFlag(int flag);
// Sets every bit of the mask screen: 0 for flag 0, 1 for any other flag. 0, or -1 without a
// mask screen.
int FillMaskScreen(int flag);

// Loads an image file (through the kit's file functions) as a mask image; -1 when it cannot
// be read or decoded.
int LoadMask(std::string_view path);
// The size of a mask image (either pointer may be null); 0, or -1 (outputs untouched).
int GetMaskSize(int* width, int* height, int maskHandle);

// How DrawMask treats the mask image's bits.
inline constexpr int kMaskTransWhite = 0;  // bits 1 (white) leave the screen as it is
inline constexpr int kMaskTransBlack = 1;  // bits 0 (black) leave the screen as it is
inline constexpr int kMaskTransNone = 2;   // every bit is written
// Writes the mask image's bits into the mask screen with its top-left corner at (x, y),
// clipped to the screen; coordinates far outside are safe. 0, or -1 for an unknown mask image,
// an unknown mode or no mask screen.
int DrawMask(int x, int y, int maskHandle, int transMode);

// Releases one mask image; 0, or -1 for an unknown handle.
int DeleteMask(int maskHandle);
// Releases every mask image (the mask screen stays). 0.
int InitMask();

}  // namespace kit
