#include <gtest/gtest.h>

#include <string>

#include "catalog/ui_language.h"
#include "common/globals.h"
#include "gamedata/common_event.h"

namespace {

// The values as built before main, taken before the first test of the binary runs (in any
// order, shuffled or not): later tests change them.
struct StartUpValues {
    std::string gameDatPath;
    std::u16string basicFolderW;
    std::string archiveExtension;
    int codePageIndex = 0;
    int uiLanguage = 0;
    size_t commonEventCount = 0;
    int32_t firstCommonEventId = -1;
    bool gameFolderEmpty = false;
    bool fontFilesEmpty = false;
    bool commonNameIndexEmpty = false;
    bool databaseNameIndexEmpty = false;
};

StartUpValues& ValuesAtStart() {
    static StartUpValues values;
    return values;
}

class StartUpCapture : public ::testing::Environment {
public:
    void SetUp() override {
        if (taken_) return;  // a repeated run sees what the tests left
        taken_ = true;
        StartUpValues& v = ValuesAtStart();
        v.gameDatPath = DataFolderName + BasicDataFolderName + "Game.dat";
        v.basicFolderW = BasicDataFolderNameW;
        v.archiveExtension = ArchiveExtension;
        v.codePageIndex = CodePageIndex;
        v.uiLanguage = UiLanguage;
        v.commonEventCount = CommonEvents.size();
        if (!CommonEvents.empty()) v.firstCommonEventId = CommonEvents[0].id;
        v.gameFolderEmpty = GameFolder.empty();
        v.fontFilesEmpty = FontFiles.empty();
        v.commonNameIndexEmpty = CommonEventNameIndex.empty();
        v.databaseNameIndexEmpty = DatabaseNameIndex[0].types.empty();
    }

private:
    bool taken_ = false;
};

// Registered before main, so that its SetUp runs ahead of every test; it reads nothing until then.
::testing::Environment* const kStartUpCapture = ::testing::AddGlobalTestEnvironment(new StartUpCapture);

TEST(GlobalObjects, StartUpDefaults) {
    const StartUpValues& v = ValuesAtStart();
    EXPECT_EQ(v.gameDatPath, "Data/BasicData/Game.dat");
    EXPECT_EQ(v.basicFolderW, u"BasicData/");
    EXPECT_EQ(v.archiveExtension, ".ruvo");
    EXPECT_EQ(v.codePageIndex, 1);
    EXPECT_EQ(v.uiLanguage, 1);

    ASSERT_EQ(v.commonEventCount, 1u);
    EXPECT_EQ(v.firstCommonEventId, 0);

    EXPECT_TRUE(v.gameFolderEmpty);
    EXPECT_TRUE(v.fontFilesEmpty);
    EXPECT_TRUE(v.commonNameIndexEmpty);
    EXPECT_TRUE(v.databaseNameIndexEmpty);
}

TEST(GlobalObjects, LocaleNamesByCodePageIndex) {
    const std::string kExpected[10] = {"jpn_jpn.932",  "jpn_jpn.932",  "KOR_KOR.949", "cht_hkg.950",
                                       "chs_chn.936",  "ENU_USA.1252", "DEU_DEU.1252", "", "", ""};
    ASSERT_EQ(LocaleNames.size(), 10u);
    for (size_t i = 0; i < LocaleNames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(LocaleNames[i], kExpected[i]);
    }
}

}  // namespace
