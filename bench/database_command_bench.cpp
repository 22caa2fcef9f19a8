// The database commands, each beside an anchor in the same run:
//  - a plain (unprepared) 250 write and read of a variable-database cell in a map event's loop
//    (goal under 150 ns per command), beside the same loop of plain variable operations on
//    normal variables ("ns_per_cmd", "anchor_ns_per_cmd", "x_anchor");
//  - 251 export and import of a 10,000-row type of 20 items (goal under 20 ms each), beside
//    writing and reading the same file's bytes whole ("export_ms", "import_ms", "write_ms",
//    "read_ms", "x_write", "x_read");
//  - 252 insert and remove of 100 rows at row 0 of a 9,900-row type whose rows all have names
//    (goal under 0.5 ms each), beside the same insert and erase on a plain copy of the rows
//    ("insert_ms", "remove_ms", "vector_insert_ms", "vector_erase_ms", "x_vector").
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/globals.h"
#include "gamedata/common_event.h"
#include "gamedata/database.h"
#include "gamedata/database_file.h"
#include "gamedata/game_info.h"
#include "interpreter/event_interpreter.h"
#include "map/game_map.h"
#include "platform/files/fs.h"
#include "platform/files/game_folder.h"
#include "state/run_state.h"
#include "state/system_state.h"
#include "state/variable_access.h"
#include "state/variable_store.h"
#include "support/event_writer.h"

namespace {

using ruvo_test::MakeCommand;
using Clock = std::chrono::steady_clock;

// Converts a steady-clock interval to fractional milliseconds. The plain-file and vector anchors
// are timed this way, while the commands are timed by RunListNs in nanoseconds and divided by 1e6.
double Ms(Clock::time_point start, Clock::time_point stop) {
    return std::chrono::duration<double, std::milli>(stop - start).count();
}

// A small game whose variable database's type 0 has `rows` rows of ten number and ten string
// items, every row named.
void SetUpWorld(int32_t rows) {
    TestPlay = 0;
    TicksPerFrame = 1;
    CurrentGameInfo.GameDataVersion() = 350;
    ResizeCommonEvents(4);
    SystemDatabase = Database{};
    SystemDatabase.SetTypeCount(16);
    SystemDatabase.SetDataCount(14, 100);
    UserDatabase = Database{};
    VariableDatabase = Database{};
    VariableDatabase.SetTypeCount(1);
    // Items 0 to 9 get kind 1 and items 10 to 19 kind 2, matching the SetNumber and SetString
    // loops below.
    std::vector<int32_t> kinds, defaults(20, 0);
    for (int i = 0; i < 20; ++i) kinds.push_back(i < 10 ? 1 : 2);
    VariableDatabase.SetItemLayout(0, kinds, 20, defaults);
    VariableDatabase.SetDataCount(0, rows);
    DatabaseTypeDef& def = VariableDatabase.Definitions[0];
    def.Name = "Rows";
    def.ItemNames.clear();
    for (int i = 0; i < 20; ++i) def.ItemNames.push_back("item" + std::to_string(i));
    def.DataNames.resize(static_cast<size_t>(rows));
    for (int32_t row = 0; row < rows; ++row) {
        def.DataNames[static_cast<size_t>(row)] = "row" + std::to_string(row);
        // Each number cell holds row * 31 + item. For example, row 9999, item 9 holds 309978,
        // which the CSV benchmark checks after its imports.
        for (int32_t item = 0; item < 10; ++item) VariableDatabase.SetNumber(0, row, item, row * 31 + item);
        for (int32_t item = 10; item < 20; ++item) VariableDatabase.SetString(0, row, item, "text " + std::to_string(row));
    }
    // Built after every row has its name, so the index starts out matching the rows. The
    // insert/remove benchmark later looks up "row5" in this index.
    BuildDatabaseNameIndex();
    CurrentMap = Game_Map{};
    CurrentMap.MapId = 3;
    CurrentSystemState = SystemState{};
    CurrentRun = RunState{};
    CurrentRun.RunMode = 1;
    // Variables are reset on every setup, so values from an earlier benchmark do not carry over.
    GameVariables = VariableStore{};
}

// Every list passed to RunListNs is closed this way.
std::vector<EventCommand> Closed(std::vector<EventCommand> list) {
    list.push_back(MakeCommand(kEndMarker));
    return list;
}

// Runs a list as a map event's (never prepared) in one frame; its time in nanoseconds.
double RunListNs(const std::vector<EventCommand>& list) {
    EventInterpreter interpreter;
    interpreter.Start(CommandListRef::Copy(list), 1, -1);
    // Reset before each list so a count left by the previous list does not carry into this frame.
    CurrentRun.CommandsThisFrame = 0;
    const auto start = Clock::now();
    interpreter.Update();
    const auto stop = Clock::now();
    // A list still running after one Update returns -1. Callers add the results into sums and then
    // test those sums for a negative value.
    if (!interpreter.IsIdle()) return -1.0;
    return std::chrono::duration<double, std::nano>(stop - start).count();
}

void BM_DatabaseCellCommandBesideVariableOperation(benchmark::State& state) {
    SetUpWorld(100);
    // Each pass runs three commands on both lists. With 10 iterations, each counter below is
    // divided by 3 * 200000 * 10 = 6,000,000 commands.
    constexpr int32_t kPasses = 200000;
    // Per pass: cell (0, 5, 3) += V1, then V2 := that cell; the loop end makes the third command.
    const std::vector<EventCommand> cells = Closed({MakeCommand(kCmdLoopCount, {kPasses}),
                                                    MakeCommand(kCmdDatabase, {0, 5, 3, 0x0010, 2000001}, {}, 1),
                                                    MakeCommand(kCmdDatabase, {0, 5, 3, 0x1000, 2000002}, {}, 1),
                                                    MakeCommand(kCmdLoopEnd)});
    // The anchor has the same shape as the cells list: two commands plus the loop end per pass.
    // Its per-command time therefore shares the same divisor.
    const std::vector<EventCommand> anchor = Closed({MakeCommand(kCmdLoopCount, {kPasses}),
                                                     MakeCommand(kCmdVariableOperation, {2000003, 2000001, 0, 0x1000}, {}, 1),
                                                     MakeCommand(kCmdVariableOperation, {2000004, 2000003, 0, 0x0000}, {}, 1),
                                                     MakeCommand(kCmdLoopEnd)});
    // Set once before the loop; this is the value the first database command adds to the cell on
    // each pass.
    SetVariable(2000001, 1);
    double cellNs = 0.0, anchorNs = 0.0;
    for (auto _ : state) {
        cellNs += RunListNs(cells);
        anchorNs += RunListNs(anchor);
        if (cellNs < 0 || anchorNs < 0) state.SkipWithError("the loop did not end in one frame");
    }
    // Checked after all iterations, because the cell keeps growing from run to run.
    if (GetVariable(2000002) != GetVariable(1100000503)) state.SkipWithError("the read did not see the write");
    const double commands = 3.0 * kPasses * static_cast<double>(state.iterations());
    state.counters["ns_per_cmd"] = cellNs / commands;
    state.counters["anchor_ns_per_cmd"] = anchorNs / commands;
    // Above 1, a database cell command costs more than a plain variable operation.
    state.counters["x_anchor"] = cellNs / anchorNs;
}
// A fixed count, since each iteration already runs 200,000 passes of each list.
BENCHMARK(BM_DatabaseCellCommandBesideVariableOperation)->Unit(benchmark::kMillisecond)->Iterations(10);

// Reads the whole file into `out`. It returns false only when the file cannot be opened.
bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream content;
    content << in.rdbuf();
    out = content.str();
    return true;
}

