#pragma once
// Questions other parts ask of the picture list: a picture's file name (text_seams.h's
// PictureFileName), the F2 copy of the text under the mouse, and the trace of a delayed
// picture command (picture_slot.h's TracePictureCommand).
//
// Main thread only.

// F2: with SelectedText_to_ClipBoard_F2 and ClipBoard_Use on, puts on the clipboard the choice
// line under the last choice cursor, or else the text of the highest-numbered text picture
// under the mouse that was visible when last drawn (control codes removed). Nothing otherwise.
void CopyTopTextPictureToClipboard();
