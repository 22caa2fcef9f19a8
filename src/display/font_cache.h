#pragma once
// Placeholder: `FontCache` is filled in by its own module later.
struct FontCache {};

extern FontCache Fonts;
