/*
 * Reads event pages and map-event headers from `DataReadBuffer` and decides whether a page's
 * conditions hold. EventPage::Read takes its fields in stored order, then the move route, the
 * command list and a trailing extras block, and stops at the first damage. MapEvent::ReadHeader
 * reads only the fields before the pages. CheckConditions passes each condition's numbers through
 * ConditionLeftNumber and ConditionRightNumber, which turn "this event's" self variables and
 * character information into the owning event's slots, then looks them up and compares them.
 */
#include "gamedata/event_page.h"

#include <algorithm>

#include "common/text.h"
#include "gamedata/data_read_buffer.h"
#include "common/variable_lookup.h"

namespace {

constexpr int32_t kFirstSelfVariable = 1000000;
constexpr int32_t kFirstCallerSelfVariable = 1100000;  // "this event's" self variables
constexpr int32_t kLastSelfVariable = 1199999;
constexpr int32_t kFirstCharacterInfo = 9100000;
constexpr int32_t kFirstCallerCharacterInfo = 9190000;  // "this event's" information
constexpr int32_t kLastCallerCharacterInfo = 9199999;

// base + eventId x 10 + last digit of number, wrapping on 32 bits as the stored ids may make it
// do, without overflowing a signed type.
int32_t EventSlot(int32_t base, int32_t eventId, int32_t number) {
    // Unsigned arithmetic wraps instead of overflowing. For example, base 1000000, eventId 5 and
    // number 1100003 give 1000000 + 50 + 3 = 1000053.
    const uint32_t value = static_cast<uint32_t>(base) + static_cast<uint32_t>(eventId) * 10u +
                           static_cast<uint32_t>(number % 10);
    return static_cast<int32_t>(value);
}

// Reads k bytes over the front of a list that keeps any further bytes it already holds.
bool ReadExtras(std::vector<uint8_t>& extras) {
    DataBuffer& in = DataReadBuffer;
    const int32_t count = in.I32();
    if (!in.CheckCount(count, 1)) return false;
    const auto bytes = in.Take(static_cast<size_t>(count));
    // The list only grows. With three zero bytes held and a stored count of 1, the first byte is
    // replaced and the other two keep their values.
    if (extras.size() < bytes.size()) extras.resize(bytes.size());
    std::copy(bytes.begin(), bytes.end(), extras.begin());
    return true;
}

}  // namespace

// These route defaults replace MoveRoute's all-zero settings.
EventPage::EventPage() { moveRoute.settings = {0, 3, 3, 3, 3, 2}; }

bool EventPage::Read() {
    DataBuffer& in = DataReadBuffer;
    in.Skip(1);  // start mark
    tileGraphic = in.I32();
    graphicFile = in.String();
    graphicFileW = Utf8ToWide(graphicFile.c_str());
    direction = in.Byte();
    pattern = in.Byte();
    opacity = in.Byte();
    blend = in.Byte();
    conditionFlags = in.Byte();
    for (uint8_t& op : conditionOps) op = in.Byte();
    for (int32_t& number : conditionVars) number = in.I32();
    for (int32_t& number : conditionValues) number = in.I32();
    // The route reads from the same buffer, so damage in the fixed fields stops the read before
    // the route.
    if (in.Failed() || !moveRoute.Read(false)) return false;
    commandCount = in.I32();
    if (!gamedata::ReadCommandList(commandCount, commands)) return false;
    if (!ReadExtras(pageExtras)) return false;
    in.Skip(1);  // end mark
    return !in.Failed();
}

bool EventPage::CheckConditions(int32_t eventId) const {
    for (size_t i = 0; i < conditionOps.size(); ++i) {
        // The default op 0x20 has bit 0 clear, so a page with default conditions passes at once.
        if ((conditionOps[i] & 1) == 0) return true;
        const int32_t a = LookUpVariable(gamedata::ConditionLeftNumber(conditionVars[i], eventId));
        const int32_t b = LookUpVariable(gamedata::ConditionRightNumber(conditionValues[i], eventId));
        bool holds = false;
        // For example, op 0x21 is in use and has nibble 2, so it tests a == b.
        switch (conditionOps[i] >> 4) {
            case 0: holds = a > b; break;
            case 1: holds = a >= b; break;
            case 2: holds = a == b; break;
            case 3: holds = a <= b; break;
            case 4: holds = a < b; break;
            case 5: holds = a != b; break;
            // The masked value is compared with the stored number itself, not with the looked-up
            // b.
            case 6: holds = (a & b) == conditionValues[i]; break;
            default: holds = false; break;
        }
        if (!holds) return false;
    }
    return true;
}

bool MapEvent::ReadHeader() {
    DataBuffer& in = DataReadBuffer;
    // The event's start mark is four bytes, while the page's is one.
    in.Skip(4);  // start mark
    id = in.I32();
    name = in.String();
    nameW = Utf8ToWide(name.c_str());
    x = in.I32();
    y = in.I32();
    pageCount = in.I32();
    // pageCount is only recorded here; the pages themselves are read by the map reader.
    if (in.Failed() || !ReadExtras(eventExtras)) return false;
    return true;
}

namespace gamedata {

int32_t ConditionLeftNumber(int32_t variableNumber, int32_t eventId) {
    // The whole range 1000000-1199999 maps to the owning event's self slots, and only the last
    // digit of the number is kept.
    if (variableNumber >= kFirstSelfVariable && variableNumber <= kLastSelfVariable) {
        return EventSlot(kFirstSelfVariable, eventId, variableNumber);
    }
    if (variableNumber >= kFirstCallerCharacterInfo && variableNumber <= kLastCallerCharacterInfo) {
        return EventSlot(kFirstCharacterInfo, eventId, variableNumber);
    }
    return variableNumber;
}

// Unlike the left side, the right side renumbers self variables only from 1100000 on:
// 1000000-1099999 stays as it is.
int32_t ConditionRightNumber(int32_t variableNumber, int32_t eventId) {
    if (variableNumber >= kFirstCallerSelfVariable && variableNumber <= kLastSelfVariable) {
        return EventSlot(kFirstSelfVariable, eventId, variableNumber);
    }
    if (variableNumber >= kFirstCallerCharacterInfo && variableNumber <= kLastCallerCharacterInfo) {
        return EventSlot(kFirstCharacterInfo, eventId, variableNumber);
    }
    return variableNumber;
}

}  // namespace gamedata
