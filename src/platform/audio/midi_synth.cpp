#include "platform/audio/volume_curves.h"
#include "platform/audio/midi_synth.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <cstdio>

#include "platform/audio/mixer_source.h"
#include "platform/audio/smf_reader.h"
#include "platform/files/fs.h"
#include "platform/files/game_folder.h"
#include "platform/files/path_resolver.h"

namespace kit {
namespace {

constexpr int kNotLoaded = 15;
constexpr int kDrumChannel = 9;  // channel 10 counted from 1
// The frames rendered per FluidSynth call; the scratch buffers are made once at this size so
// that rendering never allocates.
constexpr int kChunkFrames = 1024;

std::vector<std::string> DebianSoundFonts() {
    return {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf3/default-GM.sf3",
            "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2"};
}

// FluidSynth's chatter stays off standard error; its errors still show.
void QuietFluidLogs() {
    static const bool done = [] {
        fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
        fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
        fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
        return true;
    }();
    (void)done;
}

struct Song {
    std::vector<uint8_t> image;
    SmfSong timing;
};

class Synth final : public MixerSource {
public:
    std::mutex mutex;  // everything below; Render holds it while it renders
    std::vector<std::string> systemFonts = DebianSoundFonts();
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_player_t* player = nullptr;
    std::string soundFont;
    // Set while the soundfont loads in the background; the calls below then keep what they are
    // asked (songs, the song to play, tempo, volume) until the synthesizer is ready.
    bool loading = false;
    std::thread loader;  // joined by MidiSynthWaitForLoad and MidiSynthShutDown only
    struct PendingPlay {
        int listId = 0;
        int startMs = 0;
        int keyShift = 0;
        bool paused = false;
    };
    std::optional<PendingPlay> pendingPlay;
    int deviceId = 0;
    bool inMixer = false;
    std::map<int, std::shared_ptr<const Song>> list;
    std::shared_ptr<const Song> playing;  // the song of `player`
    bool paused = false;
    int keyShift = 0;
    // The start tick asked of Play, until the player has loaded its song and taken the seek
    // (a seek asked before that is lost). Notes starting meanwhile are held back.
    int pendingSeekTick = 0;
    double tempo = 1.0;
    float gain = 1.0f;
    std::vector<float> left = std::vector<float>(kChunkFrames), right = std::vector<float>(kChunkFrames);

    void Render(float* out, int frames) override {
        std::lock_guard<std::mutex> hold(mutex);
        if (synth == nullptr) return;
        while (frames > 0) {
            const int n = std::min(frames, kChunkFrames);
            // The player advances inside this call, timed by the samples it renders.
            fluid_synth_write_float(synth, n, left.data(), 0, 1, right.data(), 0, 1);
            if (gain > 0.0f) {
                for (int i = 0; i < n; ++i) {
                    out[2 * i] += left[i] * gain;
                    out[2 * i + 1] += right[i] * gain;
                }
            }
            out += 2 * n;
            frames -= n;
        }
    }

    // Called by the player for every event it sends, inside Render.
    static int OnPlayerEvent(void* data, fluid_midi_event_t* event) {
        Synth& self = *static_cast<Synth*>(data);
        const int type = fluid_midi_event_get_type(event);
        if (type == 0x90 && self.pendingSeekTick > 0) return FLUID_OK;
        const bool keyed = type == 0x80 || type == 0x90 || type == 0xA0;
        if (keyed && self.keyShift != 0 && fluid_midi_event_get_channel(event) != kDrumChannel) {
            const int key = fluid_midi_event_get_key(event) + self.keyShift;
            if (key < 0 || key > 127) return FLUID_OK;  // pushed off the keyboard: dropped
            fluid_midi_event_set_key(event, key);
        }
        return fluid_synth_handle_midi_event(self.synth, event);
    }

    // Called by the player as its ticks advance, inside Render: the first call comes after the
    // song has loaded, where a seek holds.
    static int OnPlayerTick(void* data, int /*tick*/) {
        Synth& self = *static_cast<Synth*>(data);
        if (self.pendingSeekTick > 0 && self.player != nullptr) {
            // Tried once: a seek the player refuses leaves the song playing from where it is.
            fluid_player_seek(self.player, self.pendingSeekTick);
            self.pendingSeekTick = 0;
        }
        return FLUID_OK;
    }

    void DeletePlayer() {
        if (player == nullptr) return;
        fluid_player_stop(player);
        delete_fluid_player(player);
        player = nullptr;
        playing.reset();
        pendingSeekTick = 0;
        fluid_synth_all_notes_off(synth, -1);
    }

