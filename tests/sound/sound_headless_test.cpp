// A BGM and sound effects played by the manager, frame by frame, on the real output without a
// sound card: SDL's dummy driver, and no audio device at all. The sounds advance in real time.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "sound/sound_fixture.h"

namespace {

using ruvo_test::SoundFixture;

class SoundHeadlessTest : public SoundFixture {
protected:
    void TearDown() override {
        SoundFixture::TearDown();
        if (hadDriver_) {
            setenv("SDL_AUDIODRIVER", savedDriver_.c_str(), 1);
        } else {
            unsetenv("SDL_AUDIODRIVER");
        }
    }
    void UseDriver(const char* driver) {
        const char* before = std::getenv("SDL_AUDIODRIVER");
        hadDriver_ = before != nullptr;
        savedDriver_ = before != nullptr ? before : "";
        setenv("SDL_AUDIODRIVER", driver, 1);
        kit::OpenSoundDevice();
    }
    std::string savedDriver_;
    bool hadDriver_ = false;
};

TEST_F(SoundHeadlessTest, FramesRunAndTheMusicAdvancesWithoutASoundCard) {
    for (const char* driver : {"dummy", "no-such-driver"}) {
        SCOPED_TRACE(driver);
        kit::SetSoundOutputManual();
        UseDriver(driver);
        SoundManager.Play(0, 0, 0, 0, -1);  // left.wav, 4 s, looped
        SoundManager.Play(2, 0, 0, 0, -1);  // click.wav, 2000 frames
        const int bgm = SoundManager.Bgm.CurHandle;
        ASSERT_GT(bgm, 0);
        const auto start = std::chrono::steady_clock::now();
        for (int frame = 0; frame < 30; ++frame) {
            SoundManager.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(kit::CheckSoundMem(bgm), 1);
        EXPECT_NEAR(kit::GetSoundCurrentTime(bgm), seconds * 1000, 250);
        EXPECT_TRUE(SoundManager.SeQueueHandle.empty());  // the effect ended and was released
        SoundManager.Play(0, -1, 0, 0, -1);
        SoundManager.Update();
    }
}

}  // namespace
