#include "platform/movie/movie.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <thread>

#include "archive/archive_layer.h"
#include "platform/audio/mixer_source.h"
#include "platform/files/game_folder.h"
#include "platform/image/image_codec.h"
#include "platform/movie/movie_decoder.h"
#include "platform/render/graph.h"
#include "platform/render/graph_state.h"
#include "platform/system/clock.h"
#include "support/archive_writer.h"
#include "support/fake_clock.h"
#include "support/movie_writer.h"
#include "support/scoped_game_folder.h"
#include "support/scratch_folder.h"

namespace {

using ruvo_test::MovieForm;

// The colour at (x, y) of a graph, read from the pixels it shares.
uint32_t PixelOf(int graph, int x, int y) {
    kit::render::FlushDraws();
    kit::render::GraphItem* item = kit::render::FindGraph(graph);
    if (item == nullptr) return 0;
    const kit::Rect r = kit::render::GraphRect(*item);
    const kit::Image& image = item->store->image;
    return image.pixels[static_cast<size_t>(r.y + y) * image.width + (r.x + x)];
}

// The largest level the mixer's sources add over `ms` milliseconds, pulled in blocks of 10 ms
// with the clock moving in step, as the audio device would.
float PeakOver(FakeClock& clock, int ms) {
    std::vector<float> block(2 * 441);
    float peak = 0;
    for (int done = 0; done < ms; done += 10) {
        clock.AdvanceMs(10);
        std::fill(block.begin(), block.end(), 0.0f);
        kit::RenderMixerSources(block.data(), 441);
        for (float v : block) peak = std::max(peak, std::fabs(v));
    }
    return peak;
}

// The movie workers decode on their own threads: a test waits, with a bound, for the decoding it
// needs instead of for a time. A worker on a busy machine may take long.
constexpr int kDecodeWaitMs = 20000;

// Shows what the worker has decoded after it decoded ahead (after a seek, the picture of the
// new position).
void UpdateWhenDecoded(int graph) {
    EXPECT_TRUE(kit::WaitForMovieDecodeAhead(graph, kDecodeWaitMs));
    kit::UpdateMovieGraphs();
}

// Updates the graphs as the worker decodes on until `shown` holds; false when it never does.
template <class Shown>
bool UpdateUntil(int graph, Shown shown) {
    for (int round = 0; round < 1000; ++round) {
        UpdateWhenDecoded(graph);
        if (shown()) return true;
    }
    return false;
}

class MovieTest : public ::testing::TestWithParam<MovieForm> {
protected:
    void SetUp() override {
        kit::SetGameFolder(folder_.Path());
        ruvo_test::MovieSpec spec;
        spec.form = GetParam();
        name_ = GetParam() == MovieForm::kTheoraVorbis ? "Movie/op.ogv" : "Movie/op.mpg";
        std::filesystem::create_directories(folder_ / "Movie");
        ASSERT_TRUE(ruvo_test::WriteTestMovie(folder_ / name_, spec));
        graph_ = kit::LoadGraph(name_);
        ASSERT_NE(graph_, -1);
    }
    void TearDown() override { kit::DeleteGraph(graph_); }

    ruvo_test::ScopedGameFolder restoreFolder_;
    ruvo_test::ScratchFolder folder_;
    FakeClock clock_;
    kit::ScopedClock useClock_{clock_};
    std::string name_;
    int graph_ = -1;
};

TEST_P(MovieTest, OpensWithItsSizeFramesAndFrameTime) {
    int width = 0, height = 0;
    kit::GetGraphSize(graph_, &width, &height);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);
    EXPECT_EQ(kit::GetMovieTotalFrameToGraph(graph_), 90);
    EXPECT_EQ(kit::GetOneFrameTimeMovieToGraph(graph_), 33333);
    EXPECT_EQ(kit::GetMovieStateToGraph(graph_), 0);  // loaded, not yet playing
    EXPECT_EQ(kit::TellMovieToGraph(graph_), 0);
    UpdateWhenDecoded(graph_);
    EXPECT_EQ(ruvo_test::TestMovieFrameOf(PixelOf(graph_, 10, 10)), 0);
    EXPECT_EQ(PixelOf(graph_, 10, 10) >> 24, 0xFFu);  // opaque
}