    void Free() {
        DeletePlayer();
        if (synth != nullptr) delete_fluid_synth(synth);
        if (settings != nullptr) delete_fluid_settings(settings);
        synth = nullptr;
        settings = nullptr;
        soundFont.clear();
        pendingPlay.reset();
        deviceId = 0;
        list.clear();
        paused = false;
        keyShift = 0;
        tempo = 1.0;
        gain = 1.0f;
    }
};

// Never destroyed: the audio thread may still pull while static objects go away at exit.
Synth& TheSynth() {
    static Synth* synth = new Synth;
    return *synth;
}

void WriteI32(void* record, int size, int offset, int64_t value) {
    if (record == nullptr || size < offset + 4) return;
    const int32_t v = static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
    std::memcpy(static_cast<uint8_t*>(record) + offset, &v, 4);
}

void ZeroRecord(void* record, int size) {
    if (record != nullptr && size > 0) std::memset(record, 0, static_cast<size_t>(size));
}

}  // namespace

std::vector<std::string> MidiSystemSoundFonts() {
    Synth& s = TheSynth();
    std::lock_guard<std::mutex> hold(s.mutex);
    return s.systemFonts;
}

void SetMidiSystemSoundFonts(std::vector<std::string> paths, bool restore) {
    Synth& s = TheSynth();
    std::lock_guard<std::mutex> hold(s.mutex);
    s.systemFonts = restore ? DebianSoundFonts() : std::move(paths);
}

std::vector<std::string> MidiSoundFontSearchPaths() {
    std::vector<std::string> paths;
    for (const char* name : {"GM.sf2", "GM.sf3"}) {
        // The file as it lies in the game folder, in whatever letter case.
        const std::optional<std::string> found = ResolvePathUnder(GameFolder(), name);
        paths.push_back(found && FileExists(*found) ? *found : GameFolder() + name);
    }
    for (std::string& p : MidiSystemSoundFonts()) paths.push_back(std::move(p));
    return paths;
}

namespace {

struct MadeSynth {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    std::string soundFont;
};

// A synthesizer with the first of the candidates that loads; nullopt when none does.
std::optional<MadeSynth> MakeSynth(const std::vector<std::string>& candidates) {
    QuietFluidLogs();
    fluid_settings_t* settings = new_fluid_settings();
    if (settings == nullptr) return std::nullopt;
    fluid_settings_setnum(settings, "synth.sample-rate", kMixerRate);
    // The player follows the samples rendered, not the wall clock: it stays in step with the
    // mixer and with tests that pull blocks by hand.
    fluid_settings_setstr(settings, "player.timing-source", "sample");
    fluid_settings_setint(settings, "synth.cpu-cores", 1);
    fluid_synth_t* synth = new_fluid_synth(settings);
    if (synth == nullptr) {
        delete_fluid_settings(settings);
        return std::nullopt;
    }
    for (const std::string& path : candidates) {
        if (!FileExists(path)) continue;
        if (fluid_synth_sfload(synth, path.c_str(), 1) != FLUID_FAILED) return MadeSynth{settings, synth, path};
    }
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return std::nullopt;
}

int StartPlayLocked(Synth& s, int listId, int startMs, int keyShift);

// Puts a made synthesizer in place and starts the song asked for meanwhile. Under the lock.
void InstallLocked(Synth& s, const MadeSynth& made) {
    s.settings = made.settings;
    s.synth = made.synth;
    s.soundFont = made.soundFont;
    if (s.pendingPlay) {
        const Synth::PendingPlay play = *s.pendingPlay;
        s.pendingPlay.reset();
        if (StartPlayLocked(s, play.listId, play.startMs, play.keyShift) == 0 && play.paused) {
            fluid_player_stop(s.player);
            s.paused = true;
        }
    }
}

}  // namespace

int MidiSynthLoad() {
    Synth& s = TheSynth();
    MidiSynthWaitForLoad();
    {
        std::lock_guard<std::mutex> hold(s.mutex);
        if (s.synth != nullptr) return 0;
    }
    const std::optional<MadeSynth> made = MakeSynth(MidiSoundFontSearchPaths());
    if (!made) return 1;
    std::lock_guard<std::mutex> hold(s.mutex);
    InstallLocked(s, *made);
    return 0;
}

int MidiSynthStartLoad() {
    Synth& s = TheSynth();
    std::vector<std::string> candidates = MidiSoundFontSearchPaths();
    std::lock_guard<std::mutex> hold(s.mutex);
    if (s.synth != nullptr || s.loading) return 0;
    if (std::none_of(candidates.begin(), candidates.end(), [](const std::string& p) { return FileExists(p); })) {
        return 1;
    }
    if (s.loader.joinable()) s.loader.join();  // a load that ended without a synthesizer
    s.loading = true;
    s.loader = std::thread([&s, candidates = std::move(candidates)] {
        const std::optional<MadeSynth> made = MakeSynth(candidates);
        std::lock_guard<std::mutex> hold(s.mutex);
        s.loading = false;
        if (made) {
            InstallLocked(s, *made);
        } else {
            s.pendingPlay.reset();
            std::fputs("MIDI: no soundfont could be loaded: MIDI music is off\n", stderr);
        }
    });
    return 0;
}

void MidiSynthWaitForLoad() {
    Synth& s = TheSynth();
    std::thread loader;
    {
        std::lock_guard<std::mutex> hold(s.mutex);
        loader = std::move(s.loader);
    }
    if (loader.joinable()) loader.join();
}

bool MidiSynthReady() {
    Synth& s = TheSynth();
    std::lock_guard<std::mutex> hold(s.mutex);
    return s.synth != nullptr;
}

bool MidiSynthLoaded() {
    Synth& s = TheSynth();
    std::lock_guard<std::mutex> hold(s.mutex);
    return s.synth != nullptr || s.loading;
}

std::string MidiSynthSoundFont() {
    Synth& s = TheSynth();
    std::lock_guard<std::mutex> hold(s.mutex);
    return s.soundFont;
}

int MidiSynthOpenDevice(int deviceId) {
    Synth& s = TheSynth();
    {
        std::lock_guard<std::mutex> hold(s.mutex);
        if (s.synth == nullptr && !s.loading) return kNotLoaded;
        s.deviceId = deviceId;
        if (s.inMixer) return 0;
        s.inMixer = true;
    }
    AddMixerSource(&s);  // outside our lock: the mixer takes its lock before ours
    return 0;
}

int MidiSynthDeviceId() {
    Synth& s = TheSynth();
    std::lock_guard<std::mutex> hold(s.mutex);
    return s.deviceId;
}

namespace {

int StartPlayLocked(Synth& s, int listId, int startMs, int keyShift) {
    auto it = s.list.find(listId);
    if (it == s.list.end()) return kNotLoaded;
    s.DeletePlayer();
    fluid_player_t* player = new_fluid_player(s.synth);
    if (player == nullptr) return kNotLoaded;
    fluid_player_set_playback_callback(player, &Synth::OnPlayerEvent, &s);
    fluid_player_set_tick_callback(player, &Synth::OnPlayerTick, &s);
    fluid_player_set_loop(player, -1);
    fluid_player_set_tempo(player, FLUID_PLAYER_TEMPO_INTERNAL, s.tempo);
    if (fluid_player_add_mem(player, it->second->image.data(), it->second->image.size()) != FLUID_OK) {
        delete_fluid_player(player);
        return kNotLoaded;
    }
    s.player = player;
    s.playing = it->second;
    s.keyShift = std::clamp(keyShift, -127, 127);
    s.paused = false;
    const int64_t startTick = SmfMsToTicks(s.playing->timing, std::max(startMs, 0));
    // Past the end the song starts from its beginning.
    s.pendingSeekTick = startTick < s.playing->timing.lengthTicks ? static_cast<int>(startTick) : 0;
    fluid_player_play(player);
    return 0;
}

}  // namespace

int MidiSynthPlay(int listId, int startMs, int keyShift) {
    Synth& s = TheSynth();
    std::lock_guard<std::mutex> hold(s.mutex);
    if (s.synth == nullptr) {
        if (!s.loading || s.list.find(listId) == s.list.end()) return kNotLoaded;
        // Started when the synthesizer is ready.
        s.pendingPlay = Synth::PendingPlay{listId, startMs, keyShift, false};
        return 0;
    }
    return StartPlayLocked(s, listId, startMs, keyShift);
}

int MidiSynthStop() {
    Synth& s = TheSynth();
    std::lock_guard<std::mutex> hold(s.mutex);
    if (s.pendingPlay) s.pendingPlay->paused = true;
    if (s.player == nullptr) return 0;
    fluid_player_stop(s.player);
    fluid_synth_all_notes_off(s.synth, -1);
    s.paused = true;
    return 0;
}

int MidiSynthPause() { return MidiSynthStop(); }

int MidiSynthRestart() {
    Synth& s = TheSynth();
    std::lock_guard<std::mutex> hold(s.mutex);
    if (s.pendingPlay) s.pendingPlay->paused = false;
    if (s.player == nullptr || !s.paused) return 0;
    fluid_player_play(s.player);  // goes on from the tick where it stopped
    s.paused = false;
    return 0;
}

int MidiSynthSetMasterTempo(float rate) {
    Synth& s = TheSynth();
    std::lock_guard<std::mutex> hold(s.mutex);
    s.tempo = std::isfinite(rate) ? std::clamp(static_cast<double>(rate), 0.001, 1000.0) : 1.0;
    if (s.player != nullptr) fluid_player_set_tempo(s.player, FLUID_PLAYER_TEMPO_INTERNAL, s.tempo);
    return 0;
}

int MidiSynthSetMasterVolume(int volume) {
    Synth& s = TheSynth();
    std::lock_guard<std::mutex> hold(s.mutex);
    s.gain = MidiMasterAmplitude(volume);
    return 0;
}

int MidiSynthGetPlayerStatus(void* record, int size) {
    ZeroRecord(record, size);
    Synth& s = TheSynth();
    std::lock_guard<std::mutex> hold(s.mutex);
    if (s.player == nullptr || !s.playing) return 0;
    const int64_t tick = fluid_player_get_current_tick(s.player);
    WriteI32(record, size, 8, SmfTicksToMs(s.playing->timing, tick));
    return 0;
}

int MidiSynthAddListFromMemory(const void* image, int64_t size, int listId) {
    Synth& s = TheSynth();
    {
        std::lock_guard<std::mutex> hold(s.mutex);
        if (s.synth == nullptr && !s.loading) return kNotLoaded;
    }
    if (image == nullptr || size <= 0) return kNotLoaded;
    const std::span<const uint8_t> bytes(static_cast<const uint8_t*>(image), static_cast<size_t>(size));
    std::optional<SmfSong> timing = ReadSmf(bytes);
    if (!timing) return kNotLoaded;
    auto song = std::make_shared<Song>();
    song->image.assign(bytes.begin(), bytes.end());
    song->timing = std::move(*timing);
    std::lock_guard<std::mutex> hold(s.mutex);
    s.list[listId] = std::move(song);
    return 0;
}

int MidiSynthDeleteListItem(int listId) {
    Synth& s = TheSynth();
    std::lock_guard<std::mutex> hold(s.mutex);
    if (s.pendingPlay && s.pendingPlay->listId == listId) s.pendingPlay.reset();
    s.list.erase(listId);  // a playing song keeps its own reference
    return 0;
}

int MidiSynthClearList() {
    Synth& s = TheSynth();
    std::lock_guard<std::mutex> hold(s.mutex);
    s.pendingPlay.reset();
    s.list.clear();
    return 0;
}

int MidiSynthGetSmfInformation(void* record, int size, int listId) {
    ZeroRecord(record, size);
    Synth& s = TheSynth();
    std::lock_guard<std::mutex> hold(s.mutex);
    if (s.synth == nullptr && !s.loading) return kNotLoaded;
    auto it = s.list.find(listId);
    if (it == s.list.end()) return kNotLoaded;
    WriteI32(record, size, 4, SmfLengthMs(it->second->timing));
    return 0;
}

bool MidiSynthIsPlaying() {
    Synth& s = TheSynth();
    std::lock_guard<std::mutex> hold(s.mutex);
    return s.player != nullptr && !s.paused && fluid_player_get_status(s.player) == FLUID_PLAYER_PLAYING;
}

int MidiSynthVoiceCount() {
    Synth& s = TheSynth();
    std::lock_guard<std::mutex> hold(s.mutex);
    return s.synth == nullptr ? 0 : fluid_synth_get_active_voice_count(s.synth);
}

std::vector<std::pair<int, int>> MidiSynthSoundingKeys() {
    Synth& s = TheSynth();
    std::lock_guard<std::mutex> hold(s.mutex);
    std::vector<std::pair<int, int>> keys;
    if (s.synth == nullptr) return keys;
    constexpr int kMaxVoices = 256;
    fluid_voice_t* voices[kMaxVoices] = {};
    fluid_synth_get_voicelist(s.synth, voices, kMaxVoices, -1);
    for (fluid_voice_t* v : voices) {
        if (v == nullptr) break;
        if (!fluid_voice_is_on(v)) continue;
        const std::pair<int, int> key{fluid_voice_get_channel(v), fluid_voice_get_actual_key(v)};
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    }
    return keys;
}

void MidiSynthShutDown() {
    Synth& s = TheSynth();
    MidiSynthWaitForLoad();
    RemoveMixerSource(&s);  // after this the mixer no longer calls it
    std::lock_guard<std::mutex> hold(s.mutex);
    s.inMixer = false;
    s.Free();
}

}  // namespace kit
