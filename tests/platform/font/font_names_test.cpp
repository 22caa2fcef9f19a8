#include "platform/font/font_names.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/font/font.h"
#include "platform/font/font_match.h"

namespace {

TEST(StandInFace, KoreanChineseAndWesternFacesHaveInstalledStandIns) {
    struct Case {
        const char* windowsName;
        std::string_view family;
    };
    const Case cases[] = {
        {"Malgun Gothic", kit::kNotoSansCjkKr}, {"굴림", kit::kNotoSansCjkKr},     {"微軟正黑體", kit::kNotoSansCjkTc},
        {"PMingLiu", kit::kNotoSansCjkTc},      {"宋体", kit::kNotoSansCjkSc},     {"SimSun-ExtB", kit::kNotoSansCjkSc},
        {"arial", kit::kLiberationSans},        {"System", kit::kLiberationSans}, {"Times New Roman", kit::kLiberationSerif},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windowsName);
        EXPECT_EQ(kit::StandInFace(c.windowsName), c.family);
        // Every mapped name must also pass the name check, not just produce a family from
        // StandInFace.
        EXPECT_TRUE(kit::CheckFontName(c.windowsName));
    }
}

TEST(FallbackFamilies, KoreanAndChineseCharactersFindAFace) {
    for (char32_t c : {U'한', U'这', U'體'}) {
        SCOPED_TRACE(static_cast<uint32_t>(c));
        EXPECT_TRUE(kit::FindFaceWithCharacter(c).has_value());
    }
}

}  // namespace
