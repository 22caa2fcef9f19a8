/*
 * Turns CommonEvent values into record bytes. WriteCommonEventRecord writes a start mark and then
 * levels 1 to options.levels, with a mark after each level. WriteCommonEventDatBody puts a version
 * byte and an event count before the records and a trailer byte after them. WriteCommonEventDat
 * wraps that body in the data-file header. WriteCommonEventFile writes the ".common" form instead:
 * a magic, the count and the records, with no trailer. MakeCommonEvent builds an event whose every
 * level carries distinctive values.
 */
#include "support/common_event_writer.h"

#include "support/event_writer.h"

namespace ruvo_test {

namespace {

// The mark that announces level n + 1 (index n - 1), and the one that ends a record whose last
// level is n.
constexpr std::array<uint8_t, 4> kGoOnMark = {0x8F, 0x90, 0x91, 0x92};
// kEndMark has five entries because a record may end after any of levels 1 to 5. kGoOnMark has
// four because nothing follows level 5. With levels = 3 the marks come out as 0x8F after level 1,
// 0x90 after level 2, and kEndMark[2] = 0x90 after level 3.
constexpr std::array<uint8_t, 5> kEndMark = {0x8E, 0x8F, 0x90, 0x91, 0x92};

// Writes one level's fields in the order the reader takes them. A level outside 1 to 5 writes
// nothing.
void WriteLevel(DataFileBodyWriter& out, const CommonEvent& event, int level) {
    switch (level) {
        case 1:
            out.I32(event.id).Byte(event.trigger).I32(event.conditionVar).I32(event.conditionValue);
            out.Byte(event.numberArgCount).Byte(event.stringArgCount).String(event.name);
            out.I32(static_cast<int32_t>(event.commands.size()));
            for (const EventCommand& command : event.commands) WriteCommand(out, command);
            // The memo exists only when extraBytes is non-empty, so a reader must apply the same
            // test to stay aligned with the bytes that follow.
            out.I32(static_cast<int32_t>(event.extraBytes.size())).Raw(event.extraBytes);
            if (!event.extraBytes.empty()) out.String(event.memo);
            break;
        case 2:
            out.I32(static_cast<int32_t>(event.argNames.size()));
            for (const std::string& name : event.argNames) out.String(name);
            out.I32(static_cast<int32_t>(event.argKinds.size())).Raw(event.argKinds);
            out.I32(static_cast<int32_t>(event.argChoiceTexts.size()));
            for (const auto& texts : event.argChoiceTexts) {
                out.I32(static_cast<int32_t>(texts.size()));
                for (const std::string& text : texts) out.String(text);
            }
            out.I32(static_cast<int32_t>(event.argChoiceValues.size()));
            for (const auto& values : event.argChoiceValues) {
                out.I32(static_cast<int32_t>(values.size()));
                for (const int32_t value : values) out.I32(value);
            }
            out.I32(static_cast<int32_t>(event.argDefaults.size()));
            for (const int32_t value : event.argDefaults) out.I32(value);
            break;
        case 3:
            out.I32(event.extraInt);
            // Level 3 always holds exactly 100 names. Missing entries are written as empty
            // strings, and entries past index 99 are not written.
            for (size_t i = 0; i < 100; ++i) out.String(i < event.selfVarNames.size() ? event.selfVarNames[i] : "");
            break;
        case 4: out.String(event.extraText1); break;
        case 5: out.String(event.extraText2).I32(event.returnVariable); break;
        default: break;
    }
}

}  // namespace

void WriteCommonEventRecord(DataFileBodyWriter& out, const CommonEvent& event,
                            const CommonEventRecordOptions& options) {
    out.Byte(options.startMark);
    // With levels = 0 only the start mark is written.
    for (int level = 1; level <= options.levels; ++level) {
        WriteLevel(out, event, level);
        const size_t index = static_cast<size_t>(level - 1);
        // The last level written gets the end mark, and every earlier level gets the mark that
        // announces the next one.
        const uint8_t mark = level == options.levels ? kEndMark[index] : kGoOnMark[index];
        // A set markAfterLevel entry replaces the computed mark, so a test can write an unexpected
        // mark at any point.
        out.Byte(options.markAfterLevel[index].value_or(mark));
    }
}

std::vector<uint8_t> WriteCommonEventDatBody(const std::vector<CommonEvent>& events,
                                             const CommonEventDatOptions& options) {
    DataFileBodyWriter out(options.wrap.utf8);
    out.Byte(options.version).I32(static_cast<int32_t>(events.size()));
    for (const CommonEvent& event : events) WriteCommonEventRecord(out, event, options.record);
    out.Byte(options.trailer);
    return out.Bytes();
}

std::vector<uint8_t> WriteCommonEventDat(const std::vector<CommonEvent>& events,
                                         const CommonEventDatOptions& options) {
    DataFileWrapOptions wrap = options.wrap;
    // The kind letter is forced to 'C' whatever the caller's wrap options say. The UTF-8 marker
    // still follows wrap.utf8.
    wrap.kindLetter = 'C';
    return WrapDataFile(WriteCommonEventDatBody(events, options), wrap);
}

std::vector<uint8_t> WriteCommonEventFile(const std::vector<CommonEvent>& events, bool utf8,
                                          const CommonEventRecordOptions& record) {
    DataFileBodyWriter out(utf8);
    // The magic differs only in its lowest bit between UTF-8 and legacy strings. The same flag
    // drives the body writer, so the magic always matches the encoding of the strings.
    out.I32(utf8 ? 0x030C386D : 0x030C386C).I32(static_cast<int32_t>(events.size()));
    for (const CommonEvent& event : events) WriteCommonEventRecord(out, event, record);
    return out.Bytes();
}

CommonEvent MakeCommonEvent(int32_t id, std::string name, int commandCount) {
    CommonEvent event;
    event.id = id;
    event.name = std::move(name);
    event.trigger = 0x12;
    event.conditionVar = 2000003;
    event.conditionValue = 7;
    event.numberArgCount = 2;
    event.stringArgCount = 1;
    event.commands.clear();
    for (int i = 0; i < commandCount; ++i) {
        // Every command but the last is a message with number argument i and one text. The last is
        // kCmdEmpty. commandCount 1 gives only the empty command, and 0 gives no commands.
        event.commands.push_back(i + 1 == commandCount ? MakeCommand(kCmdEmpty) : MakeCommand(kCmdMessage, {i}, {"こんにちは"}));
    }
    event.extraBytes = {1, 2};
    event.memo = "メモ";
    // The argument lists have different lengths (12 names, 3 kinds, 10 text lists, 11 value lists,
    // 5 defaults), and each is written with its own count.
    event.argNames = {"引数1", "", "", "", "", "", "", "", "", "", "", "引数12"};
    event.argKinds = {1, 2, 3};
    event.argChoiceTexts = {{"はい", "いいえ"}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
    event.argChoiceValues = {{1, 0}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {5}};
    event.argDefaults = {9, 8, 7, 6, 5};
    event.extraInt = 44;
    // These fill the first and the last of the 100 self variable names that level 3 writes.
    event.selfVarNames[0] = "カウンタ";
    event.selfVarNames[99] = "最後";
    event.extraText1 = "extra1";
    event.returnVariable = 15;
    event.extraText2 = "extra2";
    return event;
}

}  // namespace ruvo_test
