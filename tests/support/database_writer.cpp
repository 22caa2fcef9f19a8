/*
 * Builds the two database files a test reads: DatabaseDatBody lays out the .dat body and
 * DatabaseProjectBytes lays out the .project, each through a DataFileBodyWriter over one DbFiles.
 * WriteDatabaseFiles wraps the body with WrapDataFile, scrambles the project with a seed drawn
 * from the same wrap options, and writes both files under one stem. MakeDbType builds a matching
 * type record and definition from a list of item kinds, and MakeDbFiles appends them in order, so
 * types[i] and definitions[i] describe the same type.
 */
#include "support/database_writer.h"

#include <cstdio>

#include <fstream>

#include "common/platform_rand.h"

namespace ruvo_test {
namespace {

// The count is narrowed to i32 and written first, then each string in order; an empty list writes
// only a 0.
void WriteStrings(DataFileBodyWriter& out, const std::vector<std::string>& texts) {
    out.I32(static_cast<int32_t>(texts.size()));
    for (const std::string& text : texts) out.String(text);
}

// A failed write is only printed to stderr and not returned, so the caller goes on and the test
// meets whatever the file holds.
void PutFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file.good()) std::fprintf(stderr, "database writer: cannot write %s\n", path.c_str());
}

}  // namespace

std::vector<uint8_t> DatabaseDatBody(const DbFiles& files, bool utf8) {
    DataFileBodyWriter out(utf8);
    out.Byte(files.version);
    out.I32(static_cast<int32_t>(files.types.size()));
    for (const DbTypeRecord& type : files.types) {
        const auto itemCount = static_cast<int32_t>(type.itemCodes.size());
        // kItemCount writes the count alone. Otherwise the marker comes first, and the data-name
        // mode only when the marker is -2 or below: marker -1 with 3 items writes -1, 3, while
        // marker -2 writes -2, mode, 3.
        if (type.opening == DbTypeOpening::kItemCount) {
            out.I32(itemCount);
        } else {
            out.I32(type.marker);
            if (type.marker <= -2) out.I32(type.dataNameMode);
            out.I32(itemCount);
        }
        for (int32_t code : type.itemCodes) out.I32(code);
        out.I32(static_cast<int32_t>(type.rows.size()));
        // Rows are written as they stand, without being checked against the item codes, so a test
        // can build rows that disagree with the codes.
        for (const DatabaseRow& row : type.rows) {
            for (int32_t number : row.Numbers) out.I32(number);
            for (const std::string& text : row.Strings) out.String(text);
        }
    }
    out.Byte(files.trailer);
    return out.Bytes();
}

std::vector<uint8_t> DatabaseProjectBytes(const DbFiles& files, bool utf8) {
    DataFileBodyWriter out(utf8);
    out.I32(static_cast<int32_t>(files.definitions.size()));
    for (size_t t = 0; t < files.definitions.size(); ++t) {
        const DatabaseTypeDef& def = files.definitions[t];
        out.String(def.Name);
        WriteStrings(out, def.ItemNames);
        WriteStrings(out, def.DataNames);
        out.String(def.Memo);
        // For version 0xC0 the record ends after the memo, and none of the per-item tables below
        // are written.
        if (files.version == 0xC0) continue;
        const std::vector<uint8_t> noKinds;
        // specialKinds is matched to definitions by index; a definition past its end gets an empty
        // list, written as count 0 and no bytes.
        const std::vector<uint8_t>& kinds = t < files.specialKinds.size() ? files.specialKinds[t] : noKinds;
        out.I32(static_cast<int32_t>(kinds.size()));
        out.Raw(kinds);
        WriteStrings(out, def.ItemSpecialTexts);
        out.I32(static_cast<int32_t>(def.ItemSelectionTexts.size()));
        for (const auto& group : def.ItemSelectionTexts) WriteStrings(out, group);
        out.I32(static_cast<int32_t>(def.ItemSelectionValues.size()));
        for (const auto& group : def.ItemSelectionValues) {
            out.I32(static_cast<int32_t>(group.size()));
            for (int32_t value : group) out.I32(value);
        }
        out.I32(static_cast<int32_t>(def.ItemDefaults.size()));
        for (int32_t value : def.ItemDefaults) out.I32(value);
    }
    return out.Bytes();
}

uint8_t ProjectSeedOf(const DataFileWrapOptions& options, uint8_t versionByte) {
    switch (options.form) {
        // The counted form gives the first counted byte, or versionByte when the list is empty.
        case DataFileForm::kCounted: return options.countedBytes.empty() ? versionByte : options.countedBytes[0];
        // The product is cast to one byte, so only its low 8 bits are kept.
        case DataFileForm::kEncrypted: return static_cast<uint8_t>(kEncryptedRegionOffset * 7);
        default: return 0;
    }
}

