/*
 * Ties each movie graph to a Movie that runs its decoder on a worker thread, queues a few decoded
 * pictures and a ring of stereo sound, and keeps a clock built from a base position, a base clock
 * reading and a speed. The main thread calls Play, Pause, Seek, SetSpeed and Update; Update moves
 * the picture due now into the graph's pixel store. The mixer's thread pulls sound through Render.
 * All three threads share state under one mutex and one condition variable, and a generation count
 * raised by each seek lets the worker drop results decoded for an old position. Movies live in a
 * map keyed by graph handle, which the exported calls look up.
 */
#include "platform/audio/volume_curves.h"
#include "platform/movie/movie.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/audio/mixer_source.h"
#include "platform/movie/movie_decoder.h"
#include "platform/render/graph_state.h"
#include "platform/system/clock.h"

namespace kit {
namespace {

// Pictures the worker decodes ahead of the one shown.
constexpr size_t kFramesAhead = 6;
// Sound kept decoded ahead, in frames of the mixer's rate.
constexpr int64_t kAudioRingFrames = int64_t{kMixerRate} * 2;
// Beyond this the sound jumps to the picture's time.
constexpr int64_t kDriftMicros = 40000;
// After a seek (or at the first picture) the update waits this long at most for the picture
// of the new time; in steady play it takes what the worker has ready.
constexpr auto kFirstFrameWait = std::chrono::milliseconds(250);
// SetPlaySpeedRateMovieToGraph clamps to this, so a rate of 100 plays at 64.
constexpr double kMaxSpeed = 64.0;

// Render runs on the mixer's thread while the other methods run on the main thread; lock_ orders
// both against the worker.
class Movie final : public MixerSource {
public:
    Movie(std::unique_ptr<MovieDecoder> decoder, std::shared_ptr<render::PixelStore> store)
        : info_(decoder->Info()), decoder_(std::move(decoder)), store_(std::move(store)) {
        // Two floats per stereo frame, so the ring holds kAudioRingFrames frames.
        ring_.resize(static_cast<size_t>(kAudioRingFrames) * 2);
        // Started last, after every member is set; seekMicros_ starts at 0, so the worker's first
        // act is a seek to the start.
        worker_ = std::thread([this] { Work(); });
    }
    ~Movie() override {
        {
            std::lock_guard<std::mutex> hold(lock_);
            // Set under the lock so the worker's wait predicate sees it; if the worker is inside a
            // decoder call, the join below waits for that call to return.
            quit_ = true;
        }
        wake_.notify_all();
        // Joined before the members go, since the worker uses decoder_, lock_ and the queues.
        worker_.join();
    }

    const MovieInfo& Info() const { return info_; }

    void Play() {
        std::lock_guard<std::mutex> hold(lock_);
        const int64_t now = GetNowHiPerformanceCount();
        if (playing_) return;
        // Taken while playing_ is still false, so the held position becomes the base the clock
        // runs on from.
        baseMicros_ = PositionLocked(now);
        baseClock_ = now;
        playing_ = true;
        // The next Render snaps the sound's read position to the picture's time.
        readValid_ = false;
    }
    void Pause() {
        std::lock_guard<std::mutex> hold(lock_);
        // Folds the time run so far into baseMicros_ before playing_ drops, so the position
        // freezes where it is.
        Rebase(GetNowHiPerformanceCount());
        playing_ = false;
    }
    void Seek(int64_t micros) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            const int64_t now = GetNowHiPerformanceCount();
            // Clamped to 0..EndMicros(); for a stream with unknown length and no end found yet,
            // that bound is very large.
            baseMicros_ = std::clamp<int64_t>(micros, 0, EndMicros());
            baseClock_ = now;
            // Any Next result the worker has in flight for the old position is dropped when it
            // sees the changed generation.
            ++generation_;
            seekMicros_ = baseMicros_;
            // The decoder may land on an earlier keyframe; pictures and sound before this time are
            // thrown away as they arrive.
            discardBefore_ = baseMicros_;
            frames_.clear();
            ringCount_ = 0;
            decodeEnded_ = false;
            readValid_ = false;
        }
        wake_.notify_all();
    }
    void SetSpeed(double rate) {
        std::lock_guard<std::mutex> hold(lock_);
        // Time already run is counted at the old speed: at base 1 s, after 2 s at speed 1 the base
        // becomes 3 s, then speed 2 applies.
        Rebase(GetNowHiPerformanceCount());
        speed_ = rate;
        readValid_ = false;
    }
    void SetVolume(int volume) {
        std::lock_guard<std::mutex> hold(lock_);
        gain_ = MovieVolumeAmplitude(volume);
    }
    bool WaitDecodedAhead(std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> hold(lock_);
        return wake_.wait_for(hold, limit, [&] {
            // seekMicros_ < 0 means the worker has taken the pending seek; true also on quit,
            // false on timeout.
            return quit_ || (seekMicros_ < 0 && (decodeEnded_ || frames_.size() >= kFramesAhead));
        });
    }
    std::string TakeProblem() {
        std::lock_guard<std::mutex> hold(lock_);
        return std::exchange(problem_, std::string());
    }
    int64_t TellMicros() {
        std::lock_guard<std::mutex> hold(lock_);
        return CheckEnd(GetNowHiPerformanceCount());
    }
    bool Playing() {
        std::lock_guard<std::mutex> hold(lock_);
        CheckEnd(GetNowHiPerformanceCount());
        return playing_;
    }

