#pragma once
// `SoundManager`: owns every sound of the running game: background music (BGM, kind 0),
// background sounds (BGS, kind 1) and sound effects (SE, kind 2), listed in the system
// database types 1 to 3 (items: 0 file name, 1 volume percent, 2 tempo percent, 3 loop position
// in ms or, for a MIDI BGM, key shift). It loads rows into kit sound handles on first use,
// shares one handle between temporary rows that name the same file, hands MIDI files to the
// MIDI player, fades BGM and BGS in and out, and starts queued sound effects after their delay.
//
// The type lives in namespace sound because the one global object carries the same name,
// `SoundManager`, in the global namespace: code says `SoundManager.Member()` for the object
// and `sound::SoundManager` for the type.
//
// Units: fades and SE delays in 60-Hz ticks, lowered by TicksPerFrame per update; start and
// loop positions in ms (the Ogg loop tags in samples); volumes and tempos in percent; a kit
// volume is the percentage times `VolumeScale`. Handles are kit sound handles, 0 = none.
// Main thread only.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/frame_call_log.h"

namespace sound {

// The last 10 data rows of each sound type are the temporary rows of sounds played by name.
inline constexpr int32_t kTemporarySoundRows = 10;

// One looping stream, the background music or the background sound: the handle that plays and
// the one that fades out, the fade (counter from length + 1 down to 0, -1 = none), the volume it
// fades to, the volume it fades from and the one the outgoing handle had, and the tempo.
struct SoundStream {
    int32_t PrevHandle = 0, CurHandle = 0;
    int32_t FadeLeft = -1, FadeLength = -1;
    int32_t Volume = 100, Tempo = 100;
    int32_t PrevVolume = 0, FadeFrom = 0;
    // A run value: the volume percent of the row that plays, before the master volume.
    int32_t RowVolume = 100;

    // The handles, the fade, the volume and the tempo back to their start values (the other
    // volumes stay).
    void Reset();
    // A new fade over `ticks` (as counted) to `volume`, from the volume that plays now.
    void StartFade(int32_t ticks, int32_t volume);
};

class SoundManager {
public:
    SoundManager() = default;
    SoundManager(const SoundManager&) = default;
    SoundManager& operator=(const SoundManager&) = default;
    SoundManager(SoundManager&&) = default;
    SoundManager& operator=(SoundManager&&) = default;
    // Deletes every kit sound, empties the SE queue and clears both file-name maps.
    ~SoundManager();

    // MidiFlags: (row count of type 1) + 20 entries of 0; VolumeScale 2.5. true.
    bool ResizeTables();
    // Back to the defaults: every sound released, maps and queue emptied. true.
    bool Reset();
    // Hands every MIDI BGM file below the temporary rows to the MIDI player.
    void LoadMidiList();
    // Loads a row; true when nothing more is to be done (already loaded, not loaded here, or
    // loaded now), false for a MIDI BGM row or a load that failed (and was reported).
    bool LoadSound(int kind, int32_t row);
    // Loads a file by name for temporary row `slot` through the file-name maps.
    void LoadSoundFile(int kind, int32_t slot, const std::string& fileName);
    // Records the Ogg loop tags found in the first 1000 bytes of a file image.
    void ReadOggLoopTags(int handle, const uint8_t* image, size_t size);
    // Releases one handle unless it is in use (the current BGM or BGS, a queued SE).
    void ReleaseHandle(int kind, int handle);
    // Unloads a row; true when a handle was deleted.
    bool UnloadSound(int kind, int32_t row);
    // all: every handle and the file-name maps; else only rows that are silent and not queued.
    bool ReleaseSounds(bool all);

