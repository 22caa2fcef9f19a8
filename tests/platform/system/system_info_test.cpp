#include "platform/system/system_info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets the three locale variables for one test and puts the old values back.
class ScopedLocaleVariables {
public:
    ScopedLocaleVariables() {
        for (int i = 0; i < 3; ++i) {
            const char* value = std::getenv(kNames[i]);
            if (value != nullptr) saved_[i] = value;
        }
    }
    ~ScopedLocaleVariables() {
        for (int i = 0; i < 3; ++i) Set(kNames[i], saved_[i] ? saved_[i]->c_str() : nullptr);
    }
    static void Set(const char* name, const char* value) {
        if (value == nullptr) {
            unsetenv(name);
        } else {
            setenv(name, value, 1);
        }
    }
    static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};

private:
    std::optional<std::string> saved_[3];
};

TEST(SystemInfo, LocaleLanguageTakesTheFirstLocaleVariableSet) {
    struct Case {
        const char* all;
        const char* messages;
        const char* lang;
        const char* language;
    };
    const Case kCases[] = {
        {"ja_JP.UTF-8", "en_US.UTF-8", "de_DE", "ja"},
        {"", "fr_FR@euro", "de_DE", "fr"},  // an empty variable does not count
        {nullptr, nullptr, "pt_BR.UTF-8", "pt"},
        {nullptr, nullptr, "C.UTF-8", "C"},
        {nullptr, nullptr, nullptr, ""},
    };
    ScopedLocaleVariables restore;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.language);
        ScopedLocaleVariables::Set("LC_ALL", c.all);
        ScopedLocaleVariables::Set("LC_MESSAGES", c.messages);
        ScopedLocaleVariables::Set("LANG", c.lang);
        EXPECT_EQ(kit::LocaleLanguage(), c.language);
    }
}

TEST(SystemInfo, AvailableMemoryIsKnownOnLinux) { EXPECT_GT(kit::AvailableMemoryBytes(), 0u); }

}  // namespace
