#include "display/text_object.h"

void RenderText(TextObject& text, bool draw, double angle, double zoomX, double zoomY) {
    (void)text;
    (void)draw;
    (void)angle;
    (void)zoomX;
    (void)zoomY;
}
