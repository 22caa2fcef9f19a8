// Database commands. Until the family's module lands each handler logs its call and finishes.
#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/report_error.h"
#include "gamedata/database.h"
#include "interpreter/event_arithmetic.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/prepared_operand.h"

bool EventInterpreter::CmdDatabase() {
    LogFrameCall("EventInterpreter::CmdDatabase");
    return true;
}

bool EventInterpreter::CmdDatabaseCsv() {
    LogFrameCall("EventInterpreter::CmdDatabaseCsv");
    return true;
}

bool EventInterpreter::CmdDatabaseRows() {
    LogFrameCall("EventInterpreter::CmdDatabaseRows");
    return true;
}

namespace {

// value op= operand for the fast database codes; a remainder by 0 gives 1.
int32_t ApplyCellOperation(int32_t op, int32_t value, int32_t operand) {
    using namespace event_math;
    switch (op) {
        case 0: return operand;
        case 1: return WrapAdd(value, operand);
        case 2: return WrapSub(value, operand);
        case 3: return WrapMul(value, operand);
        case 4: return operand == 0 ? value : Div(value, operand);
        case 5: return operand == 0 ? 1 : Mod(value, operand);
        case 6: return value > operand ? value : operand;
        case 7: return value < operand ? value : operand;
        default: return value;
    }
}

}  // namespace

void EventInterpreter::RunFastDatabaseCell(bool write) {
    const std::vector<int32_t>& block = currentCommand->jumpBlock;
    const std::vector<PreparedOperand>& refs = currentCommand->operandRefs;
    if (block.size() < 7 || refs.size() < 3) return;
    const int32_t data = ReadPrepared(refs[1]);
    if (data < 0) {
        ReportError(true, FormatText(TranslateText(u"DB操作：データ番号がマイナスです！ => データ %d"), data),
                    EventLocationText(), "");
        return;
    }
    const int32_t database = refs[0].first;
    Database& db = database == 0 ? VariableDatabase : database == 1 ? SystemDatabase : UserDatabase;
    const int32_t type = block[5];
    const int32_t item = block[6];
    const bool rowKnown = block[4] == 1;
    if (write) {
        // A write beyond the rows grows the type, at most to the rows a type of the variable
        // database may hold.
        if (!rowKnown && data >= db.GetDataCount(type) && data < kMaxVariableDbRows) db.SetDataCount(type, data + 1);
        if (int32_t* cell = db.GetNumberPtr(type, data, item)) *cell = ApplyCellOperation(block[2], *cell, ReadPrepared(refs[2]));
        return;
    }
    int32_t source = 0;
    if (const int32_t* cell = db.GetNumberPtr(type, data, item)) {
        source = *cell;
    } else if (type >= 0 && static_cast<size_t>(type) < db.Definitions.size()) {
        const std::vector<int32_t>& defaults = db.Definitions[static_cast<size_t>(type)].ItemDefaults;
        if (item >= 0 && static_cast<size_t>(item) < defaults.size()) source = defaults[static_cast<size_t>(item)];
    }
    WritePrepared(refs[2], ApplyCellOperation(block[2], ReadPrepared(refs[2]), source));
}
