/*
 * Writes event data into a DataFileBodyWriter in nested order. WriteMapEvent writes a header and
 * its pages through WritePage, and each page writes its move route and its commands through
 * WriteCommand, which may write one more route. MakeCommand builds commands whose first numeric
 * argument is the code. Command and route counts are cast to one byte, so a list of 256 entries
 * writes a count of 0.
 */
#include "support/event_writer.h"

#include <array>

namespace ruvo_test {

void WriteMoveRoute(DataFileBodyWriter& out, const MoveRoute& route) {
    // settings[1], [2] and [3] are written first, then settings[0], then [4] and [5].
    constexpr std::array<int, 6> kStoredOrder = {1, 2, 3, 0, 4, 5};
    for (const int index : kStoredOrder) out.Byte(route.settings[index]);
    out.I32(static_cast<int32_t>(route.commands.size()));
    for (const MoveCommand& step : route.commands) {
        out.Byte(step.code);
        out.Byte(static_cast<uint8_t>(step.args.size()));
        for (const int32_t arg : step.args) out.I32(arg);
        // The length byte counts the NUL, so text "ab" writes 3, 'a', 'b', 0.
        out.Byte(static_cast<uint8_t>(step.text.size() + 1));
        out.Raw(step.text);
        out.Byte(0);
    }
}

void WriteCommand(DataFileBodyWriter& out, const EventCommand& command) {
    // With MakeCommand the code sits in intArgs[0], so this count includes it.
    out.Byte(static_cast<uint8_t>(command.intArgs.size()));
    for (const int32_t arg : command.intArgs) out.I32(arg);
    out.Byte(command.indent);
    out.Byte(static_cast<uint8_t>(command.stringArgs.size()));
    for (const std::string& text : command.stringArgs) out.String(text);
    // Only moveRoute[0] is written; any later entries are ignored.
    out.Byte(command.moveRoute.empty() ? 0 : 1);
    if (!command.moveRoute.empty()) WriteMoveRoute(out, command.moveRoute[0]);
}

void WritePage(DataFileBodyWriter& out, const EventPage& page) {
    out.Byte(0x79);  // start mark
    out.I32(page.tileGraphic).String(page.graphicFile);
    out.Byte(page.direction).Byte(page.pattern).Byte(page.opacity).Byte(page.blend);
    out.Byte(page.conditionFlags);
    for (const uint8_t op : page.conditionOps) out.Byte(op);
    for (const int32_t number : page.conditionVars) out.I32(number);
    for (const int32_t number : page.conditionValues) out.I32(number);
    WriteMoveRoute(out, page.moveRoute);
    out.I32(static_cast<int32_t>(page.commands.size()));
    for (const EventCommand& command : page.commands) WriteCommand(out, command);
    // The extras are written as an i32 count followed by the raw bytes.
    out.I32(static_cast<int32_t>(page.pageExtras.size())).Raw(page.pageExtras);
    out.Byte(0x7A);  // end mark
}

void WriteMapEvent(DataFileBodyWriter& out, const MapEvent& event) {
    out.Byte(0x6F);                           // start mark
    out.I32(0x00003039);                      // the skipped start mark of the header
    out.I32(event.id).String(event.name).I32(event.x).I32(event.y).I32(event.pageCount);
    out.I32(static_cast<int32_t>(event.eventExtras.size())).Raw(event.eventExtras);
    // This writes the smaller of pageCount and pages.size() pages, while the header still says
    // pageCount, so a test can declare more pages than it supplies.
    for (int32_t p = 0; p < event.pageCount && p < static_cast<int32_t>(event.pages.size()); ++p) {
        WritePage(out, event.pages[static_cast<size_t>(p)]);
    }
    out.Byte(0x70);  // end mark
}

EventCommand MakeCommand(CommandCode code, std::vector<int32_t> args, std::vector<std::string> strings,
                         uint8_t indent) {
    EventCommand command;
    // The code goes first, ahead of the caller's arguments.
    command.intArgs.assign(1, code);
    command.intArgs.insert(command.intArgs.end(), args.begin(), args.end());
    command.stringArgs = std::move(strings);
    command.indent = indent;
    return command;
}

}  // namespace ruvo_test