    // Puts the picture due now into the graph's pixels.
    void Update() {
        std::unique_lock<std::mutex> hold(lock_);
        const int64_t pos = CheckEnd(GetNowHiPerformanceCount());
        // True after a seek not yet shown, and at the first picture, since shownGeneration_ starts
        // at 0 and generation_ at 1.
        const bool fresh = shownGeneration_ != generation_;
        // The latest picture at or before the position (after a seek: the first one there is).
        // After a seek (or at the first picture) it waits, within a bound, until the worker
        // has decoded up to the position; in steady play it takes what is ready.
        const auto deadline = std::chrono::steady_clock::now() + kFirstFrameWait;
        bool took = false;
        MovieFrame due;
        for (;;) {
            // Pops every frame at or before pos, keeping the last; after a seek it also takes the
            // front even if later. Example: pos 1.00 s, queue 0.96, 1.00, 1.04 takes 1.00 and
            // leaves 1.04.
            while (!frames_.empty() && (frames_.front().ptsMicros <= pos || (fresh && !took))) {
                due = std::move(frames_.front());
                frames_.pop_front();
                took = true;
            }
            // In steady play one pass is enough; after a seek it waits again only while the queue
            // ran empty, since a later frame still at or before pos may come.
            if (!fresh || decodeEnded_ || quit_ || !frames_.empty()) break;
            wake_.notify_all();  // room for the worker
            // wait_until returns false at the deadline, leaving whatever was taken.
            if (!wake_.wait_until(hold, deadline, [&] { return quit_ || decodeEnded_ || !frames_.empty(); })) break;
        }
        // Nothing taken keeps the old picture; shownGeneration_ is not updated, so the next Update
        // waits again.
        if (!took) return;
        shownGeneration_ = generation_;
        // Unlocked before the pixel copy so the worker and mixer are not held up by FlushDraws.
        hold.unlock();
        wake_.notify_all();  // room for the worker
        render::PixelStore& store = *store_;
        // A picture whose size differs from the store's is dropped.
        if (store.image.pixels.size() == due.pixels.size()) {
            render::FlushDraws();  // the draws waiting may read the old picture
            store.image.pixels = std::move(due.pixels);
            store.Touch();
        }
    }

