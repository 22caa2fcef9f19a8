// The variable store: its tables and access by variable number. The characters behind the
// event-information variables (state/event_info_variables.h) and the test-play watch trace
// (state/variable_watch.h) are reached through declarations that the layers above define.
#include "state/variable_store.h"

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/globals.h"
#include "common/random.h"
#include "common/report_error.h"
#include "common/text_limit.h"
#include "common/text.h"
#include "gamedata/common_event.h"
#include "gamedata/database.h"
#include "gamedata/game_info.h"
#include "state/event_info_variables.h"
#include "state/system_state.h"
#include "state/variable_ranges.h"
#include "state/variable_watch.h"
#include "common/construction_order.h"
#include "state/system_values.h"

using namespace variable_ranges;

int32_t ResetHistory = 0;

namespace {

// Each common event holds 100 integer slots, indexed by id % 100. Slots 5-9 of this table are
// never read or written: GetVariable returns 0 there, and SetVariable reports an error instead of
// writing.
constexpr size_t kCommonSelfInts = 100;
// The texts of slots 5-9 of a common event, stored at index slot - 5.
constexpr size_t kCommonSelfTexts = 5;
constexpr size_t kVariableSets = 10;
// Variable set k is sized by system database type 14 + k, when there are more than 15 types.
constexpr int32_t kFirstSetType = 14;
constexpr size_t kMinTypesForSets = 16;
// Data older than this grows the variable database on reads of rows it lacks.
constexpr int kGrowOnReadVersion = 319;

// Every store error goes through here as three lines of text. Callers put the event location in
// one of the three lines.
void Report(const std::string& line1, const std::string& line2, const std::string& line3) {
    ReportError(true, line1, line2, line3);
}

// The database of a cell number (1000000000 and above), or null for the ranges of none.
Database* CellDatabase(int32_t id, Database* variableDbOverride) {
    // The caller must pass an id of 1000000000 or above, because anything below the variable
    // database base counts as the user database. Example: 1105000000 gives the variable database
    // (or the override), 1250000000 gives null, and 1300000000 gives the system database.
    if (id < kVariableDbBase) return &UserDatabase;
    if (id < kVariableDbBase + kDbRangeSize) return variableDbOverride != nullptr ? variableDbOverride : &VariableDatabase;
    if (id >= kSystemDbBase && id < kSystemDbBase + kDbRangeSize) return &SystemDatabase;
    return nullptr;
}

// Older data grows the live variable database to hold a row that is read.
void GrowOnRead(Database& db, Database* variableDbOverride, const Cell& cell) {
    // This applies only to the live variable database, with no override, on data older than
    // version 319. Example: reading row 7 of a type that has 5 rows sets its count to 8, so the
    // read finds a row.
    if (&db != &VariableDatabase || variableDbOverride != nullptr) return;
    if (CurrentGameInfo.GameDataVersion() >= kGrowOnReadVersion) return;
    if (db.GetDataCount(cell.type) <= cell.data) db.SetDataCount(cell.type, cell.data + 1);
}

// The text flag is true for string writes (SetStringVariable) and false for integer writes
// (SetVariable). Any database other than the user or system database, including an override, gets
// the third pair of messages.
const char16_t* StoreErrorKey(const Database& db, bool text) {
    if (&db == &UserDatabase) {
        return text ? u"ユーザDBの「変数」を格納すべき場所に「文字列」を代入しようとしました"
                    : u"ユーザDBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました";
    }
    if (&db == &SystemDatabase) {
        return text ? u"システムDBの「変数」を格納すべき場所に「文字列」を代入しようとしました"
                    : u"システムDBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました";
    }
    return text ? u"可変DBの「変数」を格納すべき場所に「文字列」を代入しようとしました"
                : u"可変DBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました";
}

// The third report line, naming the number that was written to.
std::string StoreTargetText(int32_t id) { return FormatText(TranslateText(u"格納先 %d"), id); }

// Whether writes are traced at all: in test play with the watch on. Checked before the value's
// text is made, so that untraced writes cost nothing; the test-play check comes first, so that
// a normal run makes no call.
bool WatchActive() { return TestPlay != 0 && VariableWatchActive(); }

// Takes up the one-shot map override: the map it names (below 0 when none).
int32_t TakeMapOverride(int32_t& mapOverride) {
    // The override is cleared whatever range the access turns out to be, so it applies to exactly
    // one access.
    const int32_t map = mapOverride;
    mapOverride = -1;
    return map;
}
// The map whose self variables an access uses: the override's, else the current one. Asked
// only in the self range, so that other accesses make no call to the map.
int32_t SelfMap(int32_t overrideMap) { return overrideMap >= 0 ? overrideMap : CurrentMapId(); }

template <class T>
T* Entry(std::vector<T>& list, int64_t index) {
    // A negative index or one past the end gives null rather than touching the vector. Callers
    // read that as 0 or as an empty result. The index is 64-bit so that negative numbers survive
    // the call.
    return index >= 0 && static_cast<uint64_t>(index) < list.size() ? &list[index] : nullptr;
}

}  // namespace