TEST_P(MovieTest, ASeekShowsItsFrameInADerivedCell) {
    const int cell = kit::DerivationGraph(32, 24, 32, 24, graph_);
    ASSERT_NE(cell, -1);
    struct Case {
        int ms, frame;
    };
    for (const Case c : {Case{1500, 45}, Case{200, 6}, Case{2980, 89}, Case{0, 0}}) {
        SCOPED_TRACE(c.ms);
        ASSERT_EQ(kit::SeekMovieToGraph(graph_, c.ms), 0);
        EXPECT_EQ(kit::TellMovieToGraph(graph_), c.ms);
        UpdateWhenDecoded(graph_);
        EXPECT_EQ(ruvo_test::TestMovieFrameOf(PixelOf(cell, 5, 5)), c.frame);
    }
    kit::DeleteGraph(cell);
}

TEST_P(MovieTest, ItsClockIsTheKitClockTimesTheSpeed) {
    ASSERT_EQ(kit::PlayMovieToGraph(graph_), 0);
    EXPECT_EQ(kit::GetMovieStateToGraph(graph_), 1);
    clock_.AdvanceMs(500);
    EXPECT_EQ(kit::TellMovieToGraph(graph_), 500);
    kit::UpdateMovieGraphs();
    ASSERT_EQ(kit::SetPlaySpeedRateMovieToGraph(graph_, 2.0), 0);
    clock_.AdvanceMs(1000);
    EXPECT_EQ(kit::TellMovieToGraph(graph_), 2500);

    // Paused 10 ms before the end it holds there.
    kit::SetPlaySpeedRateMovieToGraph(graph_, 1.0);
    kit::SeekMovieToGraph(graph_, 2989);
    kit::PauseMovieToGraph(graph_);
    clock_.AdvanceMs(100);
    EXPECT_EQ(kit::TellMovieToGraph(graph_), 2989);
    EXPECT_EQ(kit::GetMovieStateToGraph(graph_), 0);

    // Played on, it ends and stops at its length; a seek to 0 and a play start it again.
    kit::PlayMovieToGraph(graph_);
    clock_.AdvanceMs(100);
    EXPECT_EQ(kit::GetMovieStateToGraph(graph_), 0);
    EXPECT_EQ(kit::TellMovieToGraph(graph_), 2999);
    kit::SeekMovieToGraph(graph_, 0);
    kit::PlayMovieToGraph(graph_);
    clock_.AdvanceMs(1000);
    EXPECT_EQ(kit::GetMovieStateToGraph(graph_), 1);
    EXPECT_EQ(kit::TellMovieToGraph(graph_), 1000);
    // The worker may lag behind in steady play; it catches up with the position, not past it.
    const auto shown = [&] { return ruvo_test::TestMovieFrameOf(PixelOf(graph_, 1, 1)); };
    EXPECT_TRUE(UpdateUntil(graph_, [&] { return shown() >= 24; })) << shown();
    EXPECT_LE(shown(), 30);
}

TEST_P(MovieTest, SoundFollowsTheVolumeAndStopsWithTheGraph) {
    const auto peakAt = [&](int volume) {
        kit::SetMovieVolumeToGraph(volume, graph_);
        kit::SeekMovieToGraph(graph_, 500);
        kit::PlayMovieToGraph(graph_);
        UpdateWhenDecoded(graph_);
        EXPECT_TRUE(kit::WaitForMovieDecodeAhead(graph_, kDecodeWaitMs));  // and its sound ahead
        const float peak = PeakOver(clock_, 150);
        kit::PauseMovieToGraph(graph_);
        return peak;
    };
    const float full = peakAt(10000);
    EXPECT_NEAR(full, 0.5f, 0.06f);  // the tone's own level
    const float lowered = peakAt(8750);  // 12.5 dB below full
    EXPECT_NEAR(lowered / full, std::pow(10.0, -12.5 / 20), 0.02);
    EXPECT_EQ(peakAt(0), 0.0f);

    kit::SetMovieVolumeToGraph(10000, graph_);
    kit::PlayMovieToGraph(graph_);
    ASSERT_EQ(kit::DeleteGraph(graph_), 0);
    EXPECT_EQ(PeakOver(clock_, 50), 0.0f);
    EXPECT_EQ(kit::PlayMovieToGraph(graph_), -1);
    graph_ = -1;
}

INSTANTIATE_TEST_SUITE_P(Forms, MovieTest, ::testing::Values(MovieForm::kTheoraVorbis, MovieForm::kMpeg1Mp2),
                         [](const auto& info) {
                             return info.param == MovieForm::kTheoraVorbis ? std::string("TheoraVorbis")
                                                                           : std::string("Mpeg1Mp2");
                         });

