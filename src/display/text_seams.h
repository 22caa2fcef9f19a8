#pragma once
// Calls of the text-code expansion into the picture slots, which live with the pictures.
// Main thread only.
#include <string>

// The name that the picture with number `number` was shown with (for a text picture, its
// text), or "<<NotFound>>" when no picture has that number.
std::string PictureFileName(int number);