// Owner is set before Clear runs. Clear sizes the tables from CommonEvents and SystemDatabase as
// they stand at the time it is called.
VariableStore::VariableStore() : Owner(&CurrentSystemState) { Clear(); }

// Self variables and string variables start empty and grow on write. The common event tables get
// one row per common event, with zeroed integers and empty texts. The variable sets are resized
// only here.
void VariableStore::Clear() {
    MapOverride = -1;
    SelfVariables.clear();
    const size_t commons = CommonEvents.size();
    CommonSelfInts.assign(commons, std::vector<int32_t>(kCommonSelfInts));
    CommonSelfStrings.assign(commons, std::vector<std::string>(kCommonSelfTexts));
    StringVariables.clear();
    VariableSets.assign(kVariableSets, {});
    // With too few system types, all 10 sets stay empty, so every set write reports and every set
    // read gives 0.
    if (SystemDatabase.Types.size() < kMinTypesForSets) return;
    for (size_t k = 0; k < kVariableSets; ++k) {
        const int32_t rows = SystemDatabase.GetDataCount(kFirstSetType + static_cast<int32_t>(k));
        // A type with 0 rows, or a negative count, leaves its set empty.
        if (rows > 0) VariableSets[k].assign(rows, 0);
    }
}

// Database cells are handled before the map override is taken. A cell read therefore leaves a
// pending override for the next access.
int32_t VariableStore::GetVariable(int32_t id, Database* variableDbOverride) {
    if (id >= kUserDbBase) {
        Database* db = CellDatabase(id, variableDbOverride);
        if (db == nullptr) return 0;
        const Cell cell = DecodeCell(id);
        GrowOnRead(*db, variableDbOverride, cell);
        return db->GetNumber(cell.type, cell.data, cell.item);
    }
    const int32_t overrideMap = TakeMapOverride(MapOverride);
    // Ids below 1000000 are constants, including negative ones: GetVariable(42) is 42.
    if (id < kSelfBase) return id;
    if (id < kRetiredCommonBase) {
        // The event is (id % 100000) / 10 and the slot is id % 10. Example: 1000123 on map 4 is
        // event 12, slot 3. A missing map, event or slot reads 0.
        auto* events = Entry(SelfVariables, SelfMap(overrideMap));
        auto* slots = events != nullptr ? Entry(*events, (id % 100000) / 10) : nullptr;
        const int32_t* v = slots != nullptr ? Entry(*slots, id % 10) : nullptr;
        return v != nullptr ? *v : 0;
    }
    // Ids 1500000-1599999 are reported and read 0.
    if (id < kNoneAfterRetiredBase) {
        Report(TranslateText(u"読込先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数]です、読み込めません"), EventLocationText(), "");
        return 0;
    }
    // The common event is (id - 15000000) / 100 and the slot is id % 100. Example: 15000312 is
    // common event 3, slot 12.
    if (id >= kCommonSelfBase && id < kCommonSelfEnd) {
        const int32_t slot = id % 100;
        if (IsCommonTextSlot(slot)) return 0;
        auto* list = Entry(CommonSelfInts, (id - kCommonSelfBase) / 100);
        const int32_t* v = list != nullptr ? Entry(*list, slot) : nullptr;
        return v != nullptr ? *v : 0;
    }
    // The set is (id - 2000000) / 100000 and the index is id % 100000. Example: 2100005 is set 1,
    // index 5.
    if (id >= kSetBase && id < kStringBase) {
        auto* set = Entry(VariableSets, (id - kSetBase) / kSetSize);
        const int32_t* v = set != nullptr ? Entry(*set, id % kSetSize) : nullptr;
        return v != nullptr ? *v : 0;
    }
    // Unlike every other failed read here, a string id read as an integer gives -1.
    if (id >= kStringBase && id < kStringEnd) {
        Report(FormatText(TranslateText(u"「変数」呼び出し時の呼び出しIDが不適切です => ID %d"), id), EventLocationText(), "");
        return -1;
    }
    if (id >= kRandomBase && id < kSystemValueBase) {
        // The result lies in 0 to id - 8000000 inclusive. Example: 8000009 gives 0-9.
        const uint32_t r = Random(kRandomStep);
        return static_cast<int32_t>(r % static_cast<uint32_t>(id - kRandomBase + 1));
    }
    if (id >= kSystemValueBase && id < kEventInfoBase) return GetSystemValue(id - kSystemValueBase);
    if (id >= kEventInfoBase && id < kPartyInfoEnd) {
        return GetEventInfoVariable(id);
    }
    // Anything else reads 0, such as 4000000-7999999 and 1600000-1999999.
    return 0;
}

