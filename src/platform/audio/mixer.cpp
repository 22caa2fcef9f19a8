// The mixer: the sound handles, their voices, the streams decoded ahead, and the mixing of one
// block.
//
// Locks: `Mixer::lock` guards the voices, the streams' rings and every field of a sound that a
// voice reads; the audio callback holds it for one block and the main thread and the decode
// thread take it briefly. The handle table belongs to the main thread. A stream's decoder is
// touched only by the thread that fills streams (the decode thread, or the caller of
// MixSoundBlock in manual mode), under the stream's own lock.
//
// The callback never allocates, frees, decodes or reads files: voices that end are only
// marked, and the main thread removes them; a stream's ring is filled by the decode thread.
#include "platform/audio/mixer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/audio/audio_decoder.h"
#include "platform/audio/mixer_source.h"
#include "platform/audio/sound.h"
#include "platform/audio/volume_curves.h"
#include "platform/files/file_read.h"
#include "platform/files/path_resolver.h"
#include "platform/system/handle_table.h"

namespace kit {
namespace {

constexpr int kDefaultBuffers = 3;
constexpr int kMaxBuffers = 10;
constexpr int kStreamChunkFrames = 4096;
constexpr double kMaxStep = 16.0;

// A sound decoded whole at load: 16-bit samples, interleaved, one or two channels.
struct Pcm {
    std::vector<int16_t> samples;
    int channels = 2;
};

struct SoundCore;

// A streamed sound's decoder and the ring of frames decoded ahead of its voice.
struct Stream {
    // Decode side.
    std::mutex decodeLock;
    std::unique_ptr<AudioDecoder> decoder;
    int64_t decodePos = 0;
    uint64_t decodedGeneration = ~uint64_t{0};
    std::vector<float> scratch;
    // Under the mixer lock.
    std::vector<float> ring;          // stereo frames
    std::vector<int64_t> ringPos;     // the source frame of each
    int capacity = 0;
    int head = 0;
    int count = 0;
    uint64_t generation = 0;  // a new start or seek drops what was decoded
    int64_t startPos = 0;
    bool ended = false;       // the decoder gave its last frame for this generation
    bool playing = false;     // a voice consumes it
    bool loop = false;
    bool alive = true;        // the handle exists
    SoundCore* core = nullptr;
};

struct SoundCore {
    int rate = 44100;
    int64_t frames = 0;
    std::shared_ptr<const Pcm> pcm;  // decoded whole
    SoundImage image;                // streamed
    std::shared_ptr<Stream> stream;  // streamed
    int maxVoices = kDefaultBuffers;
    // Under the mixer lock.
    int frequency = -1;
    double step = 1.0;
    int volume = 255;
    float gain = 1.0f;
    int64_t loopReturn = 0;
    int64_t loopJump = -1;
    int64_t resumePos = 0;
    bool resumeSet = false;
    bool Streamed() const { return stream != nullptr; }
    // The jump point in effect and the return point that goes with it.
    int64_t JumpPoint() const { return loopJump > 0 && loopJump <= frames ? loopJump : frames; }
    int64_t ReturnPoint() const {
        const int64_t jump = JumpPoint();
        return loopReturn >= 0 && loopReturn < jump ? loopReturn : 0;
    }
};

struct Voice {
    std::shared_ptr<SoundCore> core;
    bool loop = false;
    bool ended = false;
    bool primed = false;
    int64_t pos = 0;  // decoded whole: the next frame to fetch
    double frac = 0.0;
    float hist[8] = {};  // four stereo frames: before, current, next, after
    int64_t histPos[4] = {};
    float gain = 0.0f;
    uint64_t serial = 0;
    int tail = -1;  // after the source's last frame: advances left until the voice ends
};

struct Mixer {
    std::mutex lock;
    std::vector<std::unique_ptr<Voice>> voices;
    std::vector<std::shared_ptr<Stream>> streams;
    bool oldCurve = false;
    uint64_t serial = 0;
    std::atomic<bool> manual{true};
    // The decode thread and the silent output.
    std::mutex threadLock;
    std::condition_variable wake;
    bool stopThreads = false;
    std::thread decodeThread;
    std::thread silentThread;
    bool deviceOpen = false;
    bool sdlDevice = false;
};

// Never destroyed: the audio thread and the manager's destructor at exit may still call in.
Mixer& TheMixer() {
    static Mixer* mixer = new Mixer;
    return *mixer;
}

HandleTable<std::shared_ptr<SoundCore>>& Sounds() {
    static auto* table = new HandleTable<std::shared_ptr<SoundCore>>;
    return *table;
}

int CreateDataType = 0;

std::shared_ptr<SoundCore> FindSound(int handle) {
    std::shared_ptr<SoundCore>* found = Sounds().Find(handle);
    return found != nullptr ? *found : nullptr;
}

// Removes the voices that ended; the caller holds the lock. The removed voices are handed back
// so that they are freed after the lock is let go.
void ReapVoices(Mixer& m, std::vector<std::unique_ptr<Voice>>& dead) {
    auto it = std::stable_partition(m.voices.begin(), m.voices.end(),
                                    [](const std::unique_ptr<Voice>& v) { return !v->ended; });
    for (auto i = it; i != m.voices.end(); ++i) dead.push_back(std::move(*i));
    m.voices.erase(it, m.voices.end());
}

// Marks the stream of a voice as no longer consumed; the caller holds the lock.
void EndVoice(Voice& v) {
    v.ended = true;
    if (v.core->stream) v.core->stream->playing = false;
}

// Restarts a stream at `frame` (a new generation); the caller holds the lock.
void RestartStream(Stream& s, int64_t frame) {
    ++s.generation;
    s.startPos = frame;
    s.head = 0;
    s.count = 0;
    s.ended = false;
}

void StartVoice(Voice& v, int64_t frame, bool loop, uint64_t serial) {
    SoundCore& core = *v.core;
    v.loop = loop;
    v.ended = false;
    v.primed = false;
    v.frac = 0.0;
    v.pos = std::clamp<int64_t>(frame, 0, core.frames);
    v.gain = core.gain;
    v.serial = serial;
    v.tail = -1;
    std::fill(std::begin(v.hist), std::end(v.hist), 0.0f);
    for (int64_t& p : v.histPos) p = v.pos;
    if (core.stream) {
        core.stream->loop = loop;
        core.stream->playing = true;
        RestartStream(*core.stream, v.pos);
    }
}

// The next source frame of a voice into hist[slot]; false at the end of a sound played once.
inline bool Fetch(Voice& v, int slot) {
    SoundCore& core = *v.core;
    float* out = v.hist + 2 * slot;
    if (Stream* s = core.stream.get()) {
        if (s->count == 0) {
            if (s->ended) return false;
            out[0] = out[1] = 0.0f;  // the decode thread fell behind: a silent frame
            return true;
        }
        out[0] = s->ring[2 * s->head];
        out[1] = s->ring[2 * s->head + 1];
        v.histPos[slot] = s->ringPos[s->head];
        s->head = s->head + 1 == s->capacity ? 0 : s->head + 1;
        --s->count;
        return true;
    }
    const int64_t jump = core.JumpPoint();
    if (v.pos >= jump) {
        if (!v.loop || jump <= 0) return false;
        v.pos = core.ReturnPoint();
    }
    const Pcm& pcm = *core.pcm;
    if (pcm.channels == 2) {
        out[0] = pcm.samples[2 * v.pos] * (1.0f / 32768.0f);
        out[1] = pcm.samples[2 * v.pos + 1] * (1.0f / 32768.0f);
    } else {
        out[0] = out[1] = pcm.samples[v.pos] * (1.0f / 32768.0f);
    }
    v.histPos[slot] = v.pos;
    ++v.pos;
    return true;
}

// Shifts the history by one frame and fetches the next; false when the sound ended.
inline bool Advance(Voice& v) {
    float* h = v.hist;
    h[0] = h[2], h[1] = h[3], h[2] = h[4], h[3] = h[5], h[4] = h[6], h[5] = h[7];
    v.histPos[0] = v.histPos[1], v.histPos[1] = v.histPos[2], v.histPos[2] = v.histPos[3];
    if (v.tail < 0 && Fetch(v, 3)) return true;
    // No more source: the two frames still in the history sound out, then the voice ends.
    v.hist[6] = v.hist[7] = 0.0f;
    if (v.tail < 0) v.tail = 2;
    if (v.tail == 0) return false;
    --v.tail;
    return true;
}

void MixVoice(Voice& v, float* out, int frames) {
    SoundCore& core = *v.core;
    if (!v.primed) {
        if (core.stream && core.stream->count < 3 && !core.stream->ended) return;  // not decoded yet
        if (!Fetch(v, 1)) {
            EndVoice(v);
            return;
        }
        v.hist[0] = v.hist[1] = 0.0f;
        v.histPos[0] = v.histPos[1];
        // A sound of one or two frames: what is missing is silence.
        for (int slot = 2; slot < 4; ++slot) {
            if (!Fetch(v, slot)) v.hist[2 * slot] = v.hist[2 * slot + 1] = 0.0f;
        }
        v.primed = true;
    }
    const float target = core.gain;
    const float g0 = v.gain;
    const float dg = (target - g0) / static_cast<float>(frames);
    const double step = core.step;
    double frac = v.frac;
    for (int t = 0; t < frames; ++t) {
        while (frac >= 1.0) {
            frac -= 1.0;
            if (!Advance(v)) {
                EndVoice(v);
                v.gain = target;
                return;
            }
        }
        // 4-point cubic (Catmull-Rom) between hist[1] and hist[2].
        const float x = static_cast<float>(frac);
        const float g = g0 + dg * static_cast<float>(t + 1);
        for (int c = 0; c < 2; ++c) {
            const float y0 = v.hist[c], y1 = v.hist[2 + c], y2 = v.hist[4 + c], y3 = v.hist[6 + c];
            const float a = -0.5f * y0 + 1.5f * y1 - 1.5f * y2 + 0.5f * y3;
            const float b = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
            const float d = -0.5f * y0 + 0.5f * y2;
            out[2 * t + c] += (((a * x + b) * x + d) * x + y1) * g;
        }
        frac += step;
    }
    v.frac = frac;
    v.gain = target;
}

// Decodes ahead into one stream's ring until it is full or the sound ended.
void FillStream(Mixer& m, Stream& s) {
    for (;;) {
        uint64_t generation;
        int64_t start;
        int room;
        bool loop;
        int64_t jump;
        int64_t back;
        {
            std::lock_guard<std::mutex> hold(m.lock);
            if (!s.alive || !s.playing || s.ended) return;
            room = s.capacity - s.count;
            if (room < kStreamChunkFrames / 4) return;
            generation = s.generation;
            start = s.startPos;
            loop = s.loop;
            jump = s.core->JumpPoint();
            back = s.core->ReturnPoint();
        }
        std::lock_guard<std::mutex> decoding(s.decodeLock);
        if (s.decodedGeneration != generation) {
            s.decoder->Seek(start);
            s.decodePos = start;
            s.decodedGeneration = generation;
        }
        const int want = std::min(room, kStreamChunkFrames);
        const int64_t before = jump - s.decodePos;
        const int n = static_cast<int>(std::clamp<int64_t>(before, 0, want));
        s.scratch.resize(static_cast<size_t>(2 * std::max(n, 1)));
        const int got = n > 0 ? s.decoder->Read(s.scratch.data(), n) : 0;
        const int64_t first = s.decodePos;
        int64_t next = first + got;
        bool finished = false;
        if (got < n || next >= jump) {
            if (loop && !(got == 0 && first == back)) {
                s.decoder->Seek(back);
                next = back;
            } else {
                finished = true;
            }
        }
        s.decodePos = next;
        std::lock_guard<std::mutex> hold(m.lock);
        if (s.generation != generation) continue;
        int tail = (s.head + s.count) % s.capacity;
        for (int i = 0; i < got; ++i) {
            s.ring[2 * tail] = s.scratch[2 * i];
            s.ring[2 * tail + 1] = s.scratch[2 * i + 1];
            s.ringPos[tail] = first + i;
            tail = tail + 1 == s.capacity ? 0 : tail + 1;
        }
        s.count += got;
        if (finished) {
            s.ended = true;
            return;
        }
    }
}

void FillStreams(Mixer& m) {
    std::vector<std::shared_ptr<Stream>> list;
    {
        std::lock_guard<std::mutex> hold(m.lock);
        m.streams.erase(std::remove_if(m.streams.begin(), m.streams.end(),
                                       [](const std::shared_ptr<Stream>& s) { return !s->alive; }),
                        m.streams.end());
        for (const auto& s : m.streams) {
            if (s->playing && !s->ended && s->capacity - s->count >= kStreamChunkFrames / 4) list.push_back(s);
        }
    }
    for (const auto& s : list) FillStream(m, *s);
}

// How long the decode thread may sleep: until the first playing stream's voice has taken enough
// of its ring for a fill (at its pace, at least the shortest wait), or without end when no
// stream plays.
std::optional<std::chrono::microseconds> DecodeWait(Mixer& m) {
    constexpr auto kShortest = std::chrono::milliseconds(5);
    std::optional<std::chrono::microseconds> wait;
    std::lock_guard<std::mutex> hold(m.lock);
    for (const auto& s : m.streams) {
        if (!s->alive || !s->playing || s->ended) continue;
        const int missing = std::max(0, kStreamChunkFrames / 4 - (s->capacity - s->count));
        const double framesPerSecond = s->core->step * kMixerRate;  // of the source, as the voice takes them
        const auto until = std::chrono::microseconds(static_cast<int64_t>(missing * 1e6 / framesPerSecond));
        const auto stream = std::max<std::chrono::microseconds>(until, kShortest);
        if (!wait || stream < *wait) wait = stream;
    }
    return wait;
}

// Fills the streams, then sleeps until a stream needs a fill or the mixer wakes it (a stream
// starts playing, the threads stop). The mixer wakes it holding `threadLock`, so a start after
// DecodeWait looked is not missed.
void DecodeThreadMain() {
    Mixer& m = TheMixer();
    std::unique_lock<std::mutex> hold(m.threadLock);
    while (!m.stopThreads) {
        hold.unlock();
        FillStreams(m);
        hold.lock();
        if (m.stopThreads) break;
        if (const auto wait = DecodeWait(m)) {
            m.wake.wait_for(hold, *wait);
        } else {
            m.wake.wait(hold);
        }
    }
}

// Wakes the decode thread (and the silent output) after a stream started.
void WakeThreads(Mixer& m) {
    {
        std::lock_guard<std::mutex> hold(m.threadLock);
    }
    m.wake.notify_all();
}

// Paces the mixer in real time into a buffer nobody hears: no sound card, yet sounds advance.
void SilentOutputMain() {
    Mixer& m = TheMixer();
    std::vector<float> block(2 * 512);
    auto last = std::chrono::steady_clock::now();
    double owed = 0.0;
    std::unique_lock<std::mutex> hold(m.threadLock);
    while (!m.stopThreads) {
        m.wake.wait_for(hold, std::chrono::milliseconds(10));
        hold.unlock();
        const auto now = std::chrono::steady_clock::now();
        owed += std::chrono::duration<double>(now - last).count() * kMixerRate;
        last = now;
        while (owed >= 512.0) {
            MixSoundBlock(block.data(), 512);
            owed -= 512.0;
        }
        hold.lock();
    }
}

void StopThreads(Mixer& m) {
    {
        std::lock_guard<std::mutex> hold(m.threadLock);
        m.stopThreads = true;
    }
    m.wake.notify_all();
    if (m.decodeThread.joinable()) m.decodeThread.join();
    if (m.silentThread.joinable()) m.silentThread.join();
    std::lock_guard<std::mutex> hold(m.threadLock);
    m.stopThreads = false;
}

// The sound's playing voices, newest last; the caller holds the lock.
std::vector<Voice*> LiveVoices(Mixer& m, const SoundCore* core) {
    std::vector<Voice*> live;
    for (auto& v : m.voices) {
        if (!v->ended && v->core.get() == core) live.push_back(v.get());
    }
    std::sort(live.begin(), live.end(), [](Voice* a, Voice* b) { return a->serial < b->serial; });
    return live;
}

int64_t VoicePosition(const Voice& v) { return v.primed ? v.histPos[1] : v.pos; }

int MakeSound(SoundImage image, int bufferNum, bool streamed) {
    std::unique_ptr<AudioDecoder> decoder = OpenAudioDecoder(image);
    if (!decoder) return -1;
    auto core = std::make_shared<SoundCore>();
    core->rate = decoder->Rate();
    core->frames = decoder->Frames();
    core->maxVoices = std::clamp(bufferNum, 1, kMaxBuffers);
    core->step = std::clamp(static_cast<double>(core->rate) / kMixerRate, 1.0 / kMaxStep, kMaxStep);
    if (streamed) {
        auto stream = std::make_shared<Stream>();
        stream->decoder = std::move(decoder);
        stream->core = core.get();
        core->stream = stream;
        core->image = std::move(image);
        core->maxVoices = 1;
    } else {
        // Decoded once into floats; stored as 16-bit, mono when both sides are the same
        // throughout. Scaled by 32768, so a 16-bit WAV sample comes back exactly.
        std::vector<float> all;
        all.reserve(static_cast<size_t>(std::clamp<int64_t>(core->frames, 0, int64_t{1} << 28)) * 2);
        std::vector<float> chunk(2 * kStreamChunkFrames);
        for (;;) {
            const int got = decoder->Read(chunk.data(), kStreamChunkFrames);
            if (got <= 0) break;
            all.insert(all.end(), chunk.begin(), chunk.begin() + 2 * got);
        }
        bool mono = true;
        for (size_t i = 0; i + 1 < all.size() && mono; i += 2) mono = all[i] == all[i + 1];
        auto pcm = std::make_shared<Pcm>();
        pcm->channels = mono ? 1 : 2;
        pcm->samples.reserve(all.size() / (mono ? 2 : 1));
        for (size_t i = 0; i < all.size(); i += mono ? 2 : 1) {
            const float v = std::clamp(all[i] * 32768.0f, -32768.0f, 32767.0f);
            pcm->samples.push_back(static_cast<int16_t>(std::lrint(v)));
        }
        core->frames = static_cast<int64_t>(pcm->samples.size()) / pcm->channels;
        core->pcm = std::move(pcm);
    }
    const int handle = Sounds().Add(core);
    if (handle != -1 && core->stream) {
        Mixer& m = TheMixer();
        std::lock_guard<std::mutex> hold(m.lock);
        m.streams.push_back(core->stream);
    }
    return handle;
}

// Silences and forgets the voices and the stream of a sound; the caller holds the lock.
void RetireSound(Mixer& m, SoundCore& core) {
    for (auto& v : m.voices) {
        if (v->core.get() == &core) EndVoice(*v);
    }
    if (core.stream) core.stream->alive = false;
}

}  // namespace

int SetCreateSoundDataType(int type) {
    CreateDataType = type >= 0 && type <= 3 ? type : 0;
    return 0;
}

int SetCreateSoundIgnoreLoopAreaInfo(int) { return 0; }

int LoadSoundMemByMemImage(const void* image, size_t size) {
    return LoadSoundMemByMemImageBase(image, size, kDefaultBuffers);
}

int LoadSoundMemByMemImageBase(const void* image, size_t size, int bufferNum) {
    if (image == nullptr || size == 0) return -1;
    const auto* bytes = static_cast<const uint8_t*>(image);
    auto copy = std::make_shared<const std::vector<uint8_t>>(bytes, bytes + size);
    return MakeSound(std::move(copy), bufferNum, CreateDataType >= 2);
}

int LoadBGM(std::string_view path) {
    // Scripts name the file: it must stay inside the game folder.
    if (!ResolveScriptPath(path)) return -1;
    const int file = FileRead_open(path);
    if (file == -1) return -1;
    const int64_t size = FileRead_size_handle(file);
    std::vector<uint8_t> bytes;
    if (size > 0 && size < (int64_t{1} << 31)) {
        bytes.resize(static_cast<size_t>(size));
        if (FileRead_read(bytes.data(), size, file) != size) bytes.clear();
    }
    FileRead_close(file);
    if (bytes.empty()) return -1;
    return MakeSound(std::make_shared<const std::vector<uint8_t>>(std::move(bytes)), 1, true);
}

int PlaySoundMem(int handle, int playType, int topFlag) {
    const std::shared_ptr<SoundCore> core = FindSound(handle);
    if (!core) return -1;
    // A stream's ring (half a second) is made at its first play, not for every loaded sound.
    // Nothing reads a ring before the stream plays, which happens under the lock below.
    if (core->stream && core->stream->capacity == 0) {
        Stream& stream = *core->stream;
        const int capacity = std::max(kStreamChunkFrames * 2, core->rate / 2);
        std::vector<float> ring(static_cast<size_t>(2 * capacity), 0.0f);
        std::vector<int64_t> positions(static_cast<size_t>(capacity), 0);
        std::lock_guard<std::mutex> hold(TheMixer().lock);
        stream.ring.swap(ring);
        stream.ringPos.swap(positions);
        stream.capacity = capacity;
    }
    const bool loop = playType == kPlayTypeLoop;
    Mixer& m = TheMixer();
    std::vector<std::unique_ptr<Voice>> dead;
    {
        std::lock_guard<std::mutex> hold(m.lock);
        ReapVoices(m, dead);
        std::vector<Voice*> live = LiveVoices(m, core.get());
        const int64_t from = topFlag != 0 ? 0 : core->resumePos;
        // A streamed sound has one voice: a play while it plays goes on where it is, or from a
        // position just set. A decoded one goes on only when asked to continue.
        if (!live.empty() && (topFlag == 0 || core->stream)) {
            Voice& newest = *live.back();
            if (core->resumeSet) {
                StartVoice(newest, core->resumePos, loop, ++m.serial);
            } else {
                newest.loop = loop;
                if (core->stream) core->stream->loop = loop;
            }
        } else if (!live.empty() && static_cast<int>(live.size()) >= core->maxVoices) {
            StartVoice(*live.front(), from, loop, ++m.serial);
        } else {
            auto voice = std::make_unique<Voice>();
            voice->core = core;
            StartVoice(*voice, from, loop, ++m.serial);
            m.voices.push_back(std::move(voice));
        }
        core->resumeSet = false;
    }
    if (core->stream && m.manual.load() == false) WakeThreads(m);
    return 0;
}

int StopSoundMem(int handle) {
    const std::shared_ptr<SoundCore> core = FindSound(handle);
    if (!core) return -1;
    Mixer& m = TheMixer();
    std::vector<std::unique_ptr<Voice>> dead;
    std::lock_guard<std::mutex> hold(m.lock);
    std::vector<Voice*> live = LiveVoices(m, core.get());
    if (!live.empty() && !core->resumeSet) core->resumePos = VoicePosition(*live.back());
    for (Voice* v : live) EndVoice(*v);
    ReapVoices(m, dead);
    return 0;
}

int CheckSoundMem(int handle) {
    const std::shared_ptr<SoundCore> core = FindSound(handle);
    if (!core) return -1;
    Mixer& m = TheMixer();
    std::lock_guard<std::mutex> hold(m.lock);
    return LiveVoices(m, core.get()).empty() ? 0 : 1;
}

int DeleteSoundMem(int handle) {
    const std::shared_ptr<SoundCore> core = FindSound(handle);
    if (!core) return -1;
    Mixer& m = TheMixer();
    std::vector<std::unique_ptr<Voice>> dead;
    {
        std::lock_guard<std::mutex> hold(m.lock);
        RetireSound(m, *core);
        ReapVoices(m, dead);
    }
    Sounds().Remove(handle);
    return 0;
}

int InitSoundMem() {
    Mixer& m = TheMixer();
    std::vector<std::unique_ptr<Voice>> dead;
    {
        std::lock_guard<std::mutex> hold(m.lock);
        Sounds().ForEach([&](int, std::shared_ptr<SoundCore>& core) { RetireSound(m, *core); });
        ReapVoices(m, dead);
    }
    Sounds().RemoveIf([](const std::shared_ptr<SoundCore>&) { return true; });
    return 0;
}

int DuplicateSoundMem(int handle) {
    const std::shared_ptr<SoundCore> source = FindSound(handle);
    if (!source) return -1;
    auto core = std::make_shared<SoundCore>();
    core->rate = source->rate;
    core->frames = source->frames;
    core->maxVoices = source->maxVoices;
    core->step = std::clamp(static_cast<double>(core->rate) / kMixerRate, 1.0 / kMaxStep, kMaxStep);
    core->pcm = source->pcm;
    if (source->stream) {
        auto stream = std::make_shared<Stream>();
        stream->decoder = OpenAudioDecoder(source->image);
        if (!stream->decoder) return -1;
        stream->core = core.get();
        core->stream = stream;
        core->image = source->image;
    }
    Mixer& m = TheMixer();
    {
        std::lock_guard<std::mutex> hold(m.lock);
        core->loopReturn = source->loopReturn;
        core->loopJump = source->loopJump;
    }
    const int duplicate = Sounds().Add(core);
    if (duplicate != -1 && core->stream) {
        std::lock_guard<std::mutex> hold(m.lock);
        m.streams.push_back(core->stream);
    }
    return duplicate;
}

int ChangeVolumeSoundMem(int volume, int handle) {
    const std::shared_ptr<SoundCore> core = FindSound(handle);
    if (!core) return -1;
    Mixer& m = TheMixer();
    std::lock_guard<std::mutex> hold(m.lock);
    core->volume = std::clamp(volume, 0, 255);
    core->gain = SoundVolumeAmplitude(core->volume, m.oldCurve);
    // A voice that has not sounded yet starts at the new level instead of ramping to it.
    for (auto& v : m.voices) {
        if (v->core == core && !v->ended && !v->primed) v->gain = core->gain;
    }
    return 0;
}

int SetUseOldVolumeCalcFlag(int flag) {
    Mixer& m = TheMixer();
    std::lock_guard<std::mutex> hold(m.lock);
    m.oldCurve = flag != 0;
    Sounds().ForEach([&](int, std::shared_ptr<SoundCore>& core) {
        core->gain = SoundVolumeAmplitude(core->volume, m.oldCurve);
    });
    return 0;
}

int SetFrequencySoundMem(int frequency, int handle) {
    const std::shared_ptr<SoundCore> core = FindSound(handle);
    if (!core) return -1;
    Mixer& m = TheMixer();
    std::lock_guard<std::mutex> hold(m.lock);
    core->frequency = frequency > 0 ? frequency : -1;
    const double hz = core->frequency > 0 ? core->frequency : core->rate;
    core->step = std::clamp(hz / kMixerRate, 1.0 / kMaxStep, kMaxStep);
    return 0;
}

int GetFrequencySoundMem(int handle) {
    const std::shared_ptr<SoundCore> core = FindSound(handle);
    if (!core) return -1;
    Mixer& m = TheMixer();
    std::lock_guard<std::mutex> hold(m.lock);
    return core->frequency > 0 ? core->frequency : core->rate;
}

int SetSoundCurrentTime(int64_t ms, int handle) {
    const std::shared_ptr<SoundCore> core = FindSound(handle);
    if (!core) return -1;
    Mixer& m = TheMixer();
    bool restarted = false;
    {
        std::lock_guard<std::mutex> hold(m.lock);
        const int64_t frame = std::clamp<int64_t>(ms, 0, INT64_MAX / 384000) * core->rate / 1000;
        core->resumePos = std::min(frame, core->frames);
        core->resumeSet = true;
        std::vector<Voice*> live = LiveVoices(m, core.get());
        if (!live.empty()) {
            Voice& newest = *live.back();
            StartVoice(newest, core->resumePos, newest.loop, newest.serial);
            restarted = true;
        }
    }
    // A stream restarted elsewhere has an empty ring: the decode thread fills it now.
    if (restarted && core->stream && m.manual.load() == false) WakeThreads(m);
    return 0;
}

int64_t GetSoundCurrentTime(int handle) {
    const std::shared_ptr<SoundCore> core = FindSound(handle);
    if (!core) return -1;
    Mixer& m = TheMixer();
    std::lock_guard<std::mutex> hold(m.lock);
    std::vector<Voice*> live = LiveVoices(m, core.get());
    const int64_t frame = live.empty() ? core->resumePos : VoicePosition(*live.back());
    return frame * 1000 / core->rate;
}

int64_t GetSoundTotalTime(int handle) {
    const std::shared_ptr<SoundCore> core = FindSound(handle);
    if (!core) return -1;
    return core->frames * 1000 / core->rate;
}

int SetLoopTimePosSoundMem(int64_t ms, int handle) {
    const std::shared_ptr<SoundCore> core = FindSound(handle);
    if (!core) return -1;
    Mixer& m = TheMixer();
    std::lock_guard<std::mutex> hold(m.lock);
    core->loopReturn = std::clamp<int64_t>(ms, 0, INT64_MAX / 384000) * core->rate / 1000;
    return 0;
}

int SetLoopSamplePosSoundMem(int64_t frame, int handle) {
    const std::shared_ptr<SoundCore> core = FindSound(handle);
    if (!core) return -1;
    Mixer& m = TheMixer();
    std::lock_guard<std::mutex> hold(m.lock);
    core->loopReturn = std::max<int64_t>(frame, 0);
    return 0;
}

int SetLoopStartSamplePosSoundMem(int64_t frame, int handle) {
    const std::shared_ptr<SoundCore> core = FindSound(handle);
    if (!core) return -1;
    Mixer& m = TheMixer();
    std::lock_guard<std::mutex> hold(m.lock);
    core->loopJump = frame > 0 ? frame : -1;
    return 0;
}

void MixSoundBlock(float* out, int frames) {
    if (out == nullptr || frames <= 0) return;
    Mixer& m = TheMixer();
    if (m.manual.load()) FillStreams(m);
    std::fill(out, out + 2 * frames, 0.0f);
    {
        std::lock_guard<std::mutex> hold(m.lock);
        for (auto& v : m.voices) {
            if (!v->ended) MixVoice(*v, out, frames);
        }
    }
    RenderMixerSources(out, frames);
    for (int i = 0; i < 2 * frames; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

int OpenSoundDevice() {
    Mixer& m = TheMixer();
    if (m.deviceOpen) return 0;
    m.manual = false;
    m.sdlDevice = OpenSdlAudioDevice();
    m.decodeThread = std::thread(&DecodeThreadMain);
    if (!m.sdlDevice) m.silentThread = std::thread(&SilentOutputMain);
    m.deviceOpen = true;
    return 0;
}

bool SoundDeviceOpened() {
    const Mixer& m = TheMixer();
    return m.deviceOpen && m.sdlDevice;
}

void CloseSoundDevice() {
    Mixer& m = TheMixer();
    if (!m.deviceOpen) return;
    if (m.sdlDevice) CloseSdlAudioDevice();
    StopThreads(m);
    m.sdlDevice = false;
    m.deviceOpen = false;
}

void SetSoundOutputManual() {
    CloseSoundDevice();
    TheMixer().manual = true;
}

}  // namespace kit
