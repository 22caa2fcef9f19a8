#pragma once
// MIDI playback: FluidSynth with a General MIDI soundfont, rendering inside the mixer as one of
// its sources (mixer_source.h). The twelve calls below are what the player's MIDI layer asks
// of a MIDI library; results: 0 success, 15 when the synthesizer is not loaded or the song is
// unknown, 0 for the calls that cannot fail.
//
// Soundfonts: `GM.sf2` or `GM.sf3` in the game folder (any letter case), else Debian's General
// MIDI soundfonts (see MidiSystemSoundFonts). Only data comes from the game folder; FluidSynth
// itself is linked from the system.
//
// Songs are kept by list id as copies of their file images, each checked by our own reader
// (smf_reader.h) first. Playing one makes a new FluidSynth player (the old one is deleted while
// the synthesizer does not render), timed by the samples the mixer pulls, looping, with keys
// shifted on every channel but 10 and the tempo rate applied.
//
// Master volume m (-127 to 0): the synthesizer's output is scaled by ((m + 127) / 127)^2;
// -127 and below is silent.
//
// Main thread, except Render (the mixer's thread).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kit {

// The soundfont files looked for, in order: GM.sf2 and GM.sf3 in the game folder, then the
// system ones.
std::vector<std::string> MidiSoundFontSearchPaths();
// The system soundfonts looked for after the game folder: Debian's default-GM.sf2 and
// default-GM.sf3 (fluid-soundfont-gm or timgm6mb-soundfont), FluidR3_GM.sf2, TimGM6mb.sf2.
std::vector<std::string> MidiSystemSoundFonts();
// Replaces the system list (tests); with `restore` Debian's list comes back (paths ignored).
void SetMidiSystemSoundFonts(std::vector<std::string> paths, bool restore = false);

// Makes the synthesizer with the first soundfont found that loads, on the caller's thread: 0,
// or 1 when none is found (or none loads). 0 at once when already loaded.
int MidiSynthLoad();
// The same off the caller's thread (a large soundfont takes seconds to load): 1 at once when no
// soundfont file is there, else 0 and the synthesizer loads on a thread of its own. Meanwhile
// every call below is taken as by a loaded synthesizer: songs are listed, and the song asked to
// play (with its pause or restart) starts when the synthesizer is ready. When no soundfont
// loads after all, one line on standard error says so and MIDI stays silent.
int MidiSynthStartLoad();
// Waits until a load started by MidiSynthStartLoad has ended (tests); at once without one.
void MidiSynthWaitForLoad();
// Whether MidiSynthLoad or MidiSynthStartLoad has succeeded (and MidiSynthShutDown has not
// followed): the synthesizer is ready or loading.
bool MidiSynthLoaded();
// Whether the synthesizer is ready (its soundfont loaded).
bool MidiSynthReady();
// The soundfont loaded; empty before MidiSynthLoad succeeded.
std::string MidiSynthSoundFont();
// Puts the synthesizer into the mixer. deviceId -1 or -1100 (both play through the mixer);
// 15 when not loaded.
int MidiSynthOpenDevice(int deviceId);
// The device id last opened; 0 when none.
int MidiSynthDeviceId();

int MidiSynthPlay(int listId, int startMs, int keyShift);
int MidiSynthStop();
int MidiSynthPause();
int MidiSynthRestart();
// The player's tempo rate (1.0 the song's own tempo; clamped to 0.001..1000).
int MidiSynthSetMasterTempo(float rate);
int MidiSynthSetMasterVolume(int volume);
// Fills `size` bytes of a status record, zeroed first: the position in ms as a signed 32-bit
// value at byte 8 (when size >= 12).
int MidiSynthGetPlayerStatus(void* record, int size);
// Copies a Standard MIDI File image under a list id (replacing one there). 15 when not loaded
// or when the bytes are no readable format 0 or 1 file.
int MidiSynthAddListFromMemory(const void* image, int64_t size, int listId);
int MidiSynthDeleteListItem(int listId);
int MidiSynthClearList();
// Fills `size` bytes of an information record, zeroed first: the song length in ms as a
// signed 32-bit value at byte 4 (when size >= 8). 15 for an unknown list id.
int MidiSynthGetSmfInformation(void* record, int size, int listId);

// Whether a song is playing (not stopped or paused).
bool MidiSynthIsPlaying();
// The synthesizer's voices sounding now.
int MidiSynthVoiceCount();
// The keys sounding now as (channel 0-15, key) pairs, read from the synthesizer's voices.
std::vector<std::pair<int, int>> MidiSynthSoundingKeys();

// Takes the synthesizer out of the mixer and frees it with the list (tests, and the end of
// the process); a later MidiSynthLoad starts afresh.
void MidiSynthShutDown();

}  // namespace kit
