// Sound (140), speech (141), colour tone and flash (151) and the transition commands (160 set,
// 161 capture, 162 start). They hand the command's values to the sound manager, the system
// state and the run state's transition.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "catalog/catalog.h"
#include "common/globals.h"
#include "common/report_error.h"
#include "common/text_markers.h"
#include "display/text_expand.h"
#include "interpreter/event_interpreter.h"
#include "map/game_map.h"
#include "platform/render/graph.h"
#include "sound/sound_manager.h"
#include "state/run_state.h"
#include "state/system_state.h"

namespace {

// 140: the operation (bits 0-3) and the source of the sound number (bits 24-27).
constexpr int32_t kSoundPlay = 0;
constexpr int32_t kSoundLoad = 1;
constexpr int32_t kSoundUnload = 2;
constexpr int32_t kSoundReleaseIdle = 3;
constexpr int32_t kSourceWord = 0;
constexpr int32_t kSourceOperand = 1;
constexpr int32_t kSourceFile = 2;
constexpr int32_t kSoundKindSe = 2;
// What PlayFile answers for "INITIALIZE": the manager has reset itself, nothing more to play.
constexpr int32_t kPlayFileDone = -10;
// A sound number with which play and load do nothing.
constexpr int32_t kSoundNumberNone = -2;

// 151: the flash instead of a tone change.
constexpr int32_t kFlashBit = 0x1000000;
// 160: element 2's wait flag.
constexpr int32_t kTransitionWaitBit = 0x10000;

int32_t OrHundred(int32_t percent) { return percent == 0 ? 100 : percent; }

int16_t ToI16(int64_t value) {
    return static_cast<int16_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

int32_t ToI32(int64_t value) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A percent of 100 neutral as a tone offset: 0 -> -255, 100 -> 0, 200 -> 255 (truncated toward
// zero).
int32_t ToneOffset(int32_t percent) { return ToI32((int64_t{percent} - 100) * 255 / 100); }

size_t NumericCount(const EventCommand* command) { return command == nullptr ? 0 : command->intArgs.size(); }

// Copies the draw screen into the capture graph for the next transition.
void CaptureTransitionScreen() {
    CurrentRun.TransitionCaptured = 1;
    kit::GetDrawScreenGraph(0, 0, ScreenWidth, ScreenHeight, CurrentRun.CaptureGraph);
}

}  // namespace

bool EventInterpreter::CmdSound() {
    const size_t count = NumericCount(currentCommand);
    const int32_t word = Arg(1);
    const int32_t operation = word & 0xF;
    const int kind = (word >> 4) & 0xF;
    const int32_t source = (word >> 24) & 0xF;
    const int32_t start = count >= 5 ? GetNumber(Arg(4)) : 0;

    int32_t number = -1;
    if (source == kSourceWord) number = (word >> 8) & 0xFFFF;
    if (source == kSourceOperand) {
        number = GetNumber(Arg(3));
        if (operation == kSoundUnload && number == -1) return true;
    }
    if (source == kSourceFile) {
        const std::string name =
            MarkersToEscapeText(ExpandValueCodes(StringArg(0), eventId, commonId, CurrentMap.MapId));
        number = SoundManager.PlayFile(kind, GetNumber(Arg(2)), kind < 2 ? GetNumber(Arg(7)) : 0,
                                       OrHundred(GetNumber(Arg(5))), OrHundred(GetNumber(Arg(6))), start, name);
        if (number == kPlayFileDone) return true;
    }

    switch (operation) {
        case kSoundPlay:
            if (number != kSoundNumberNone) {
                const int32_t channel = kind == kSoundKindSe && count >= 8 ? GetNumber(Arg(7)) : 0;
                SoundManager.Play(kind, number, GetNumber(Arg(2)), start, channel);
            }
            break;
        case kSoundLoad:
            if (number != kSoundNumberNone) SoundManager.LoadSound(kind, number);
            break;
        case kSoundUnload:
            SoundManager.UnloadSound(kind, number);
            break;
        case kSoundReleaseIdle:
            SoundManager.ReleaseSounds(false);
            break;
        default:
            break;
    }
    return true;
}

bool EventInterpreter::CmdSpeech() {
    // Speech was withdrawn from the system: the command only says so.
    ReportError(true,
                TranslateText(u"【合成音声】＜エラー＞ RUVO RPGエディターVer2.00より、合成音声機能は使用できなくなりました。"),
                TranslateText(u"この処理は実行されません。"), EventLocationText());
    return true;
}

bool EventInterpreter::CmdColorTone() {
    const int32_t word = Arg(1);
    int32_t red = word & 0xFF;
    int32_t green = (word >> 8) & 0xFF;
    int32_t blue = (word >> 16) & 0xFF;
    if (NumericCount(currentCommand) >= 4) {
        red = GetNumber(Arg(3));
        green = GetNumber(Arg(4));
        blue = GetNumber(Arg(5));
    }
    const int32_t frames = GetNumber(Arg(2));
    red = ToneOffset(red);
    green = ToneOffset(green);
    blue = ToneOffset(blue);
    if ((word & kFlashBit) == 0) {
        StartScreenTone(red, green, blue, frames);
        return true;
    }
    SystemState& s = CurrentSystemState;
    s.FlashColor = {ToI16(int64_t{red} + 255), ToI16(int64_t{green} + 255), ToI16(int64_t{blue} + 255)};
    s.FlashRemaining = s.FlashTotal = ToI16(int64_t{frames} + 1);
    return true;
}

bool EventInterpreter::CmdSetTransition() {
    SystemState& s = CurrentSystemState;
    s.SavedTransitionNumber = Arg(1);
    s.SavedTransitionFrames = NumericCount(currentCommand) >= 4 ? GetNumber(Arg(3)) : (Arg(2) & 0xFFFF);
    s.SavedTransitionOption = (Arg(2) & kTransitionWaitBit) != 0 ? 1 : 0;
    CurrentRun.SetTransitionImage(s.SavedTransitionNumber, s.SavedTransitionFrames, s.SavedTransitionOption);
    return true;
}

bool EventInterpreter::CmdPrepareTransition() {
    if (CurrentRun.WindowShown != 0 || CurrentRun.TransitionRunning != 0) return false;
    CaptureTransitionScreen();
    return true;
}

bool EventInterpreter::CmdExecuteTransition() {
    RunState& run = CurrentRun;
    // Without a capture of its own the start captures now; with a window shown the capture
    // graph keeps what it held.
    if (run.TransitionCaptured == 0) CmdPrepareTransition();
    if (run.TransitionRunning != 0) return false;
    run.TransitionCaptured = 0;
    run.TransitionRunning = 1;
    run.TransitionCountdown = run.TransitionFrames;
    if (run.TransitionImage != run.DefaultTransitionImage) kit::DeleteGraph(run.TransitionImage);
    run.TransitionMode = run.TransitionPlain;
    run.TransitionImage = run.DefaultTransitionImage;
    run.TransitionTotal = run.TransitionLeft = run.TransitionFrames;
    return true;
}