    // The mixer's thread.
    void Render(float* out, int frames) override {
        std::lock_guard<std::mutex> hold(lock_);
        // Paused or with no sound queued, out is left as it is; this source only adds into it.
        if (!playing_ || ringCount_ == 0) return;
        // The position in mixer frames: 1.5 s becomes 1.5 * kMixerRate.
        const double want = static_cast<double>(PositionLocked(GetNowHiPerformanceCount())) * kMixerRate / 1e6;
        // The drift limit in mixer frames; beyond it, or after Play, Seek or SetSpeed, the read
        // position jumps.
        if (!readValid_ || std::fabs(readSample_ - want) > kDriftMicros * kMixerRate / 1e6) {
            readSample_ = want;
            readValid_ = true;
        }
        const float gain = gain_;
        for (int i = 0; i < frames; ++i) {
            const int64_t whole = static_cast<int64_t>(std::floor(readSample_));
            const int64_t at = whole - ringFirst_;
            // Interpolating needs frames at and at + 1 in the ring; otherwise this output frame
            // stays silent, but reading still moves on.
            if (at >= 0 && at + 1 < ringCount_ && gain > 0.0f) {
                // The fraction between the two frames: at 100.25, 25% of the way from frame 100 to
                // 101.
                const float t = static_cast<float>(readSample_ - static_cast<double>(whole));
                const float* a = &ring_[RingIndex(at)];
                const float* b = &ring_[RingIndex(at + 1)];
                out[2 * i] += (a[0] + (b[0] - a[0]) * t) * gain;
                out[2 * i + 1] += (a[1] + (b[1] - a[1]) * t) * gain;
            }
            // At speed 2, two source frames pass per output frame.
            readSample_ += speed_;
        }
        // What lies behind the read position is no longer needed.
        const int64_t drop = std::clamp<int64_t>(static_cast<int64_t>(readSample_) - 1 - ringFirst_, 0, ringCount_);
        ringHead_ = static_cast<size_t>((static_cast<int64_t>(ringHead_) + drop) % kAudioRingFrames);
        ringFirst_ += drop;
        ringCount_ -= drop;
    }

private:
    size_t RingIndex(int64_t offset) const {
        // Wraps the offset from the head and scales by two floats per frame.
        return static_cast<size_t>((static_cast<int64_t>(ringHead_) + offset) % kAudioRingFrames) * 2;
    }
    // The movie's length; for a stream that told none, the end of its last picture once the
    // decoder got there (until then, no end).
    int64_t EndMicros() const {
        if (info_.durationMicros > 0) return info_.durationMicros;
        return lastPictureEnd_ >= 0 ? lastPictureEnd_ : std::numeric_limits<int64_t>::max() / 4;
    }
    int64_t PositionLocked(int64_t now) const {
        if (!playing_) return baseMicros_;
        // The clock's difference since baseClock_ is used directly as microseconds, scaled by
        // speed_.
        const double run = static_cast<double>(now - baseClock_) * speed_;
        return std::clamp<int64_t>(baseMicros_ + static_cast<int64_t>(run), 0, EndMicros());
    }
    void Rebase(int64_t now) {
        baseMicros_ = PositionLocked(now);
        baseClock_ = now;
    }
    // The position; a movie that reached its end stops there.
    int64_t CheckEnd(int64_t now) {
        const int64_t pos = PositionLocked(now);
        const int64_t end = EndMicros();
        if (playing_ && pos >= end) {
            playing_ = false;
            baseMicros_ = end;
        }
        return pos;
    }

    void PushAudio(int64_t startMicros, const std::vector<float>& samples) {
        // Microseconds to mixer frames; keepFrom uses the same scale, so both compare as frame
        // indices.
        int64_t first = startMicros * kMixerRate / 1000000;
        size_t skip = 0;
        const int64_t keepFrom = discardBefore_ * kMixerRate / 1000000;
        if (first < keepFrom) {
            // Capped at the block's frame count: a block wholly before discardBefore_ adds
            // nothing.
            skip = static_cast<size_t>(std::min<int64_t>(keepFrom - first, static_cast<int64_t>(samples.size() / 2)));
            first += static_cast<int64_t>(skip);
        }
        // Only an empty ring takes the block's own time; later blocks are appended as if they
        // follow directly.
        if (ringCount_ == 0) ringFirst_ = first;  // else the sound follows on without a gap
        for (size_t i = skip; i < samples.size() / 2; ++i) {
            if (ringCount_ == kAudioRingFrames) {  // nobody pulls: the oldest goes
                ringHead_ = (ringHead_ + 1) % static_cast<size_t>(kAudioRingFrames);
                ++ringFirst_;
                --ringCount_;
            }
            const size_t at = RingIndex(ringCount_);
            ring_[at] = samples[2 * i];
            ring_[at + 1] = samples[2 * i + 1];
            ++ringCount_;
        }
    }

