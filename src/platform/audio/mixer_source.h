#pragma once
// A source of sound that the mixer pulls from on its own thread, beside the voices of loaded
// sounds: the MIDI synthesizer and the sound of a playing movie.
//
// The mixer calls `Render` from the audio thread (or from the test that pulls blocks by hand)
// while it holds its lock; a source never waits there on anything else, never allocates and
// never reads files. Adding or removing a source takes the same lock, so after
// `RemoveMixerSource` returns the source is no longer called and may be destroyed.
namespace kit {

class MixerSource {
public:
    virtual ~MixerSource() = default;
    // Adds `frames` stereo frames at the mixer's rate (44,100 Hz), interleaved left/right, onto
    // `out` (the source adds its sound; it does not overwrite). Levels are linear, 1.0 full scale.
    virtual void Render(float* out, int frames) = 0;
};

// The mixer's rate in frames a second.
inline constexpr int kMixerRate = 44100;

// Registers a source with the mixer; the same source twice is registered once.
void AddMixerSource(MixerSource* source);
// Unregisters a source; an unknown one changes nothing.
void RemoveMixerSource(MixerSource* source);

// Lets every registered source add its sound onto `out` (called by the mixer for each block,
// and by tests that pull blocks by hand). Holds the registry's lock while the sources render.
void RenderMixerSources(float* out, int frames);

}  // namespace kit
