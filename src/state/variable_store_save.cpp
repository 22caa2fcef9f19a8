// The variable store's section of the save body.
#include <algorithm>

#include "common/random.h"
#include "common/text_markers.h"
#include "gamedata/common_event.h"
#include "gamedata/save_buffer.h"
#include "state/variable_store.h"

namespace {

using Buf = SaveBuffer;

// Bodies older than this hold the texts with i16 lengths; older than the second with the old
// two-byte text markers.
constexpr int16_t kVersionLongTexts = 111;
constexpr int16_t kVersionCurrentMarkers = 125;
// These caps bound the variable-set count and the common-event list count a save may state, on top
// of the bytes-left check in ReadCount. Lists the save lacks are refilled with 100 integers or 5
// texts.
constexpr int32_t kMaxSets = 9999;
constexpr int32_t kMaxCommonLists = 10000;
constexpr size_t kCommonSelfInts = 100;
constexpr size_t kCommonSelfTexts = 5;

// A count whose elements take at least minBytes each. A negative count, one above `most`, or
// one that the bytes left cannot hold sets SaveReadError before anything is sized by it.
bool ReadCount(int32_t& count, int64_t minBytes, int64_t most = INT32_MAX) {
    if (!Buf::ReadI32(count)) return false;
    // The product is taken in 64 bits, so even INT32_MAX times 4 cannot overflow. For example, a
    // count of 1000 at 4 bytes each needs 4000 bytes after position; with 3000 left it fails
    // before any vector is sized.
    if (count < 0 || count > most || int64_t{count} * minBytes > int64_t{Buf::size} - Buf::position) {
        SaveReadError = 1;
        return false;
    }
    return true;
}
bool ReadByteCount(int32_t& count, int64_t minBytes) {
    uint8_t n = 0;
    if (!Buf::ReadU8(n)) return false;
    count = n;
    // A one-byte count can be neither negative nor above 255, so only the bytes-left check is
    // needed.
    if (int64_t{count} * minBytes > int64_t{Buf::size} - Buf::position) {
        SaveReadError = 1;
        return false;
    }
    return true;
}

// The smallest text is its bare length prefix: 4 bytes from version 111 on, 2 bytes before it.
int64_t TextMinBytes() { return SaveBodyVersion >= kVersionLongTexts ? 4 : 2; }

bool ReadText(std::string& text) {
    const bool ok = SaveBodyVersion >= kVersionLongTexts ? Buf::ReadString32(text) : Buf::ReadString16(text);
    if (ok && SaveBodyVersion < kVersionCurrentMarkers) text = UpgradeTextMarkers(text);
    return ok;
}

bool ReadInts(std::vector<int32_t>& values) {
    for (int32_t& v : values) {
        if (!Buf::ReadI32(v)) return false;
    }
    return true;
}

// The common events' lists: N from the save, at least K (the common events of the game) kept,
// the ones the save lacks filled by `fresh`.
template <class T, class ReadEntry>
bool ReadCommonLists(std::vector<std::vector<T>>& lists, size_t freshSize, int64_t minEntryBytes, ReadEntry readEntry) {
    int32_t n = 0;
    // Each list takes at least its one-byte entry count.
    if (!ReadCount(n, 1, kMaxCommonLists)) return false;
    const size_t k = CommonEvents.size();
    // At least one list is kept per common event of the game. With 3 lists saved and 5 common
    // events, lists 3 and 4 get freshSize default entries. With 7 saved, all 7 are read.
    lists.resize(std::max<size_t>(n, k));
    for (size_t i = n; i < lists.size(); ++i) lists[i].assign(freshSize, T{});
    for (int32_t i = 0; i < n; ++i) {
        int32_t count = 0;
        if (!ReadByteCount(count, minEntryBytes)) return false;
        // A saved list keeps exactly its saved length, even when that is shorter than freshSize.
        lists[i].assign(count, T{});
        for (T& entry : lists[i]) {
            if (!readEntry(entry)) return false;
        }
    }
    return true;
}

}  // namespace

