#include "catalog/catalog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "catalog/catalog_rows.h"
#include "catalog/format_text.h"
#include "catalog/ui_language.h"
#include "platform/text/unicode.h"

namespace {

// Sets the interface language for one test and puts the previous one back.
class LanguageScope {
public:
    explicit LanguageScope(int language) : saved_(UiLanguage) { UiLanguage = language; }
    ~LanguageScope() { UiLanguage = saved_; }

private:
    int saved_;
};

TEST(Catalog, AnswersInTheInterfaceLanguage) {
    {
        LanguageScope japanese(0);
        EXPECT_STREQ(TranslateText(u"読み込みエラー"), "読み込みエラー");
        EXPECT_EQ(std::u16string(TranslateTextW(u"読み込みエラー")), u"読み込みエラー");
    }
    {
        LanguageScope english(1);
        EXPECT_STREQ(TranslateText(u"読み込みエラー"), "Read Error");
        EXPECT_EQ(std::u16string(TranslateTextW(u"読み込みエラー")), u"Read Error");
        // Rows marked as the same text in both languages, and blanks that belong to the text.
        EXPECT_STREQ(TranslateText(u","), ",");
        EXPECT_STREQ(TranslateText(u"マップEv %d "), "MapEv %d ");
        EXPECT_STREQ(TranslateText(u"行 %d 】"), "Line %d] ");
    }
    {
        LanguageScope other(2);  // a language the catalogue has no texts for
        EXPECT_STREQ(TranslateText(u"読み込みエラー"), "<ERROR STRING>");
    }
    LanguageScope english(1);
    EXPECT_STREQ(TranslateText(u"読み込みエラー"), "Read Error");
}

TEST(Catalog, KeysMatchOnlyExactly) {
    LanguageScope english(1);
    EXPECT_STREQ(TranslateText(u"読み込みエラー "), "<ERROR STRING>");  // trailing blank
    EXPECT_STREQ(TranslateText(u"エラー!"), "<ERROR STRING>");
    EXPECT_NE(std::string(TranslateText(u"【アクセスエラー】ファイルにアクセスできませんでした。 ")), "<ERROR STRING>");
    EXPECT_STREQ(TranslateText(u"【アクセスエラー】ファイルにアクセスできませんでした。"), "<ERROR STRING>");
    // A key and a longer key that continues it are two rows.
    const std::string shorter = TranslateText(u"マップファイル名が設定されていないマップに移動しようとしました。");
    const std::string longer = TranslateText(
        u"マップファイル名が設定されていないマップに移動しようとしました。\r\n* TIPS:「セーブ」でなく「セーブデータへの書き込み」処理で【新規に】作成されたデータをロードした可能性があります。それはロードできません。");
    EXPECT_EQ(shorter, "Attemtped to move to map without map file name.");
    EXPECT_NE(longer, shorter);
    EXPECT_NE(longer, "<ERROR STRING>");
}

TEST(Catalog, RingKeepsTwentyNineResultsAndMissesDoNotAdvanceIt) {
    LanguageScope english(1);
    const char* first = TranslateText(u"エラー");
    for (int i = 0; i < 29; ++i) TranslateText(u"読み込みエラー");
    TranslateText(u"no such key");  // misses leave the ring alone
    EXPECT_STREQ(first, "Error");    // 29 further successful calls: still intact
    const char* thirtieth = TranslateText(u"書き込みエラー");  // the 30th further call reuses its slot
    EXPECT_EQ(thirtieth, first);
    EXPECT_STREQ(thirtieth, "Writing Error");
}

TEST(Catalog, WideTextsAreRebuiltAfterALanguageChange) {
    LanguageScope japanese(0);
    EXPECT_EQ(std::u16string(TranslateTextW(u"エラー")), u"エラー");
    UiLanguage = 1;
    EXPECT_EQ(std::u16string(TranslateTextW(u"エラー")), u"Error");
}

TEST(CatalogRows, KeysAreUniqueAndEnglishTakesTheKeysArguments) {
    std::set<std::string> keys;
    for (size_t i = 0; i < catalog::kCatalogRowCount; ++i) {
        const catalog::CatalogRow& row = catalog::kCatalogRows[i];
        SCOPED_TRACE(row.key);
        EXPECT_TRUE(keys.insert(row.key).second) << "key listed twice";
        EXPECT_EQ(catalog::FormatSignature(row.key), catalog::FormatSignature(row.english));
        EXPECT_EQ(kit::Utf16ToUtf8(kit::Utf8ToUtf16(row.key)), row.key) << "key is not valid UTF-8";
        EXPECT_EQ(kit::Utf16ToUtf8(kit::Utf8ToUtf16(row.english)), row.english) << "text is not valid UTF-8";
    }
    // The signature check itself: the documented example takes two integers and a text.
    EXPECT_EQ(catalog::FormatSignature("ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d:%s が見つかりません"), "iis");
    EXPECT_EQ(catalog::FormatSignature("Cannot find System DB Type %d-%d:%s"), "iis");
    EXPECT_NE(catalog::FormatSignature("%d %s"), catalog::FormatSignature("%s %d"));
}

// Reads one C++ string literal body starting after its opening quote; handles the escapes the
// code uses. Returns false when the literal is not closed.
bool ReadLiteral(const std::string& source, size_t& pos, std::string& out) {
    while (pos < source.size()) {
        const char c = source[pos++];
        if (c == '"') return true;
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (pos >= source.size()) return false;
        const char e = source[pos++];
        switch (e) {
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            default: out.push_back(e); break;  // \\ and \" and \'
        }
    }
    return false;
}

TEST(CatalogRows, EveryLiteralPassedToTheLookupIsAKey) {
    const std::regex call(R"(TranslateTextW?\(\s*u")");
    int literals = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(RUVO_SOURCE_DIR) + "/src")) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        const std::string source = buffer.str();
        for (auto it = std::sregex_iterator(source.begin(), source.end(), call); it != std::sregex_iterator(); ++it) {
            size_t pos = static_cast<size_t>(it->position() + it->length());
            std::string key;
            bool closed = ReadLiteral(source, pos, key);
            // Adjacent literals (u"..." u"...") join into one key.
            while (closed) {
                size_t next = source.find_first_not_of(" \t\r\n", pos);
                if (next == std::string::npos || source.compare(next, 2, "u\"") != 0) break;
                pos = next + 2;
                closed = ReadLiteral(source, pos, key);
            }
            SCOPED_TRACE(entry.path().string());
            ASSERT_TRUE(closed);
            EXPECT_TRUE(catalog::HasKey(kit::Utf8ToUtf16(key))) << "not a catalogue key: " << key;
            ++literals;
        }
    }
    EXPECT_GT(literals, 0);  // the scan found the call sites at all
}

}  // namespace
