#pragma once
// Placeholder: `PictureList` is filled in by its own module later.
struct PictureList {};

extern PictureList Pictures;
