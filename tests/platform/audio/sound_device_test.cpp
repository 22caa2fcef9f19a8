// The sound output without a person listening: SDL's dummy driver, and no audio device at all.
// Sounds advance and end in real time either way.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/audio/sound.h"
#include "support/sound_file_writer.h"

namespace {

// Plays a 200 ms sound on the opened output and waits, in real time, for it to end.
void ExpectASoundToEndInRealTime() {
    const std::vector<uint8_t> file = ruvo_test::WriteWav({}, std::vector<int32_t>(8820, 1000));
    for (int dataType : {0, 2}) {
        SCOPED_TRACE(dataType);
        kit::SetCreateSoundDataType(dataType);
        const int handle = kit::LoadSoundMemByMemImage(file.data(), file.size());
        ASSERT_GT(handle, 0);
        const auto start = std::chrono::steady_clock::now();
        kit::PlaySoundMem(handle, kit::kPlayTypeBack);
        EXPECT_EQ(kit::CheckSoundMem(handle), 1);
        while (kit::CheckSoundMem(handle) == 1 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(kit::CheckSoundMem(handle), 0);
        EXPECT_GE(seconds, 0.15);
        EXPECT_LT(seconds, 2.0);
        kit::DeleteSoundMem(handle);
    }
}

class SoundDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* driver = std::getenv("SDL_AUDIODRIVER");
        savedDriver_ = driver != nullptr ? driver : "";
        hadDriver_ = driver != nullptr;
    }
    void TearDown() override {
        kit::SetSoundOutputManual();
        kit::InitSoundMem();
        kit::SetCreateSoundDataType(0);
        if (hadDriver_) {
            setenv("SDL_AUDIODRIVER", savedDriver_.c_str(), 1);
        } else {
            unsetenv("SDL_AUDIODRIVER");
        }
    }
    std::string savedDriver_;
    bool hadDriver_ = false;
};

TEST_F(SoundDeviceTest, TheDummyDriverPlaysInRealTime) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    kit::OpenSoundDevice();
    ExpectASoundToEndInRealTime();
}

TEST_F(SoundDeviceTest, WithoutAnyAudioDeviceSoundsStillAdvanceSilently) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    kit::OpenSoundDevice();
    ExpectASoundToEndInRealTime();
}

}  // namespace