void VariableStore::SetVariable(int32_t id, int32_t value, Database* variableDbOverride) {
    // The trace comes before any range check, so rejected writes are traced too.
    if (WatchActive()) TraceVariableWatch(id, IntToText(value), false);
    if (id >= kUserDbBase) {
        Database* db = CellDatabase(id, variableDbOverride);
        if (db == nullptr) {
            Report(FormatText(TranslateText(u"格納先 %d 代入値 %d  変数処理:エラー、代入できません"), id, value),
                   EventLocationText(), "");
            return;
        }
        const Cell cell = DecodeCell(id);
        // Writes grow the row count on any database, with or without the override and whatever the
        // data version. Reads grow it only under GrowOnRead's conditions.
        if (db->GetDataCount(cell.type) <= cell.data) db->SetDataCount(cell.type, cell.data + 1);
        if (!db->SetNumber(cell.type, cell.data, cell.item, value)) {
            Report(TranslateText(StoreErrorKey(*db, false)), EventLocationText(), StoreTargetText(id));
        }
        return;
    }
    const int32_t overrideMap = TakeMapOverride(MapOverride);
    if (id >= kSelfBase && id < kRetiredCommonBase) {
        const int32_t map = SelfMap(overrideMap);
        if (map < 0) return;  // no map: nothing to hold the value
        const size_t event = static_cast<size_t>((id % 100000) / 10);
        const size_t slot = static_cast<size_t>(id % 10);
        // Each of the three levels grows as needed. Example: writing 1000123 on map 4 into an
        // empty table makes 5 maps, 13 events on map 4, and 4 slots for event 12.
        if (SelfVariables.size() <= static_cast<size_t>(map)) SelfVariables.resize(static_cast<size_t>(map) + 1);
        auto& events = SelfVariables[map];
        if (events.size() <= event) events.resize(event + 1);
        if (events[event].size() <= slot) events[event].resize(slot + 1);
        events[event][slot] = value;
        return;
    }
    if (id >= kCommonSelfBase && id < kCommonSelfEnd) {
        const int32_t slot = id % 100;
        if (IsCommonTextSlot(slot)) {
            Report(TranslateText(u"整数をコモンセルフの文字列域に代入しようとしました"), EventLocationText(), IntToText(id));
            return;
        }
        auto* list = Entry(CommonSelfInts, (id - kCommonSelfBase) / 100);
        // A common event or slot beyond the table is ignored silently; the integer table never
        // grows.
        if (int32_t* v = list != nullptr ? Entry(*list, slot) : nullptr) *v = value;
        return;
    }
    if (id >= kSetBase && id < kStringBase) {
        const int32_t setNumber = (id - kSetBase) / kSetSize;
        const int32_t index = id % kSetSize;
        auto* set = Entry(VariableSets, setNumber);
        if (int32_t* v = set != nullptr ? Entry(*set, index) : nullptr) {
            *v = value;
            return;
        }
        // Sets never grow on write; the message names the size needed. Example: writing 2000150
        // into a set of 100 entries asks for 151.
        const std::string need =
            setNumber == 0
                ? FormatText(TranslateText(u"エラー：以下の変数の保存領域が確保されていません、通常変数のサイズを%d個に増やしてください"), index + 1)
                : FormatText(TranslateText(u"エラー：以下の変数の保存領域が確保されていません、予備変数%dのサイズを%d個に増やしてください"),
                             setNumber, index + 1);
        Report(EventLocationText(), need, IntToText(id));
        return;
    }
    if (id >= kSystemValueBase && id < kEventInfoBase) {
        SetSystemValue(id - kSystemValueBase, value);
        return;
    }
    // Other ranges, including the string range, change nothing and report nothing.
    if (id >= kEventInfoBase && id < kPartyInfoEnd) SetEventInfoVariable(id, value);
}

