// The row-band threads: every band of a draw runs once, and a scene drawn on several threads
// has exactly the pixels of the same scene drawn on one.
#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/render/draw.h"
#include "platform/render/graph.h"
#include "platform/render/render_threads.h"
#include "render_test_util.h"

namespace {

// Each test here may change the thread count, so TearDown passes 0 to put back the default before
// the base reset, and the next test does not inherit a count.
class RenderThreadsTest : public ruvo_test::RenderTest {
protected:
    void TearDown() override {
        kit::render::SetRenderThreads(0);
        RenderTest::TearDown();
    }

    // Pictures turned, stretched and placed in every blend mode and both samplings, with
    // brightness and a draw area, on a screen large enough for the draws to be shared.
    std::vector<uint32_t> DrawScene(int threads, bool screenAlpha) {
        // Setting the count and then resetting the kit gives every scene the same empty start, so
        // scenes drawn at different counts can be compared pixel for pixel.
        kit::render::SetRenderThreads(threads);
        ResetKit();
        std::vector<uint32_t> pixels(200 * 200);
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 200; ++x) {
                // d is the distance from the centre in units of 100 pixels. Alpha is 255 inside
                // 0.7 and falls linearly to 0 at 1.0, for example d = 0.85 gives 0.5 × 255,
                // truncated to 127. Beyond 1.0 it is 0, so the edges exercise partial alpha.
                const double d = std::hypot(x - 100.0, y - 100.0) / 100.0;
                const uint32_t alpha =
                    d < 0.7 ? 255u : (d < 1.0 ? static_cast<uint32_t>((1 - d) / 0.3 * 255) : 0u);
                // Taking the value modulo 0xFFFFFF keeps it below 2^24, so it never reaches the
                // alpha byte. For example x = 1, y = 0 gives 1237, which is 0x0004D5.
                pixels[static_cast<size_t>(y) * 200 + x] =
                    (alpha << 24) | static_cast<uint32_t>(x * 1237 + y * 71) % 0xFFFFFF;
            }
        }
        const int picture = Graph(200, 200, pixels);
        const int screen = Screen(480, 400, 0xFF304050, screenAlpha);
        const int modes[] = {kit::kBlendModeNoBlend, kit::kBlendModeAlpha,  kit::kBlendModeAdd,
                             kit::kBlendModeSub,     kit::kBlendModeMul,    kit::kBlendModeInvSrc,
                             kit::kBlendModeMulA};
        // i runs from 0 to 13, one value for each mode and sampling pair.
        int i = 0;
        for (const int mode : modes) {
            for (const int drawMode : {kit::kDrawModeNearest, kit::kDrawModeBilinear}) {
                kit::SetDrawMode(drawMode);
                // Opacity alternates between 255 and 170, and green brightness drops to 120 on
                // every third draw. The draw area set at i == 5 is not reset within the scene, so
                // later draws are clipped too.
                kit::SetDrawBlendMode(mode, i % 2 == 0 ? 255 : 170);
                kit::SetDrawBright(255, i % 3 == 0 ? 120 : 255, 255);
                if (i == 5) kit::SetDrawArea(30, 40, 420, 350);
                // Each step moves the draws by (23, 19) pixels, so they cross the screen's bands
                // at different places. For example, i = 13 puts the turned draw at (359, 327).
                const auto x = static_cast<float>(60 + i * 23);
                const auto y = static_cast<float>(80 + i * 19);
                kit::DrawRotaGraph3F(x, y, 100, 100, 1.3 + 0.05 * i, 1.1, 0.2 + 0.37 * i, picture,
                                     1);
                kit::DrawExtendGraph(i * 11, 300 - i * 13, i * 11 + 310, 300 - i * 13 + 170,
                                     picture, 1);
                kit::DrawGraph(250 - i * 9, i * 12, picture, i % 4 == 0 ? 0 : 1);
                ++i;
            }
        }
        return Pixels(screen);
    }
};

TEST_F(RenderThreadsTest, EveryBandRunsOnce) {
    kit::render::SetRenderThreads(4);
    // The counts include fewer bands than threads, as many, and far more. The counters are atomic
    // because bands may run on several threads at once.
    for (const int count : {1, 2, 3, 4, 7, 64, 301}) {
        std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
        kit::render::ForEachBand(count,
                                 [&](int band) { runs[static_cast<size_t>(band)].fetch_add(1); });
        for (int band = 0; band < count; ++band) {
            ASSERT_EQ(runs[static_cast<size_t>(band)].load(), 1) << count << " " << band;
        }
    }
}

