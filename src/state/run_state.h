#pragma once
// `RunState`: the state of one run of the game that is not saved with it: the run mode, the
// reload and transfer requests, the pending message and choice, the screen transition, the
// screen buffers, the temporary sound slots, the per-frame command counter, the frame timings
// of the info line, the cursor lock, the last error text and the inactive-time bookkeeping.
//
// The one instance `CurrentRun` is built at static initialisation and replaced by a fresh
// object at every run start (member-wise move). Most fields are plain shared variables that
// the shell, the interpreter, the windows and the variable access read and write directly;
// this record owns only the operations below. Fields keep their declared order.
//
// Graph handles are kit handles (0 or -1: none). Main thread only (the download worker's status
// reaches `LastHttpStatus` through `PollDownload`).
#include <array>
#include <cstdint>
#include <string>

class EventInterpreter;
class MapBackground;
class MapFog;

// An interpreter that waits for the message or choice window: its address and the slot and
// generation of its handle (interpreter/event_interpreter.h). The address is used only while
// the handle is live, so an owner destroyed while it waits is never written.
struct WindowOwner {
    EventInterpreter* interpreter = nullptr;
    int32_t slot = -1;
    uint32_t generation = 0;
};

struct RunState {
    // The values of a fresh run (see the field comments).
    RunState();

    // Deletes `CaptureGraph` and `BackgroundGraph` (0 afterwards), sets `ReservedCommonEvent`
    // to -1 and makes both again with MakeGraph at ScreenWidth x ScreenHeight, each rounded
    // down to a multiple of ScreenScale.
    void CreateScreenBuffers();

    // mode -1 keeps `CursorLockOn`; any other value sets it, clamped to 0..1. In a window with
    // the lock on and allowed the cursor is confined to the game picture, else it is freed.
    void ClipMouse(int mode);

    // Draws the running transition over the current draw screen, captures the screen when a
    // capture is pending, or ends a transition whose frames are spent (transition.cpp).
    void DrawTransition();

    // number >= 0: the transition image of row `number` of system database type 11 is loaded
    // and used by the next transitions of `frames` frames; -2: the image of
    // `TransitionImagePath` is loaded again (after a load or a rebuild of the graphics);
    // other numbers: plain fades of `frames` frames. `option` is kept in `TransitionOption`.
    void SetTransitionImage(int number, int frames, int option);

    // Once per frame: lowers the transition counters by TicksPerFrame (not below -10) and,
    // while the window is active, applies the cursor lock again.
    void Tick();

