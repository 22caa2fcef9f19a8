#pragma once
// `InputState`: the one record through which the game reads the keyboard, the first game pad
// and the mouse. Once per frame the main loop calls `UpdateInput` on `CurrentInput`; it polls
// the kit, merges in the presses that event scripts simulate, applies the enable flags that
// event scripts set, derives the game keys (four directions, confirm, cancel, sub and a fourth
// key) with held, newly-pressed and key-repeat forms, and records the game keys into the replay
// record, or during replay playback takes them from it. Everything else reads the fields.
//
// Byte flags hold 0 or 1. Directions are keypad numbers: 8 up, 2 down, 4 left, 6 right, 7 up-
// left, 9 up-right, 1 down-left, 3 down-right, 0 none. Keyboard arrays are indexed by
// DirectInput key code (keyboard.h). Mouse positions are game-screen pixels unless named raw.
//
// The previous-call values that the newly-pressed flags compare against, the window-active
// flags of the last two calls and the direction repeat counter are process-wide, beside the
// record: `Reset` does not clear them.
//
// Every layer above reads it; the one instance `CurrentInput` is defined beside the update, which
// polls the kit (state/input_state.cpp). Main thread only.
#include <array>
#include <cstdint>

#include "platform/input/joypad.h"

struct InputState {
    // Runs Reset.
    InputState();

    // Clears the frame values and restores every enable flag: at static set-up and at every
    // run start.
    void Reset();

    // Called once by the main loop before its first frame: pumps the messages once and
    // distrusts the pad's hat (`HatTrusted` 0) when it reads off-centre, until it is once seen
    // centred.
    void FirstPoll();

    // The per-frame update. Also called by the tools' modal screens inside their own loops.
    // During playback once the replay has ended it returns at once.
    void UpdateInput();

    // Clears the simulated fields; run at the end of every UpdateInput, so a simulated press
    // lasts exactly one update.
    void ClearSimulatedInput();