// A movie inside an encrypted archive plays through the kit's file functions as a plain one
// does: the worker reads it on its own thread.
TEST(MovieCalls, PlayFromInsideAnArchive) {
    ruvo_test::ScopedGameFolder restoreFolder;
    ruvo_test::ScratchFolder folder;
    kit::SetGameFolder(folder.Path());
    ruvo_test::MovieSpec spec;
    ASSERT_TRUE(ruvo_test::WriteTestMovie(folder / "op.ogv", spec));
    const std::string movie = folder.Read("op.ogv");
    std::filesystem::remove(folder / "op.ogv");
    ruvo_test::ArchiveWriteOptions options;
    options.keyString = "a movie key";
    options.encrypted = true;
    ruvo_test::ArchiveWriter writer(options);
    ASSERT_TRUE(writer.AddFile("Movie/op.ogv", movie));
    ASSERT_TRUE(ruvo_test::WriteBytesToFile(folder / "Data.ruvo", writer.Build()));
    SetUseDXArchiveFlag(true);
    SetDXArchiveExtension("ruvo");
    SetDXArchiveKeyString("a movie key");
    SetDXArchivePriority(0);

    FakeClock clock;
    kit::ScopedClock useClock(clock);
    const int graph = kit::LoadGraph("Data/Movie/op.ogv");
    ASSERT_NE(graph, -1);
    EXPECT_EQ(kit::GetMovieTotalFrameToGraph(graph), 90);
    kit::SeekMovieToGraph(graph, 1500);
    kit::PlayMovieToGraph(graph);
    UpdateWhenDecoded(graph);
    EXPECT_EQ(ruvo_test::TestMovieFrameOf(PixelOf(graph, 3, 3)), 45);
    EXPECT_TRUE(kit::WaitForMovieDecodeAhead(graph, kDecodeWaitMs));
    EXPECT_NEAR(PeakOver(clock, 150), 0.5f, 0.06f);
    kit::DeleteGraph(graph);
    CloseArchiveLayer();
}

// The CRC of an Ogg page (polynomial 0x04C11DB7, no reflection), over the page with its CRC
// field zeroed.
uint32_t OggCrc(const std::string& page) {
    uint32_t crc = 0;
    for (unsigned char byte : page) {
        crc ^= static_cast<uint32_t>(byte) << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// A Theora movie whose header announces a picture beyond the image limits (one side above
// 16384, or more pixels in all than an image may hold) is refused before any picture memory
// is taken.
TEST(MovieCalls, RefusesPicturesBeyondTheImageLimits) {
    ruvo_test::ScopedGameFolder restoreFolder;
    ruvo_test::ScratchFolder folder;
    kit::SetGameFolder(folder.Path());
    ruvo_test::MovieSpec spec;
    spec.sound = false;
    spec.frames = 4;
    ASSERT_TRUE(ruvo_test::WriteTestMovie(folder / "small.ogv", spec));
    const std::string movie = folder.Read("small.ogv");
    // The first page holds the identification header alone: 27 bytes, one lacing value, then
    // 0x80 "theora", the version (3 bytes), the size in macroblocks (2 x 16 bits) and the
    // picture's size (2 x 24 bits).
    ASSERT_EQ(movie.compare(28, 7, "\x80theora"), 0);
    const size_t pageLength = 27 + 1 + static_cast<unsigned char>(movie[27]);
    struct Case {
        int width, height;
    };
    for (const Case c : {Case{17000, 1000}, Case{10000, 8000}, Case{64, 48}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        std::string patched = movie;
        const auto put = [&](size_t at, uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i) patched[at + i] = static_cast<char>(value >> (8 * (bytes - 1 - i)));
        };
        put(28 + 10, static_cast<uint32_t>((c.width + 15) / 16), 2);
        put(28 + 12, static_cast<uint32_t>((c.height + 15) / 16), 2);
        put(28 + 14, static_cast<uint32_t>(c.width), 3);
        put(28 + 17, static_cast<uint32_t>(c.height), 3);
        put(22, 0, 4);
        std::string page = patched.substr(0, pageLength);
        const uint32_t crc = OggCrc(page);
        for (int i = 0; i < 4; ++i) patched[22 + i] = static_cast<char>(crc >> (8 * i));  // little-endian
        folder.Put("big.ogv", patched);
        const int graph = kit::LoadGraph("big.ogv");
        if (c.width == 64) {
            EXPECT_NE(graph, -1);  // the patch itself keeps the movie readable
            kit::DeleteGraph(graph);
        } else {
            EXPECT_EQ(graph, -1);
        }
    }
}

// Graphs that are no movies answer -1 to every movie call; damaged movies fail to load like
// unreadable images.
TEST(MovieCalls, RefuseWhatIsNoMovie) {
    ruvo_test::ScopedGameFolder restoreFolder;
    ruvo_test::ScratchFolder folder;
    kit::SetGameFolder(folder.Path());
    kit::Image image;
    image.width = 4;
    image.height = 4;
    image.pixels.assign(16, 0xFF102030u);
    std::vector<std::byte> png;
    ASSERT_TRUE(kit::EncodePng(image.View(), png));
    folder.Put("a.png", std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    const int picture = kit::LoadGraph("a.png");
    ASSERT_NE(picture, -1);
    for (const int handle : {picture, 0, -1, 999999}) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(kit::PlayMovieToGraph(handle), -1);
        EXPECT_EQ(kit::PauseMovieToGraph(handle), -1);
        EXPECT_EQ(kit::SeekMovieToGraph(handle, 0), -1);
        EXPECT_EQ(kit::TellMovieToGraph(handle), -1);
        EXPECT_EQ(kit::GetMovieStateToGraph(handle), -1);
        EXPECT_EQ(kit::SetPlaySpeedRateMovieToGraph(handle, 1.0), -1);
        EXPECT_EQ(kit::SetMovieVolumeToGraph(10000, handle), -1);
        EXPECT_EQ(kit::GetMovieTotalFrameToGraph(handle), -1);
        EXPECT_EQ(kit::GetOneFrameTimeMovieToGraph(handle), -1);
    }
    kit::DeleteGraph(picture);

    ruvo_test::MovieSpec spec;
    spec.frames = 30;
    ASSERT_TRUE(ruvo_test::WriteTestMovie(folder / "good.ogv", spec));
    const std::string good = folder.Read("good.ogv");
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"text", "this is no movie at all"},
        {"the first 200 bytes", good.substr(0, 200)},
        {"an Ogg page header alone", "OggS"},
        // A picture format our image decoders do not read stays unreadable (FFmpeg would take
        // it as a movie of one frame).
        {"a GIF picture", std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"
                                      "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
                                      35)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.Put("bad.ogv", c.bytes);
        EXPECT_EQ(kit::LoadGraph("bad.ogv"), -1);
    }
}

}  // namespace