TEST_F(RenderThreadsTest, SharedDrawsGiveThePixelsOfOneThread) {
    for (const bool screenAlpha : {false, true}) {
        SCOPED_TRACE(screenAlpha ? "screen with alpha" : "opaque screen");
        const std::vector<uint32_t> one = DrawScene(1, screenAlpha);
        for (const int threads : {2, 3, 4}) {
            SCOPED_TRACE(threads);
            const std::vector<uint32_t> shared = DrawScene(threads, screenAlpha);
            ASSERT_EQ(shared.size(), one.size());
            // Any single differing pixel fails the test; no tolerance is allowed.
            size_t differing = 0;
            for (size_t p = 0; p < one.size(); ++p) differing += shared[p] != one[p] ? 1 : 0;
            EXPECT_EQ(differing, 0u);
        }
    }
}

// The count is clamped to 1..4, so 9 gives 4, -3 gives 1, and 0 returns to the value chosen by
// default.
TEST_F(RenderThreadsTest, TheCountIsClampedAndZeroRestoresTheDefault) {
    const int byDefault = kit::render::RenderThreads();
    EXPECT_GE(byDefault, 1);
    EXPECT_LE(byDefault, 4);
    kit::render::SetRenderThreads(9);
    EXPECT_EQ(kit::render::RenderThreads(), 4);
    kit::render::SetRenderThreads(-3);
    EXPECT_EQ(kit::render::RenderThreads(), 1);
    kit::render::SetRenderThreads(0);
    EXPECT_EQ(kit::render::RenderThreads(), byDefault);
}

// Under an affinity mask of one or two processors (taskset -c 0,1) the pool runs no worker
// besides the calling thread, whatever the machine's cores; the mask is set for this thread,
// the one that works out the count.
TEST_F(RenderThreadsTest, TheDefaultFollowsTheAffinityMask) {
    // The test expects the count worked out from the processors, so a count given by the
    // environment variable would defeat it.
    if (std::getenv("RUVO_RENDER_THREADS") != nullptr) GTEST_SKIP() << "the count is set outside";
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<int> allowed;
    // Collects at most the first two processors of the current mask.
    for (int cpu = 0; cpu < CPU_SETSIZE && allowed.size() < 2; ++cpu) {
        if (CPU_ISSET(cpu, &all)) allowed.push_back(cpu);
    }
    for (const size_t count : {size_t{1}, size_t{2}}) {
        if (allowed.size() < count) continue;
        SCOPED_TRACE(count);
        cpu_set_t few;
        CPU_ZERO(&few);
        for (size_t i = 0; i < count; ++i) CPU_SET(allowed[i], &few);
        ASSERT_EQ(sched_setaffinity(0, sizeof few, &few), 0);
        EXPECT_EQ(kit::render::UsableProcessors(), static_cast<int>(count));
        kit::render::SetRenderThreads(0);
        const int chosen = kit::render::RenderThreads();
        // The full mask is restored before `chosen` is checked, so a failed check leaves the
        // thread unpinned.
        ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
        EXPECT_EQ(chosen, 1);
    }
    kit::render::SetRenderThreads(0);
    // The default is one less than the usable processors, clamped to 1..4. So 8 processors give 4,
    // 3 give 2 and 2 give 1.
    EXPECT_EQ(kit::render::RenderThreads(),
              std::clamp(kit::render::UsableProcessors() - 1, 1, 4));
}

// The text holds a quota and a period, and the result is quota divided by period rounded up:
// 150000 over 100000 gives 2. "max", a negative quota, a zero period, empty text and junk all give
// 0.
TEST(RenderThreadsQuotaTest, AQuotaIsRoundedUpToWholeProcessors) {
    const struct {
        const char* text;
        int processors;
    } cases[] = {
        {"200000 100000", 2}, {"150000 100000", 2}, {"50000 100000", 1}, {"max 100000", 0},
        {"-1 100000", 0},     {"", 0},              {"100000 0", 0},     {"junk", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(kit::render::QuotaProcessors(c.text), c.processors) << c.text;
}

}  // namespace
