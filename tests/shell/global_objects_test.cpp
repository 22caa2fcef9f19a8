#include <gtest/gtest.h>

#include <string>

#include "catalog/ui_language.h"
#include "common/globals.h"
#include "gamedata/common_event.h"

namespace {

// These read the values as built before main; no test in this binary may change them first.
TEST(GlobalObjects, StartUpDefaults) {
    EXPECT_EQ(DataFolderName + BasicDataFolderName + "Game.dat", "Data/BasicData/Game.dat");
    EXPECT_EQ(BasicDataFolderNameW, u"BasicData/");
    EXPECT_EQ(ArchiveExtension, ".ruvo");
    EXPECT_EQ(CodePageIndex, 1);
    EXPECT_EQ(UiLanguage, 1);

    ASSERT_EQ(CommonEvents.size(), 1u);
    EXPECT_EQ(CommonEvents[0].id, 0);

    EXPECT_TRUE(GameFolder.empty());
    EXPECT_TRUE(FontFiles.empty());
    EXPECT_TRUE(CommonEventNameIndex.empty());
    EXPECT_TRUE(DatabaseNameIndex[0].types.empty());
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
