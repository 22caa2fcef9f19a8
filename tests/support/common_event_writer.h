#pragma once
// Writers of common-event records, CommonEvent.dat and ".common" files for tests. A record is
// written in levels: level 1 (id to memo), 2 (the argument settings), 3 (extraInt and the self
// variable names), 4 (extraText1) and 5 (extraText2 and returnVariable), each announced by its
// mark, and closed by the mark that ends the last level written.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "gamedata/common_event.h"
#include "support/data_file_writer.h"

namespace ruvo_test {

struct CommonEventRecordOptions {
    int levels = 5;  // 1 to 5
    uint8_t startMark = 0x0A;
    // Replaces the mark written after level n (index n - 1): the mark that announces level n + 1,
    // or, after the last level, the one that ends the record.
    std::array<std::optional<uint8_t>, 5> markAfterLevel;
};

void WriteCommonEventRecord(DataFileBodyWriter& out, const CommonEvent& event,
                            const CommonEventRecordOptions& options = {});

struct CommonEventDatOptions {
    uint8_t version = 0x90;
    uint8_t trailer = 0x90;
    CommonEventRecordOptions record;
    // The header form; the kind letter is always "C" and the UTF-8 marker follows `wrap.utf8`.
    DataFileWrapOptions wrap;
};

// The body (version, count, records, trailer) and the whole file.
std::vector<uint8_t> WriteCommonEventDatBody(const std::vector<CommonEvent>& events,
                                             const CommonEventDatOptions& options = {});
std::vector<uint8_t> WriteCommonEventDat(const std::vector<CommonEvent>& events,
                                         const CommonEventDatOptions& options = {});

// A ".common" file: the magic of UTF-8 or legacy strings, the count and the records.
std::vector<uint8_t> WriteCommonEventFile(const std::vector<CommonEvent>& events, bool utf8 = true,
                                          const CommonEventRecordOptions& record = {});

// A common event with the given id and name whose script is `commandCount` commands (message
// commands with one text each, the last one code 0), and with every setting of the levels above
// 1 filled with values that differ from the defaults.
CommonEvent MakeCommonEvent(int32_t id, std::string name, int commandCount = 2);

}  // namespace ruvo_test
