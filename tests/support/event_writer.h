#pragma once
// Writers of event commands, move routes, pages and map-event headers in the form that map files
// and common-event files store them, for tests. The records to write are the player's own types;
// counts are taken from the lists (a page stores commands.size() as its command count), except
// where a field says otherwise.
#include <cstdint>

#include "gamedata/event_command.h"
#include "gamedata/event_page.h"
#include "support/data_file_writer.h"

namespace ruvo_test {

// A move route: the six setting bytes in the stored order 1, 2, 3, 0, 4, 5, the step count, and
// per step the code, the argument count byte, the arguments, and the text as a length byte
// (text bytes + NUL) followed by the raw text and its NUL.
void WriteMoveRoute(DataFileBodyWriter& out, const MoveRoute& route);

// A command: the argument count byte, the arguments, the indent, the string count byte, the
// strings, and the route flag (1 with the route when moveRoute holds one, else 0).
void WriteCommand(DataFileBodyWriter& out, const EventCommand& command);

// A page: its start mark, fields, route, commands.size() and the commands, pageExtras with its
// count, and its end mark.
void WritePage(DataFileBodyWriter& out, const EventPage& page);

// A map event as a map file holds it: the start mark byte, the header (a skipped i32, id, name,
// x, y, pageCount, eventExtras with its count), the first pageCount pages of `pages` (none when
// pageCount is 0 or less) and the end mark byte.
void WriteMapEvent(DataFileBodyWriter& out, const MapEvent& event);

// A command with the given code, numeric arguments after it and strings.
EventCommand MakeCommand(CommandCode code, std::vector<int32_t> args = {}, std::vector<std::string> strings = {},
                         uint8_t indent = 0);

}  // namespace ruvo_test
