#pragma once
// The kit's sounds: handles made from file images, played as voices of one mixer that runs at
// 44,100 frames a second in stereo floats.
//
// Handles are ints above 0, never reused; -1 is a failure. Every call given 0, -1, a deleted
// or an unknown handle does nothing and answers -1 (CheckSoundMem answers -1 too). All calls
// are made from the main thread; the mixer runs on the audio thread (or in the caller of
// MixSoundBlock in manual mode), streamed sounds are decoded ahead on a decode thread.
//
// Decided for this platform:
//  - A sound made with data type 0 or 1 is decoded whole at load (16-bit) and plays up to its
//    buffer count of overlapping voices (3 by default); a further play restarts the oldest.
//    Data type 2 or 3 keeps the file image and decodes while playing, with one voice: a play
//    while it plays goes on where it is, or from a position just set.
//  - Loops come only from the loop calls: the kit reads no loop data of a file of its own
//    (SetCreateSoundIgnoreLoopAreaInfo is kept and changes nothing).
//  - Positions count in the sound's own frames at its own rate; the frequency is the tempo (a
//    voice resamples with 4-point cubic interpolation), so a sound at 150 % reads 3000 ms
//    after 2 s of play.
//  - Volumes follow volume_curves.h; a change ramps over one mixing block.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kit {

inline constexpr int kPlayTypeNormal = 0;  // played once (the kit does not wait)
inline constexpr int kPlayTypeBack = 1;    // played once
inline constexpr int kPlayTypeLoop = 3;    // looped

// How the next loads keep their sound: 0 and 1 decoded at load, 2 and 3 decoded while
// playing. Values outside 0..3 count as 0. 0.
int SetCreateSoundDataType(int type);
// Kept for the callers; the kit reads no loop data from files. 0.
int SetCreateSoundIgnoreLoopAreaInfo(int flag);

// A sound from a file image (the kit copies it): Ogg Vorbis, Ogg Opus, WAV or MP3, told by its
// bytes. The handle, or -1 when no decoder takes the image. bufferNum (1 to 10) is the count
// of overlapping voices of a decoded sound.
int LoadSoundMemByMemImage(const void* image, size_t size);
int LoadSoundMemByMemImageBase(const void* image, size_t size, int bufferNum);
// A sound from a file that a script names, below the game folder (through FileRead_open, so
// archives serve it too), decoded while playing; -1 when the name is refused by
// ResolveScriptPath or the file cannot be read or decoded.
int LoadBGM(std::string_view path);

// Plays a sound: playType kPlayTypeBack (or Normal) once, kPlayTypeLoop looped; topFlag 1 from
// the start, 0 from the current position. 0, or -1.
int PlaySoundMem(int handle, int playType, int topFlag = 1);
// Stops every voice of the handle; a later play with topFlag 0 goes on from there. 0, or -1.
int StopSoundMem(int handle);
// 1 while a voice of the handle plays, 0 when none does, -1 for an unknown handle.
int CheckSoundMem(int handle);
// Deletes the handle and silences its voices. 0, or -1.
int DeleteSoundMem(int handle);
// Deletes every sound handle. 0.
int InitSoundMem();
// A new handle sharing the sound's data (decoded data or image), with its loop points. -1.
int DuplicateSoundMem(int handle);

// Volume 0 to 255 (clamped) of every voice of the handle. 0, or -1.
int ChangeVolumeSoundMem(int volume, int handle);
// 1 selects the old volume curve for every sound. 0.
int SetUseOldVolumeCalcFlag(int flag);

// Playing frequency in Hz: the tempo (the sound's own rate plays at 100 %); -1 (or 0 and
// below) the sound's own rate. Limited to 1/16 to 16 times the mixer's rate. 0, or -1.
int SetFrequencySoundMem(int frequency, int handle);
// The playing frequency in Hz (the sound's own rate unless set); -1.
int GetFrequencySoundMem(int handle);

// The position of the next play with topFlag 0 (and of a voice playing now), in ms at the
// sound's own rate. 0, or -1.
int SetSoundCurrentTime(int64_t ms, int handle);
// The position of the playing voice (else the one a play would go on from) in ms; -1.
int64_t GetSoundCurrentTime(int handle);
// The length in ms; -1.
int64_t GetSoundTotalTime(int handle);

// The loop's return point in ms or in frames, and its jump point in frames (where a looped
// play goes back to the return point; at the end of the sound when not set or beyond it).
// Frame exact. 0, or -1.
int SetLoopTimePosSoundMem(int64_t ms, int handle);
int SetLoopSamplePosSoundMem(int64_t frame, int handle);
int SetLoopStartSamplePosSoundMem(int64_t frame, int handle);

// The output. OpenSoundDevice opens SDL's audio device (44,100 Hz stereo float, blocks of
// 1024 frames); when none opens, a silent output paces the mixer in real time, so sounds
// still advance and end. It starts the decode thread. Called once the kit has started; a
// second call does nothing. 0.
int OpenSoundDevice();
// Whether OpenSoundDevice opened an audio device; false before it and with the silent output.
bool SoundDeviceOpened();
// Closes the device (or the silent output) and stops the decode thread. Sounds stay.
void CloseSoundDevice();
// Closes any output and lets the caller pull blocks with MixSoundBlock, which then decodes
// the streams it needs first (tests). The state after start-up, before OpenSoundDevice.
void SetSoundOutputManual();
// Mixes `frames` stereo frames into `out` (overwritten, clamped to -1..1): every playing
// voice, then the mixer sources of mixer_source.h. The audio callback calls it; in manual
// mode tests call it.
void MixSoundBlock(float* out, int frames);

}  // namespace kit
