// Runs every walker of text markers and escape codes on arbitrary bytes: the code scanner, the
// old-marker upgrade, the conversions back to escape text, the expansion, and a measuring pass
// of the text renderer. Texts with raw 0x01 bytes reach them from files that scripts read, the
// clipboard and downloads, so none of them may stall, step backwards or read past the end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/text_markers.h"
#include "display/text_expand.h"
#include "display/text_object.h"
#include "fuzz_support.h"

namespace {

// Long enough for every code and marker; the back-conversions search again from the start
// after each change, so the input is kept to message size.
constexpr size_t kMaxTextBytes = 4096;

void WalkMarkers(const std::string& text) {
    size_t steps = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t step = text[i] == kTextMarkerStart ? TextMarkerStep(text, i) : 1;
        if (step == 0 || i + step > text.size() || ++steps > text.size()) __builtin_trap();
        i += step;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ruvo_fuzz::InstallQuietServices();
    if (size > kMaxTextBytes) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::vector<int> ids;
    std::vector<size_t> positions;
    for (bool valueOnly : {false, true}) {
        ids.clear();
        positions.clear();
        ScanTextCodes(text, valueOnly, ids, positions);
        for (size_t pos : positions) {
            if (pos >= text.size()) __builtin_trap();
        }
    }
    WalkMarkers(text);
    const std::string upgraded = UpgradeTextMarkers(text);
    WalkMarkers(upgraded);
    MarkersToEscapeText(upgraded);
    MarkersToLogText(text);
    RestoreBackslashes(text);

    const std::string expanded = ExpandTextCodes(text, -1, -1, 0);
    WalkMarkers(expanded);
    MarkersToEscapeText(expanded);

    TextObject object;
    object.SourceText = expanded;
    int width = 0;
    int height = 0;
    object.Measure(&width, &height);
    return 0;
}