namespace {

struct Decoded {
    bool opened = false;
    int pictures = 0;
    int64_t soundFrames = 0;
    float lastSecondPeak = 0;  // of the sound's last second
    std::string problem;
};

Decoded DecodeAll(const std::string& bytes) {
    Decoded out;
    auto decoder = kit::MovieDecoder::Open(kit::MemoryMovieInput(bytes.data(), bytes.size()));
    if (decoder == nullptr) return out;
    out.opened = true;
    kit::MovieFrame frame;
    std::vector<float> sound;
    int64_t start = 0;
    while (decoder->Next(&frame, &sound, &start) == kit::MovieDecoder::Step::kFrame) ++out.pictures;
    out.soundFrames = static_cast<int64_t>(sound.size() / 2);
    for (size_t i = sound.size() > 2 * kit::kMixerRate ? sound.size() - 2 * kit::kMixerRate : 0; i < sound.size(); ++i) {
        out.lastSecondPeak = std::max(out.lastSecondPeak, std::fabs(sound[i]));
    }
    out.problem = decoder->TakeProblem();
    return out;
}

}  // namespace

// Sound whose form changes in mid-stream (stereo for the first second, then mono) gets a
// resampler made for each form, so the mono part plays on, on both sides; a resampler kept from
// the stereo part would read a second channel that the mono frames do not have.
TEST(MovieDecoding, SoundThatChangesItsChannelsMidStreamPlaysOn) {
    ruvo_test::ScratchFolder folder;
    ruvo_test::MovieSpec spec;
    spec.form = MovieForm::kMpeg1Mp2;
    spec.frames = 60;
    spec.monoSoundFromFrame = 30;
    ASSERT_TRUE(ruvo_test::WriteTestMovie(folder / "changing.mpg", spec));
    const Decoded d = DecodeAll(folder.Read("changing.mpg"));
    ASSERT_TRUE(d.opened);
    EXPECT_EQ(d.pictures, 60);
    EXPECT_GE(d.soundFrames, kit::kMixerRate * 19 / 10);  // both seconds of sound
    EXPECT_GT(d.lastSecondPeak, 0.3f);                    // the mono tone, on both sides
    EXPECT_EQ(d.problem, "");
}

// A damaged movie that once crashed the resampler (found by fuzzing the decoder) plays its
// pictures.
TEST(MovieDecoding, ADamagedMovieFoundByFuzzingDecodesWithoutCrashing) {
    const std::string path = std::string(RUVO_SOURCE_DIR) + "/fuzz/corpus/movie_fuzz/swresample-crash.mpg";
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << path;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Decoded d = DecodeAll(bytes);
    ASSERT_TRUE(d.opened);
    EXPECT_GE(d.pictures, 1);
}