void ScrambleProject(std::vector<uint8_t>& bytes, int32_t variant, uint8_t seed) {
    // Leaves the bytes untouched for variant 0 and for variant 1 with seed 0.
    if (variant != 2 && !(variant == 1 && seed != 0)) return;
    // Variant 2 uses the seed as 0 to 255, and variant 1 sign-extends it, so seed 0xFF becomes -1
    // and PlatformSrand receives 0xFFFFFFFF.
    const int32_t widened = variant == 2 ? seed : static_cast<int8_t>(seed);
    PlatformSrand(static_cast<uint32_t>(widened));
    // Each byte takes the next PlatformRand value cut to 8 bits, so the result depends on
    // scrambling front to back right after seeding.
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(b ^ PlatformRand());
}

void WriteDatabaseFiles(const std::string& folder, std::string_view stem, const DbFiles& files,
                        const DataFileWrapOptions& options) {
    const std::string base = folder + "/" + std::string(stem);
    PutFile(base + ".dat", WrapDataFile(DatabaseDatBody(files, options.utf8), options));
    std::vector<uint8_t> project = DatabaseProjectBytes(files, options.utf8);
    // Encrypted maps to variant 2, counted to 1, and every other form to 0.
    const int32_t variant = options.form == DataFileForm::kEncrypted ? 2 : options.form == DataFileForm::kCounted ? 1 : 0;
    ScrambleProject(project, variant, ProjectSeedOf(options, files.version));
    PutFile(base + ".project", project);
}

// For example, seed 1, row 2, slot 3 gives 100000 + 200 + 3 - 7 = 100196.
int32_t MadeNumber(int32_t seed, int32_t row, int32_t slot) { return seed * 100000 + row * 100 + slot - 7; }

// For example, seed 1, row 2, slot 3 gives "値1-2-3".
std::string MadeString(int32_t seed, int32_t row, int32_t slot) {
    return "値" + std::to_string(seed) + "-" + std::to_string(row) + "-" + std::to_string(slot);
}

DbTypeWithDefinition MakeDbType(std::string_view typeName, const std::vector<int32_t>& kinds, int32_t rowCount,
                                int32_t seed) {
    DbTypeWithDefinition made;
    int32_t numbers = 0;
    int32_t strings = 0;
    // Number items are coded 1000 plus their index among number items, and string items 2000 plus
    // theirs. Kinds {1, 2, 1, 5} give codes 1000, 2000, 1001, 5500 and defaults 100, 0, 102, 0.
    for (size_t i = 0; i < kinds.size(); ++i) {
        const int32_t kind = kinds[i];
        made.type.itemCodes.push_back(kind == 1 ? 1000 + numbers++ : kind == 2 ? 2000 + strings++ : kind * 1000 + 500);
        made.definition.ItemNames.push_back(std::string(typeName) + "-item" + std::to_string(i));
        made.definition.ItemDefaults.push_back(kind == 1 ? 100 + static_cast<int32_t>(i) : 0);
    }
    made.definition.Name = std::string(typeName);
    made.definition.Memo = "memo of " + std::string(typeName);
    // The special texts and both selection tables get one empty entry per item, so their counts
    // match the item names.
    made.definition.ItemSpecialTexts.assign(kinds.size(), "");
    made.definition.ItemSelectionTexts.assign(kinds.size(), {});
    made.definition.ItemSelectionValues.assign(kinds.size(), {});
    for (int32_t row = 0; row < rowCount; ++row) {
        DatabaseRow values;
        values.Strings.clear();
        // Each row holds one value per number item and one per string item; items of any other
        // kind get no value.
        for (int32_t slot = 0; slot < numbers; ++slot) values.Numbers.push_back(MadeNumber(seed, row, slot));
        for (int32_t slot = 0; slot < strings; ++slot) values.Strings.push_back(MadeString(seed, row, slot));
        made.type.rows.push_back(std::move(values));
        made.definition.DataNames.push_back(std::string(typeName) + "-data" + std::to_string(row));
    }
    return made;
}

// Types and definitions are pushed in pairs; specialKinds stays empty, so each definition writes a
// kind count of 0.
DbFiles MakeDbFiles(const std::vector<DbTypeWithDefinition>& types) {
    DbFiles files;
    for (const DbTypeWithDefinition& made : types) {
        files.types.push_back(made.type);
        files.definitions.push_back(made.definition);
    }
    return files;
}

}  // namespace ruvo_test
