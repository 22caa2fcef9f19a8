/*
 * Forwards each MIDI operation to the kit's synthesizer once it reports itself loaded, logging the
 * operation's name first. Until then nothing reaches the synthesizer, and each operation answers
 * kNotBound or 0. Load only starts the loading. Loaded is asked afresh on every call rather than
 * cached, so forwarding begins as soon as the kit reports ready.
 */
#include "sound/midi_player.h"

#include <cstring>

#include "platform/audio/midi_synth.h"

namespace {
// Answered while the synthesizer is not loaded by the operations that open, play, add or query a
// song; every other operation answers 0 instead.
constexpr int kNotBound = 15;
bool Loaded() { return kit::MidiSynthLoaded(); }
}  // namespace

MidiPlayer& MidiPlayer::Instance() {
    // Allocated on first use and never deleted, so the player stays usable during static
    // destruction.
    static MidiPlayer* player = new MidiPlayer;
    return *player;
}

// Maps the kit's 0 to 0 and any other start result to 1.
int MidiPlayer::Load() {
    LogFrameCall("MidiPlayer::Load");
    // The soundfont loads off the game's thread: a large one would hold up the first frames.
    return kit::MidiSynthStartLoad() == 0 ? 0 : 1;
}

int MidiPlayer::OpenDevice(int device) {
    LogFrameCall("MidiPlayer::OpenDevice");
    return Loaded() ? kit::MidiSynthOpenDevice(device) : kNotBound;
}

int MidiPlayer::Play(int listId, int startMs, int keyShift) {
    LogFrameCall("MidiPlayer::Play");
    return Loaded() ? kit::MidiSynthPlay(listId, startMs, keyShift) : kNotBound;
}

int MidiPlayer::Stop() {
    LogFrameCall("MidiPlayer::Stop");
    return Loaded() ? kit::MidiSynthStop() : 0;
}

int MidiPlayer::Pause() {
    LogFrameCall("MidiPlayer::Pause");
    return Loaded() ? kit::MidiSynthPause() : 0;
}

int MidiPlayer::Restart() {
    LogFrameCall("MidiPlayer::Restart");
    return Loaded() ? kit::MidiSynthRestart() : 0;
}

int MidiPlayer::SetMasterTempo(double rate) {
    LogFrameCall("MidiPlayer::SetMasterTempo");
    // The library took a 32-bit float.
    return Loaded() ? kit::MidiSynthSetMasterTempo(static_cast<float>(rate)) : 0;
}

int MidiPlayer::SetMasterVolume(int volume) {
    LogFrameCall("MidiPlayer::SetMasterVolume");
    return Loaded() ? kit::MidiSynthSetMasterVolume(volume) : 0;
}

int MidiPlayer::GetPlayerStatus(void* record) {
    LogFrameCall("MidiPlayer::GetPlayerStatus");
    // Zero-filled whether or not anything answers: callers read the record regardless.
    if (record != nullptr) std::memset(record, 0, kStatusRecordBytes);
    return Loaded() ? kit::MidiSynthGetPlayerStatus(record, kStatusRecordBytes) : 0;
}

int MidiPlayer::AddListFromMemory(const void* image, int64_t size, int listId) {
    LogFrameCall("MidiPlayer::AddListFromMemory");
    return Loaded() ? kit::MidiSynthAddListFromMemory(image, size, listId) : kNotBound;
}

int MidiPlayer::DeleteListItem(int listId) {
    LogFrameCall("MidiPlayer::DeleteListItem");
    return Loaded() ? kit::MidiSynthDeleteListItem(listId) : 0;
}

int MidiPlayer::ClearList() {
    LogFrameCall("MidiPlayer::ClearList");
    return Loaded() ? kit::MidiSynthClearList() : 0;
}

int MidiPlayer::GetSmfInformation(void* record, int listId) {
    LogFrameCall("MidiPlayer::GetSmfInformation");
    // Zero-filled like the status record, so a caller that gets 15 back and still reads the record
    // sees only zeros.
    if (record != nullptr) std::memset(record, 0, kInformationRecordBytes);
    return Loaded() ? kit::MidiSynthGetSmfInformation(record, kInformationRecordBytes, listId) : kNotBound;
}