    void Work() {
        // The lock is held except around decoder calls, so Update and Render never wait on
        // decoding.
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            wake_.wait(hold, [&] {
                // Wakes for quit, a pending seek, or room in the queue while decoding has not
                // ended.
                return quit_ || seekMicros_ >= 0 || (!decodeEnded_ && frames_.size() < kFramesAhead);
            });
            if (quit_) return;
            if (seekMicros_ >= 0) {
                const int64_t target = seekMicros_;
                // -1 tells WaitDecodedAhead that the seek has been taken.
                seekMicros_ = -1;
                hold.unlock();
                decoder_->Seek(target);
                hold.lock();
                continue;
            }
            // Compared after decoding; a seek meanwhile makes this result stale.
            const uint64_t generation = generation_;
            hold.unlock();
            MovieFrame frame;
            std::vector<float> audio;
            int64_t audioStart = 0;
            const MovieDecoder::Step step = decoder_->Next(&frame, &audio, &audioStart);
            std::string problem = decoder_->TakeProblem();
            hold.lock();
            // Only the first problem reported by the decoder is kept; later ones are dropped.
            if (!problem.empty() && !problemTold_) {
                problem_ = std::move(problem);
                problemTold_ = true;
            }
            if (generation != generation_) continue;  // a seek came meanwhile
            if (!audio.empty()) PushAudio(audioStart, audio);
            if (step == MovieDecoder::Step::kFrame) {
                lastDecodedPts_ = frame.ptsMicros;
                // Kept if its display span reaches past discardBefore_: with frames of 40000 µs
                // and discarding before 1.0 s, 0.97 s is kept and 0.96 s is not.
                if (frame.ptsMicros + info_.frameMicros > discardBefore_) frames_.push_back(std::move(frame));
            } else {
                // An end and an error both end decoding until the next seek clears this.
                decodeEnded_ = true;
                // Gives EndMicros an end when the length is unknown; a longer end found earlier is
                // kept.
                if (lastDecodedPts_ >= 0) lastPictureEnd_ = std::max(lastPictureEnd_, lastDecodedPts_ + info_.frameMicros);
            }
            wake_.notify_all();
        }
    }

    const MovieInfo info_;
    std::unique_ptr<MovieDecoder> decoder_;  // the worker's
    std::shared_ptr<render::PixelStore> store_;

    std::mutex lock_;  // everything below
    std::condition_variable wake_;
    std::deque<MovieFrame> frames_;
    // Read by the worker and Update to tell which seek a result belongs to.
    uint64_t generation_ = 1;  // counts seeks
    uint64_t shownGeneration_ = 0;
    int64_t seekMicros_ = 0;   // pending seek (-1 none); the first decode starts at 0
    // Time before which arriving pictures and sound are thrown away; set by Seek.
    int64_t discardBefore_ = 0;
    bool decodeEnded_ = false;
    int64_t lastDecodedPts_ = -1;
    int64_t lastPictureEnd_ = -1;  // found at the decoder's end (used when the length is unknown)
    bool quit_ = false;
    std::string problem_;       // not yet taken by TakeMovieProblemToGraph
    bool problemTold_ = false;  // a movie tells its first problem only
    bool playing_ = false;
    double speed_ = 1.0;
    // Position at baseClock_; PositionLocked runs on from it while playing.
    int64_t baseMicros_ = 0;
    int64_t baseClock_ = 0;
    float gain_ = 1.0f;
    std::vector<float> ring_;
    size_t ringHead_ = 0;
    // Absolute mixer-frame index of the ring's oldest frame; ringHead_ is its slot.
    int64_t ringFirst_ = 0;
    int64_t ringCount_ = 0;
    // Fractional read position in absolute mixer frames.
    double readSample_ = 0;
    bool readValid_ = false;
    std::thread worker_;
};

// Never destroyed: workers and the mixer may still run while static objects go away at exit.
std::map<int, std::unique_ptr<Movie>>& Movies() {
    static auto* movies = new std::map<int, std::unique_ptr<Movie>>;
    return *movies;
}

Movie* FindMovie(int graph) {
    auto it = Movies().find(graph);
    return it == Movies().end() ? nullptr : it->second.get();
}

}  // namespace