    int32_t RunMode = 0;  // 1 playing, 0 start the next run, -1 quit
    std::string PendingMessageText;  // non-empty opens the message window
    std::string MessageTextExtra;    // further message text of the interpreter
    std::string TransitionImagePath;
    std::string PendingChoiceText;  // the choice lines waiting for the choice window
    // The pending choice: count, cancel index (-1 not allowed), option bits, the owner's
    // branch-state slot (-1 none) and the owner.
    int32_t PendingChoiceCount = 0;
    int32_t PendingChoiceCancel = -1;
    int32_t PendingChoiceOptions = 0;
    int32_t PendingChoiceSlot = -1;
    WindowOwner PendingChoiceOwner;
    // The pending message's owner and its kind (1 the owner waits, -1 none).
    WindowOwner PendingMessageOwner;
    int32_t PendingMessageOwnerKind = -1;
    int32_t MessageWaitSnapshot = 0;  // the text wait when the message command ran
    int32_t ReservedCommonEvent = -1;  // -1 none
    uint8_t WindowShown = 0;           // a message or choice is shown
    // Eight flags; the fifth is `TransferPending`, the sixth `TransitionRunning`.
    uint8_t Flag0 = 0, Flag1 = 0, Flag2 = 0, Flag3 = 0;
    uint8_t TransferPending = 0;
    uint8_t TransitionRunning = 0;
    uint8_t Flag6 = 0, Flag7 = 0;
    // Transfer target: map id, x and y in half tiles, and a fourth transfer value.
    int32_t TransferMapId = 0, TransferX = 0, TransferY = 0, TransferExtra = 0;
    // The message stays up for the choices of its command; the choices closed, so it closes;
    // the shown text is typed out this frame.
    uint8_t MessageHeldForChoices = 0;
    uint8_t MessageCloseAfterChoices = 0;
    uint8_t MessageFinished = 0;
    uint8_t HideScreen = 0;        // nothing is drawn while set
    uint8_t TransitionOption = 0;  // the option of SetTransitionImage
    uint8_t TransitionPlain = 1;   // 1: the next transition fades without an image
    int32_t TransitionCountdown = 20;  // frames left as the event commands see them
    int32_t TransitionFrames = 20;     // length of the next transition
    int32_t DefaultTransitionImage = 0;  // graph loaded by SetTransitionImage
    int32_t CaptureGraph = 0;            // screen-size graph holding the captured screen
    uint8_t CapturePending = 0;          // capture the screen at the next drawn frame
    uint8_t ReloadRequest = 0;           // reload windows, sounds and common events
    int32_t BackgroundGraph = 0;         // drawn when the map is hidden
    int32_t ShowingText = 0;             // system value 12
    uint8_t MessageCloseRequest = 0;     // the close-message command asked the window to close
    int32_t InfoDisplayMode = 0;
    int32_t ChoiceResult = -1;
    uint8_t ChoiceCloseRequest = 0;  // the close-choices command asked the window to close
    int32_t TitleFrameCounter = 0;
    int32_t TileRefreshRequest = 0;
    std::array<int64_t, 5> UpdateTimes{};  // microseconds, newest first
    int64_t DrawTime = 0;                  // microseconds
    // The platform id of the Windows version record that the text renderer reads: always the
    // NT family here.
    int32_t OsPlatformId = 2;
    std::string LastMessageText;  // system string 25
    int32_t ChipReloadRequest = 0;
    std::array<std::string, 10> ChoiceLineTexts;  // the last choice lines (system strings 40-49)
    // The choice line under the choice cursor, written while choices are shown and kept when
    // they close; -1 until choices are shown in the run.
    int32_t ChoiceCursorIndex = -1;
    int32_t StringInputOpen = 0;
    int32_t StringInputResult = 0;  // -1 the last box was cancelled, 0 confirmed
    std::array<int32_t, 2> SoundValues{-1, 0};
    std::array<int32_t, 2> Values{};
    std::array<int32_t, 3> SoundSlotBase{};    // set at run start
    std::array<int32_t, 3> TempSlotCounter{};  // set at run start
    uint8_t BackgroundReloadRequest = 0, FogReloadRequest = 0;
    std::array<int32_t, 2> SoundValues2{};
    int32_t CommandsThisFrame = 0;
    int32_t OldTextLayout = 0;  // 1 when GameDataVersion <= 202
    int32_t SoundValue3 = 0;
    int32_t CursorLockOn = 1;
    int32_t CursorLockAllowed = 0;
    int32_t LastHttpStatus = 0;
    int32_t ReloadTilesRequest = 0;
    std::string LastErrorText;
    int32_t InterpreterValue1 = 1;
    EventInterpreter* RunningInterpreter = nullptr;
    int32_t InterpreterValue2 = 0;
    int32_t ExtraWaitMs = 0;
    std::array<int32_t, 6> RendererRows{-99999, -99999, -99999, -99999, -99999, -99999};
    uint8_t TileCellCacheInvalid = 0;  // the map's chips changed: image mode looks at its cells again
    int32_t PlayTimeStamp = 0;
    int32_t TransitionMode = -1;   // 0 through the transition image, other: plain fade
    int32_t TransitionImage = -1;  // image of the running transition
    int32_t TransitionLeft = -1;   // frames left of the drawn transition
    int32_t TransitionTotal = -1;
    int32_t ClearScreenRequest = 0;
    MapBackground* BackgroundObject = nullptr;
    MapFog* FogObject = nullptr;
    int32_t DisplayValue = 0;
    std::array<int32_t, 3> TransferValues{-1, -1, -1};
    int32_t InactiveFlag = 0;     // the main window lost the foreground
    int32_t InactiveSinceMs = 0;  // GetNowCount at that loss
    int32_t InactiveTotalMs = 0;  // milliseconds spent inactive in this run
    int32_t ClockMode = 0;           // system value 75: 1 the game clock runs in UTC, else local time
    int32_t ClockOffsetSeconds = 0;  // system value 83: added to the game clock
    // The transition commands: the screen has been captured into `CaptureGraph` for the next
    // transition; the running transition belongs to a map transfer (events and the hero wait
    // for it as for one started with the wait flag).
    uint8_t TransitionCaptured = 0;
    uint8_t TransferTransitionFlag = 0;
};

extern RunState CurrentRun;  // per run

// The location of the command that is running: map-event id (-1 none), common-event id (-1
// none) and command index, set by the interpreter before each command and read by the error
// reports, the test-play traces and the pictures that remember who made them.
inline int32_t CurrentEventId = -1;
inline int32_t CurrentCommonId = -1;
inline int32_t CurrentLine = 0;