std::string VariableStore::GetStringVariable(int32_t id, Database* variableDbOverride) {
    // Missing entries in the common text and string tables give the empty text, not this marker.
    static const std::string kError = "<<ERROR>>";
    if (id >= kRetiredCommonBase && id < kNoneAfterRetiredBase) {
        Report(TranslateText(u"読込先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数]です、読み込めません"), EventLocationText(), "");
        return kError;
    }
    // Self variables (1000000-1499999) and negative ids also fall through to this marker at the
    // end.
    if (id >= 0 && id < kSelfBase) return kError;
    if (id >= kCommonSelfBase && id < kCommonSelfEnd && IsCommonTextSlot(id % 100)) {
        auto* list = Entry(CommonSelfStrings, (id - kCommonSelfBase) / 100);
        const std::string* text = list != nullptr ? Entry(*list, id % 100 - 5) : nullptr;
        return text != nullptr ? *text : std::string();
    }
    if (id >= kStringBase && id < kStringEnd) {
        const std::string* text = Entry(StringVariables, id - kStringBase);
        return text != nullptr ? *text : std::string();
    }
    if (id >= kSystemStringBase && id < kSystemStringEnd) return GetSystemString(id - kSystemStringBase);
    if (id >= kUserDbBase) {
        Database* db = CellDatabase(id, variableDbOverride);
        if (db == nullptr) return kError;
        const Cell cell = DecodeCell(id);
        GrowOnRead(*db, variableDbOverride, cell);
        std::string out;
        db->GetString(out, cell.type, cell.data, cell.item);
        return out;
    }
    if (id >= kEventInfoBase && id < kPartyInfoEnd && id % 10 == 9) {
        const std::string* graphic = EventInfoGraphic(id);
        return graphic != nullptr ? *graphic : kError;
    }
    return kError;
}

void VariableStore::SetStringVariable(int32_t id, Database* variableDbOverride, std::string_view value) {
    // The override is cleared directly, because no string range uses the map.
    MapOverride = -1;
    // The length check comes before tracing, so a text that is too long is neither traced nor
    // stored.
    if (!FitsScriptText(value.size())) {
        ReportTextTooLong(value.size());
        return;
    }
    if (WatchActive()) TraceVariableWatch(id, std::string(value), true);
    if (id >= kRetiredCommonBase && id < kNoneAfterRetiredBase) {
        Report(TranslateText(u"格納先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数指定]です､格納できません"), EventLocationText(), "");
        return;
    }
    if (id >= kCommonSelfBase && id < kCommonSelfEnd) {
        const int32_t slot = id % 100;
        if (!IsCommonTextSlot(slot)) {
            Report(TranslateText(u"文字列をコモンセルフの整数域に代入しようとしました"), EventLocationText(), StoreTargetText(id));
            return;
        }
        const size_t common = static_cast<size_t>((id - kCommonSelfBase) / 100);
        if (CommonSelfStrings.size() <= common) CommonSelfStrings.resize(common + 1);
        auto& texts = CommonSelfStrings[common];
        // The table grows just far enough for index slot - 5. Example: slot 7 resizes a list of 1
        // to 3 and writes index 2.
        if (texts.size() < static_cast<size_t>(slot - 4)) texts.resize(slot - 4);
        texts[slot - 5] = std::string(value);
        return;
    }
    if (id >= kStringBase && id < kStringEnd) {
        const size_t index = static_cast<size_t>(id - kStringBase);
        // Example: writing 3000010 into an empty list makes 11 entries.
        if (StringVariables.size() <= index) StringVariables.resize(index + 1);
        StringVariables[index] = std::string(value);
        return;
    }
    if (id >= kSystemStringBase && id < kSystemStringEnd) {
        SetSystemString(id - kSystemStringBase, value);
        return;
    }
    if (id >= kUserDbBase) {
        if (Database* db = CellDatabase(id, variableDbOverride)) {
            const Cell cell = DecodeCell(id);
            if (db->GetDataCount(cell.type) <= cell.data) db->SetDataCount(cell.type, cell.data + 1);
            if (!db->SetString(cell.type, cell.data, cell.item, std::string(value))) {
                Report(TranslateText(StoreErrorKey(*db, true)), EventLocationText(), StoreTargetText(id));
            }
            return;
        }
    } else if (id >= kEventInfoBase && id < kPartyInfoEnd) {
        // Event-information numbers take graphic writes here. Any number not stored by an earlier
        // branch, including cells whose database is null, reaches the report below.
        SetEventInfoGraphic(id, value);
        return;
    }
    Report(FormatText(TranslateText(u"格納先 %d 代入値「%s」  文字列操作：「文字列」を格納すべき場所に「変数」を代入しようとしました"),
                      id, value),
           EventLocationText(), "");
}

