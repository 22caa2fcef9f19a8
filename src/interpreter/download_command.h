#pragma once
// The URL command's way to the desktop's web browser, replaceable in tests.
#include <string_view>

// Opens an http or https address in the default web browser; null: kit::OpenWithDefaultProgram.
inline bool (*OpenUrlInBrowser)(std::string_view url) = nullptr;
