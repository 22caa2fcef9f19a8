#include "display/text_seams.h"