namespace movie {

int LoadMovieGraph(std::string_view path) {
    std::unique_ptr<MovieDecoder> decoder = MovieDecoder::Open(OpenMovieFileInput(path));
    if (decoder == nullptr) return -1;
    const MovieInfo& info = decoder->Info();
    render::GraphItem item;
    item.store = std::make_shared<render::PixelStore>();
    item.store->image.width = info.width;
    item.store->image.height = info.height;
    // Opaque black until the first picture is put in.
    item.store->image.pixels.assign(static_cast<size_t>(info.width) * info.height, 0xFF000000u);
    auto store = item.store;
    const int handle = render::AddGraph(std::move(item));
    // On failure the decoder is freed here and no Movie is made.
    if (handle == -1) return -1;
    auto movie = std::make_unique<Movie>(std::move(decoder), std::move(store));
    Movie* raw = movie.get();
    Movies()[handle] = std::move(movie);
    // Only movies with a sound stream become mixer sources; Render is never called for the others.
    if (raw->Info().hasAudio) AddMixerSource(raw);
    return handle;
}

void ForgetMovieGraph(int graph) {
    auto it = Movies().find(graph);
    if (it == Movies().end()) return;
    RemoveMixerSource(it->second.get());  // after this the mixer no longer calls it
    // Erasing runs the destructor, which joins the worker.
    Movies().erase(it);
}

}  // namespace movie

int PlayMovieToGraph(int graph, int /*playType*/, int /*sysPlay*/) {
    Movie* m = FindMovie(graph);
    if (m == nullptr) return -1;
    m->Play();
    return 0;
}

int PauseMovieToGraph(int graph, int /*sysPause*/) {
    Movie* m = FindMovie(graph);
    if (m == nullptr) return -1;
    m->Pause();
    return 0;
}

int SeekMovieToGraph(int graph, int timeMs) {
    Movie* m = FindMovie(graph);
    if (m == nullptr) return -1;
    // Computed in 64 bits, so large millisecond values do not overflow int.
    m->Seek(int64_t{timeMs} * 1000);
    return 0;
}

int TellMovieToGraph(int graph) {
    Movie* m = FindMovie(graph);
    // Microseconds truncated to whole milliseconds.
    return m == nullptr ? -1 : static_cast<int>(m->TellMicros() / 1000);
}

int GetMovieStateToGraph(int graph) {
    Movie* m = FindMovie(graph);
    if (m == nullptr) return -1;
    return m->Playing() ? 1 : 0;
}

int SetPlaySpeedRateMovieToGraph(int graph, double rate) {
    Movie* m = FindMovie(graph);
    // NaN, infinity, zero and negative rates are refused.
    if (m == nullptr || !std::isfinite(rate) || rate <= 0.0) return -1;
    m->SetSpeed(std::min(rate, kMaxSpeed));
    return 0;
}

int SetMovieVolumeToGraph(int volume, int graph) {
    Movie* m = FindMovie(graph);
    if (m == nullptr) return -1;
    m->SetVolume(volume);
    return 0;
}

bool WaitForMovieDecodeAhead(int graph, int timeoutMs) {
    Movie* m = FindMovie(graph);
    // A negative timeout is taken as zero: one check, no wait.
    return m != nullptr && m->WaitDecodedAhead(std::chrono::milliseconds(std::max(timeoutMs, 0)));
}

std::string TakeMovieProblemToGraph(int graph) {
    Movie* m = FindMovie(graph);
    return m == nullptr ? std::string() : m->TakeProblem();
}

int GetMovieTotalFrameToGraph(int graph) {
    Movie* m = FindMovie(graph);
    // Capped so very long streams do not overflow int.
    return m == nullptr ? -1 : static_cast<int>(std::min<int64_t>(m->Info().totalFrames, INT32_MAX));
}

int GetOneFrameTimeMovieToGraph(int graph) {
    Movie* m = FindMovie(graph);
    return m == nullptr ? -1 : static_cast<int>(std::min<int64_t>(m->Info().frameMicros, INT32_MAX));
}

void UpdateMovieGraphs() {
    // Paused movies are updated too, so a seek while paused still shows its picture.
    for (auto& [handle, movie] : Movies()) movie->Update();
}

}  // namespace kit
