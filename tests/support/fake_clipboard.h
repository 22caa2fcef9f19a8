#pragma once
// An in-memory clipboard for tests. Install it with kit::ScopedClipboardService.
#include <string>

#include "platform/system/clipboard.h"

class FakeClipboard final : public kit::ClipboardService {
public:
    bool SetText(std::string_view utf8) override {
        if (refuseWrites) return false;
        text = std::string(utf8);
        ++writeCount;
        return true;
    }
    std::string GetText() override { return text; }

    std::string text;           // what the clipboard holds; tests may put text there
    bool refuseWrites = false;  // makes SetText fail, as a clipboard held by another program
    int writeCount = 0;
};
