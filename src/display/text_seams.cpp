#include "display/text_seams.h"

#include "common/frame_call_log.h"

// Stand-in until the picture slots answer it: no picture is known yet.
std::string PictureFileName(int /*number*/) {
    LogFrameCall("PictureFileName");
    return "<<NotFound>>";
}