    // kind 0 BGM, 1 BGS: row (-1 stops; 65535 counts as -1), fade in ticks, start in ms.
    // kind 2 SE: row (-1 or below stops `channel`), delay in ticks, channel (0 the row's own
    // handle, else a duplicate; for a stop -1 = all).
    void Play(int kind, int32_t row, int32_t fadeOrDelay, int32_t startMs, int32_t channel);
    // Plays a file by name through a temporary row: -10 done (INITIALIZE, or the file already
    // plays as the current BGM/BGS), -1 no usable name, else the row to pass to Play.
    // Further lines of `text` override volume, tempo and item 3.
    int32_t PlayFile(int kind, int32_t fadeTicks, int32_t item3, int32_t volume, int32_t tempo,
                     int32_t startMs, const std::string& text);
    // Stops queued SEs of one channel, or of all with -1 (0 and -1 also stop every SE row).
    void StopSe(int32_t channel);
    // The per-frame step: fades, MIDI volume and pause, the SE queue.
    void Update();

    // The kit handle of a loaded row; 0 when none.
    int RowHandle(int kind, int32_t row) const;

    std::array<std::map<int32_t, int32_t>, 3> RowHandles;
    std::map<int, int> BaseFrequency;
    std::map<int32_t, int32_t> LoopStartSample;
    std::map<int32_t, int32_t> LoopEndSample;
    SoundStream Bgm, Bgs;
    std::vector<int32_t> SeQueueHandle, SeQueueDelay, SeQueueChannel;
    std::vector<int32_t> MidiFlags;
    uint8_t CurBgmIsMidi = 0, PrevBgmIsMidi = 0;
    int32_t LoadedSeCount = 0;
    uint8_t MidiListLoaded = 0;
    int32_t CurMidiListId = 0;
    std::vector<int32_t> DisplacedSeHandles;
    double VolumeScale = 2.5;
    // Run values kept with the manager, which is built afresh at every run start as they are:
    // the MIDI BGM paused because its volume is 0, and the volume of the last sound played by
    // name.
    uint8_t MidiPaused = 0;
    int32_t LastPlayFileVolume = 0;

private:
    void PlayBgm(int32_t row, int32_t fade, int32_t startMs);
    void PlayBgs(int32_t row, int32_t fade, int32_t startMs);
    void PlaySe(int32_t row, int32_t delay, int32_t channel);
    SoundStream& Stream(int kind) { return kind == 0 ? Bgm : Bgs; }
    // The stream of `kind` stops: fading out over `fade` ticks, or at once for 0.
    void StopStream(int kind, int32_t fade);
    // The outgoing handle of the stream of `kind` silenced and released.
    void DropPrevious(int kind);
    // The loop point of a starting handle: the row's item 3 in ms, else the Ogg loop start
    // (and, with `loopEnd`, the Ogg loop end), else the start.
    void SetLoop(int handle, int32_t loopMs, bool loopEnd);
    // The end of a fade step: the outgoing handle released when the fade is over, and the
    // counter lowered.
    void EndFadeStep(int kind, int32_t n);
    void UpdateBgm();
    void UpdateBgs();
    void UpdateSeQueue();
    int32_t MidiFlag(int32_t row) const;
    void SetMidiFlag(int32_t row, int32_t value);
    void ClearRow(int kind, int32_t row);
};

// The MIDI master volume shaped by the game data version (above 210: the part below -110
// halved; 210 and lower: values of 0 and below halved).
int32_t MidiVolumeCurve(int32_t value);

// Plays SE row seRow on channel -1 without delay when the row names a file; nothing for a
// negative row or an empty name.
void PlaySeIfAssigned(int32_t seRow);

// Test hook: when set, the MIDI calls that the manager makes are appended as "Name a b c".
inline std::vector<std::string>* MidiCallLog = nullptr;

}  // namespace sound

// Sets the playing frequency of a sound handle, in Hz (-1: its own rate).
void SetFrequencySoundMem(int frequency, int handle);

// Path -> kit sound handle; map 0 serves BGM and BGS, map 1 sound effects.
extern std::array<std::map<std::string, int>, 2> SoundFileNameMaps;

extern sound::SoundManager SoundManager;