// The order here is the order ReadSave reads: seed, self variables by map and event, variable
// sets, string variables, then the common events' integer lists and text lists.
bool VariableStore::WriteSave() {
    Buf::WriteI32(static_cast<int32_t>(Random(kRandomGetSeed)));
    Buf::WriteI32(static_cast<int32_t>(SelfVariables.size()));
    for (const auto& events : SelfVariables) {
        Buf::WriteI32(static_cast<int32_t>(events.size()));
        for (const auto& slots : events) {
            Buf::WriteU8(static_cast<uint8_t>(slots.size()));
            for (size_t i = 0; i < (slots.size() & 0xFF); ++i) Buf::WriteI32(slots[i]);
        }
    }
    Buf::WriteI32(static_cast<int32_t>(VariableSets.size()));
    for (const auto& set : VariableSets) {
        Buf::WriteI32(static_cast<int32_t>(set.size()));
        for (int32_t v : set) Buf::WriteI32(v);
    }
    Buf::WriteI32(static_cast<int32_t>(StringVariables.size()));
    for (const std::string& text : StringVariables) Buf::WriteString32(text);
    // The one-byte counts hold the low 8 bits of a list's length; what follows matches them.
    Buf::WriteI32(static_cast<int32_t>(CommonSelfInts.size()));
    for (const auto& ints : CommonSelfInts) {
        Buf::WriteU8(static_cast<uint8_t>(ints.size()));
        for (size_t i = 0; i < (ints.size() & 0xFF); ++i) Buf::WriteI32(ints[i]);
    }
    Buf::WriteI32(static_cast<int32_t>(CommonSelfStrings.size()));
    for (const auto& texts : CommonSelfStrings) {
        Buf::WriteU8(static_cast<uint8_t>(texts.size()));
        for (size_t i = 0; i < (texts.size() & 0xFF); ++i) Buf::WriteString32(texts[i]);
    }
    return true;
}

bool VariableStore::ReadSave(bool restoreSeed) {
    int32_t seed = 0;
    if (!Buf::ReadI32(seed)) return false;
    // The seed is read even when not restored, so that the next field starts at the right
    // position.
    if (restoreSeed) Random(kRandomSetSeed, static_cast<uint32_t>(seed));

    int32_t maps = 0;
    // Each map takes at least its 4-byte event count.
    if (!ReadCount(maps, 4)) return false;
    // assign drops any self variables the store held before.
    SelfVariables.assign(maps, {});
    for (auto& events : SelfVariables) {
        int32_t eventCount = 0;
        if (!ReadCount(eventCount, 1)) return false;
        events.assign(eventCount, {});
        for (auto& slots : events) {
            int32_t n = 0;
            if (!ReadByteCount(n, 4)) return false;
            slots.assign(n, 0);
            if (!ReadInts(slots)) return false;
        }
    }

    int32_t sets = 0;
    if (!ReadCount(sets, 4, kMaxSets)) return false;
    // Sets already present keep their length. A set is grown to the saved count but never shrunk,
    // and the tail past it is zeroed. For example, Clear sized set 0 at 5000 and the save holds
    // 3000: entries 3000-4999 become 0 and the length stays 5000.
    VariableSets.resize(sets);
    for (auto& set : VariableSets) {
        int32_t n = 0;
        if (!ReadCount(n, 4)) return false;
        if (set.size() < static_cast<size_t>(n)) set.resize(n);
        std::fill(set.begin() + n, set.end(), 0);
        for (int32_t i = 0; i < n; ++i) {
            if (!Buf::ReadI32(set[i])) return false;
        }
    }

    int32_t strings = 0;
    if (!ReadCount(strings, TextMinBytes())) return false;
    // String variables follow the same rule: grown to the saved count, never shrunk, and those
    // past it are emptied.
    if (StringVariables.size() < static_cast<size_t>(strings)) StringVariables.resize(strings);
    for (int32_t i = 0; i < strings; ++i) {
        if (!ReadText(StringVariables[i])) return false;
    }
    for (size_t i = strings; i < StringVariables.size(); ++i) StringVariables[i].clear();

    // Integer entries take 4 bytes each. Text entries take at least their length prefix.
    if (!ReadCommonLists(CommonSelfInts, kCommonSelfInts, 4, [](int32_t& v) { return Buf::ReadI32(v); })) return false;
    return ReadCommonLists(CommonSelfStrings, kCommonSelfTexts, TextMinBytes(), ReadText);
}
