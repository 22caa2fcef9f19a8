#pragma once
// Placeholder: `ImageCache` is filled in by its own module later.
struct ImageCache {};

extern ImageCache Images;