// A game folder of its own in /tmp for the CSV files.
class BenchFolder {
public:
    BenchFolder() {
        char pattern[] = "/tmp/ruvo-db-bench-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        // If mkdtemp fails, the path is left empty.
        path_ = made != nullptr ? made : "";
        // Both the kit's folder and the global GameFolder are saved here and restored in the
        // destructor. Benchmarks that run afterwards therefore see the folder that was set before.
        previous_ = kit::GameFolder();
        kit::SetGameFolder(path_);
        previousGameFolder_ = GameFolder;
        // Copied from kit::GameFolder() after SetGameFolder, so the two folder settings agree.
        GameFolder = kit::GameFolder();
    }
    ~BenchFolder() {
        kit::SetGameFolder(previous_);
        GameFolder = previousGameFolder_;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_, previous_, previousGameFolder_;
};

void BM_CsvExportAndImportBesideWholeFile(benchmark::State& state) {
    constexpr int32_t kRows = 10000;
    SetUpWorld(kRows);
    BenchFolder folder;
    // Export and import differ only in the fourth argument. Export runs first in every iteration,
    // because both the import and the ReadFile below read the rows.csv it writes.
    const std::vector<EventCommand> exportList = Closed({MakeCommand(kCmdDatabaseCsv, {0, 0, 0, 0x1000, kRows}, {"rows.csv"})});
    const std::vector<EventCommand> importList = Closed({MakeCommand(kCmdDatabaseCsv, {0, 0, 0, 0x0000, kRows}, {"rows.csv"})});
    const std::string csvPath = folder.Path() + "/rows.csv";
    // The anchor writes a separate file so that rows.csv stays exactly as the export left it.
    const std::string copyPath = folder.Path() + "/copy.csv";
    double exportMs = 0.0, importMs = 0.0, writeMs = 0.0, readMs = 0.0;
    for (auto _ : state) {
        exportMs += RunListNs(exportList) / 1e6;
        importMs += RunListNs(importList) / 1e6;
        auto start = Clock::now();
        std::string bytes;
        const bool read = ReadFile(csvPath, bytes);
        auto stop = Clock::now();
        readMs += Ms(start, stop);
        start = Clock::now();
        const bool written = kit::WriteWholeFile(copyPath, bytes);
        stop = Clock::now();
        writeMs += Ms(start, stop);
        // Also fails when the export produced fewer than 1,000,000 bytes.
        if (!read || !written || bytes.size() < 1000000) state.SkipWithError("the CSV file was not written");
    }
    // Row 9999, item 9 must still read 9999 * 31 + 9 = 309978 after the repeated imports.
    if (VariableDatabase.GetNumber(0, kRows - 1, 9) != (kRows - 1) * 31 + 9) state.SkipWithError("the import lost values");
    const double n = static_cast<double>(state.iterations());
    state.counters["export_ms"] = exportMs / n;
    state.counters["import_ms"] = importMs / n;
    state.counters["write_ms"] = writeMs / n;
    state.counters["read_ms"] = readMs / n;
    // Above 1, exporting costs more than writing the same bytes whole. x_read compares the import
    // with reading them in the same way.
    state.counters["x_write"] = exportMs / writeMs;
    state.counters["x_read"] = importMs / readMs;
}
BENCHMARK(BM_CsvExportAndImportBesideWholeFile)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_RowInsertAndRemoveBesideVector(benchmark::State& state) {
    constexpr int32_t kRows = 9900;
    SetUpWorld(kRows);
    // Insert and remove differ only in the fourth argument. Each iteration takes the type from
    // 9,900 to 10,000 rows and back, as the count checks below require.
    const std::vector<EventCommand> insertList = Closed({MakeCommand(kCmdDatabaseRows, {0, 0, 0, 0x0000, 100})});
    const std::vector<EventCommand> removeList = Closed({MakeCommand(kCmdDatabaseRows, {0, 0, 0, 0x1000, 100})});
    // A plain copy of the rows for the vector anchor. The last row serves as the filler for the
    // 100 inserted rows.
    std::vector<DatabaseRow> plain = VariableDatabase.Types[0].Rows;
    const DatabaseRow fresh = plain.back();
    double insertMs = 0.0, removeMs = 0.0, vectorInsertMs = 0.0, vectorEraseMs = 0.0;
    for (auto _ : state) {
        insertMs += RunListNs(insertList) / 1e6;
        if (VariableDatabase.GetDataCount(0) != kRows + 100) state.SkipWithError("the insert failed");
        removeMs += RunListNs(removeList) / 1e6;
        if (VariableDatabase.GetDataCount(0) != kRows) state.SkipWithError("the remove failed");
        auto start = Clock::now();
        plain.insert(plain.begin(), 100, fresh);
        auto stop = Clock::now();
        vectorInsertMs += Ms(start, stop);
        start = Clock::now();
        // Erasing the 100 rows inserted above keeps the copy at 9,900 rows, so every iteration
        // starts from the same size.
        plain.erase(plain.begin(), plain.begin() + 100);
        stop = Clock::now();
        vectorEraseMs += Ms(start, stop);
        benchmark::DoNotOptimize(plain.data());
    }
    // After all the inserts and removes, "row5" must still map to row 5 in the name index.
    if (DatabaseNameIndex[0].dataNames[0]["row5"] != 5) state.SkipWithError("the names were not kept in step");
    const double n = static_cast<double>(state.iterations());
    state.counters["insert_ms"] = insertMs / n;
    state.counters["remove_ms"] = removeMs / n;
    state.counters["vector_insert_ms"] = vectorInsertMs / n;
    state.counters["vector_erase_ms"] = vectorEraseMs / n;
    // The ratio of the database commands' total time to the vector operations' total time.
    state.counters["x_vector"] = (insertMs + removeMs) / (vectorInsertMs + vectorEraseMs);
}
// 50 fixed iterations of one insert and one remove each.
BENCHMARK(BM_RowInsertAndRemoveBesideVector)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
