#include "display/mask_state.h"

#include "platform/render/mask.h"

void SetMaskUse(int32_t use) {
    if (Masks.MaskScreenInUse == 0) return;
    if (use == 1) {
        kit::SetUseMaskScreenFlag(1);
    } else if (use == 0 || use == -1) {
        kit::SetUseMaskScreenFlag(0);
    }
}