    uint8_t MousePrevLeft = 0, MousePrevRight = 0, MousePrevMiddle = 0;  // held in the previous call
    uint8_t Up = 0, Down = 0, Left = 0, Right = 0;  // direction held this frame
    uint8_t Ctrl = 0, Shift = 0;                     // either Control / Shift key held
    uint8_t CtrlPressed = 0, ShiftPressed = 0;
    uint8_t Alt = 0;  // either Alt key held
    uint8_t UpPressed = 0, DownPressed = 0, LeftPressed = 0, RightPressed = 0;
    uint8_t AxisUp = 0, AxisDown = 0;     // vertical axis, last pressed wins
    uint8_t AxisLeft = 0, AxisRight = 0;  // horizontal axis, last pressed wins
    uint8_t Only4Up = 0, Only4Down = 0, Only4Left = 0, Only4Right = 0;  // at most one set
    uint8_t MouseLeft = 0, MouseRight = 0, MouseMiddle = 0;
    uint8_t MouseLeftPressed = 0, MouseRightPressed = 0, MouseMiddlePressed = 0;
    int32_t MouseX = 0, MouseY = 0;
    int32_t Dir8 = 0;         // eight-way direction held
    int32_t Dir4 = 0;         // four-way direction held (from the four-way flags)
    int32_t Dir4Pressed = 0;  // direction newly pressed this frame
    int32_t Dir4Repeat = 0;   // Dir4Pressed, or Dir4 on a key-repeat frame
    int32_t Dir8Changed = 0;  // Dir8 when it differs from the previous call's, else 0
    int32_t Dir8Repeat = 0;   // Dir8Changed, or Dir8 on a key-repeat frame
    int32_t Wheel = 0;        // wheel notches turned this frame
    int32_t MouseDX = 0, MouseDY = 0;
    int32_t DirV = 0, DirVPressed = 0, DirVRepeat = 0;  // 8, 2 or 0
    int32_t DirH = 0, DirHPressed = 0, DirHRepeat = 0;  // 4, 6 or 0
    uint8_t LiveConfirm = 0, LiveCancel = 0, LiveSub = 0, LiveFourth = 0;  // from the devices
    uint8_t LiveConfirmPressed = 0, LiveCancelPressed = 0, LiveSubPressed = 0, LiveFourthPressed = 0;
    uint8_t Confirm = 0, Cancel = 0, Sub = 0, Fourth = 0;  // as the game sees them
    uint8_t ConfirmPressed = 0, CancelPressed = 0, SubPressed = 0, FourthPressed = 0;
    uint8_t F2 = 0, F2Pressed = 0, F3 = 0, F3Pressed = 0, F4 = 0, F4Pressed = 0;
    uint8_t F5 = 0, F5Pressed = 0, F6 = 0, F6Pressed = 0, F7 = 0, F7Pressed = 0;
    uint8_t F9 = 0, F9Pressed = 0;
    uint8_t F8 = 0, F8Pressed = 0;
    uint8_t F10 = 0, F10Pressed = 0, F10Released = 0;
    uint8_t F11 = 0, F11Pressed = 0, F12 = 0, F12Pressed = 0;
    uint8_t PrintKey = 0, PrintKeyPressed = 0;  // Print Screen, Scroll Lock or Pause
    int32_t MousePrevX = 0, MousePrevY = 0;
    int32_t MouseRawX = 0, MouseRawY = 0;  // before clamping and scaling
    std::array<uint8_t, 256> Keys{};        // pressed, enabled, window active; or simulated
    std::array<uint8_t, 256> KeysAlways{};  // as the kit reports them, also while inactive
    std::array<uint8_t, 256> KeysPrev{};    // Keys of the previous call
    int32_t ConfirmRepeat = 0, CancelRepeat = 0;          // 1 on key-repeat frames
    int32_t ConfirmHeldFrames = 0, CancelHeldFrames = 0;  // 1 on the first held frame
    uint8_t Enter = 0, EnterPressed = 0;  // the main Enter key
    uint32_t PadButtons = 0;              // the first pad's word; button n at 0x10 << (n - 1)
    uint8_t SimConfirm = 0, SimCancel = 0, SimSub = 0, SimUp = 0, SimDown = 0, SimLeft = 0, SimRight = 0;
    std::array<uint8_t, 256> SimKeys{};
    uint8_t SimMouseLeft = 0, SimMouseMiddle = 0, SimMouseRight = 0;
    uint8_t SimWheelSet = 0;
    int32_t SimMouseX = -1000, SimMouseY = -1000, SimWheel = -1000;  // -1000: not set
    uint8_t SimUsed = 0;
    std::array<uint8_t, 256> KeyEnabled{};  // 0: the key is ignored
    uint8_t ConfirmEnabled = 1, CancelEnabled = 1, SubEnabled = 1, UpEnabled = 1, DownEnabled = 1,
            LeftEnabled = 1, RightEnabled = 1;  // game key accepted from the devices
    uint8_t ConfirmUsable = 1, CancelUsable = 1, SubUsable = 1, UpUsable = 1, DownUsable = 1,
            LeftUsable = 1, RightUsable = 1;  // acted on by the hero's own handling; not read here
    uint8_t MouseEnabled = 1, PadEnabled = 1;
    uint8_t Escape = 0, EscapePressed = 0;
    uint8_t HatTrusted = 1;  // the pad's first hat is believed
    uint8_t WinKey = 0, WinKeyPressed = 0;
    kit::JoypadDirectInputState PadDI;
    kit::JoypadXInputState PadXI;
    uint8_t SimEnterThisFrame = 0;  // SimKeys of the main Enter key, copied each frame
    int32_t HatRaw = -1;       // hundredths of a degree, -1 centred
    int32_t HatStraight = -1;  // the last straight hat direction seen
    int32_t Hat4 = -1;         // the four-way resolution
    int32_t StickLX = 0, StickLY = 0;  // -1000..1000
    int32_t StickRX = 0, StickRY = 0;
    int32_t TriggerL = 0, TriggerR = 0;  // 0..1000, -1: none known
    int32_t AxisZ = 0, AxisX = 0, AxisY = 0, AxisRx = 0, AxisRy = 0, AxisRz = 0;
};

extern InputState CurrentInput;