// A pointer is given only for set entries and common event integer slots.
int32_t* VariableStore::GetVariablePointer(int32_t id, int32_t commonIndex) {
    // Database cells are left to GetVariable: their rows move when a type grows during play.
    if (id > kCommonSelfEnd) return nullptr;
    if (id >= kSetBase && id < kStringBase) {
        if (auto* set = Entry(VariableSets, (id - kSetBase) / kSetSize)) {
            if (int32_t* v = Entry(*set, id % kSetSize)) return v;
        }
    }
    if (commonIndex < 0) return nullptr;
    int64_t common = -1;
    // Ids 1600000-1600099 address the common event given by commonIndex. Ids 15000000 and up name
    // their common event themselves.
    if (id >= kOwnCommonSelfBase && id < kOwnCommonSelfBase + 100) {
        common = commonIndex;
    } else if (id >= kCommonSelfBase && id < kCommonSelfEnd) {
        common = (id - kCommonSelfBase) / 100;
    }
    // Text slots 5-9 have no integer to point at.
    if (common < 0 || IsCommonTextSlot(id % 100)) return nullptr;
    auto* list = Entry(CommonSelfInts, common);
    return list != nullptr ? Entry(*list, id % 100) : nullptr;
}

bool IsIntegerVariable(int32_t id) {
    // Above 16000000, an id below the user database base, or in a range with no database, counts
    // as an integer. A cell counts as an integer when its item kind is 1.
    if (id > kCommonSelfEnd) {
        Database* db = CellDatabase(id, nullptr);
        if (id < kUserDbBase || db == nullptr) return true;
        const Cell cell = DecodeCell(id);
        return db->GetItemKind(cell.type, cell.item) == 1;
    }
    if (id >= kOwnCommonSelfBase + 5 && id <= kOwnCommonSelfBase + 9) return false;
    // Everything below 3000000 counts as an integer, including negative and self ids.
    if (id < kStringBase) return true;
    if (id >= kCommonSelfBase && id < kCommonSelfEnd) return !IsCommonTextSlot(id % 100);
    if (id < kStringEnd) return false;
    // Only ids ending in 9 in 9100000-9199999 hold text here.
    if (id >= kEventInfoBase && id < kEventInfoBase + 100000 && id % 10 == 9) return false;
    if (id >= kSystemStringBase && id < kSystemStringEnd) return false;
    return true;
}

// The priority orders this constructor among the other globals. The constructor reads
// CommonEvents, SystemDatabase and CurrentSystemState's address.
[[gnu::init_priority(kConstructGameVariables)]] VariableStore GameVariables;

namespace {

// Starts with every pointer null, so the accessors below give 0 or empty until access is
// installed.
SystemValueAccess gSystemValues;

}  // namespace

// Returning the previous access lets a caller put it back later.
SystemValueAccess InstallSystemValueAccess(const SystemValueAccess& access) {
    const SystemValueAccess previous = gSystemValues;
    gSystemValues = access;
    return previous;
}

int32_t VariableStore::GetSystemValue(int32_t i) {
    // The store itself is passed, so the installed function can reach its Owner.
    return gSystemValues.getValue != nullptr ? gSystemValues.getValue(*this, i) : 0;
}

void VariableStore::SetSystemValue(int32_t i, int32_t value) {
    if (gSystemValues.setValue != nullptr) gSystemValues.setValue(*this, i, value);
}

std::string VariableStore::GetSystemString(int32_t i) {
    return gSystemValues.getString != nullptr ? gSystemValues.getString(i) : std::string();
}

std::string VariableStore::SetSystemString(int32_t i, std::string_view value) {
    // SetStringVariable ignores this return value.
    return gSystemValues.setString != nullptr ? gSystemValues.setString(i, value) : std::string();
}
