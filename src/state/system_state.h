#pragma once
// `SystemState`: the record of the game system that is neither a variable nor a map object:
// the settings that scripts change through system values and system strings (window positions,
// text speeds, fonts, volumes, the playing music, fog and background, key configuration, mouse
// and input switches), the play-time and frame counters, and the screen's colour state: the
// tone with its transition, the flash, two layers of full-screen filter effects with the screen
// they are drawn into, and the two screen captures that pictures can show.
//
// One instance, `CurrentSystemState`, belongs to the running game; a fresh record is assigned
// into it at every run start; save snapshots hold copies. The record is a plain value: copies
// are member-wise, kit handles are copied as numbers, and a copy releases no kit resource (only
// the live record deletes its two soft images, when the program ends).
//
// Fields keep their declared order; "value n" is system value 9000000 + n and "string n" system
// string 9900000 + n, through which scripts read and write the field. Fields marked "kept" are
// saved and restored but read by nothing. Texts are UTF-8. Main thread only.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct SystemState {
    // Every field at its default, then ResetDisplayDefaults.
    SystemState();

    // The defaults that depend on the screen (ScreenWidth / ScreenScale, TileSize), on Game.ini
    // (FrameSkip) and on the game data version; also run by start-up once the screen is known.
    void ResetDisplayDefaults();

    // Once per frame: advances the tone transition and the flash by TicksPerFrame, the effect
    // transitions by one frame, and clears the captures' taken-this-frame marks.
    void UpdateScreenEffects();

    // The tone around the drawing of the map and its characters. reset: brightness back to
    // 255. after false: the darkening part as draw brightness (nothing when all three channels
    // are above 0), also stored into *out when given. after true: the additive box of the
    // positive channels over the screen; the blend mode is left at add for the caller to reset.
    void DrawScreenTone(bool after, bool reset, std::array<int32_t, 3>* out = nullptr) const;

    // The flash as the frame draws it: while FlashRemaining is above 0, a full-screen box in
    // the flash colour at alpha remaining x 255 / total. Leaves no blend mode behind.
    void DrawFlash() const;

    // Starts or clears a screen effect: type -1 clears both layers, 1/2 and 6/7 start the HSB
    // filter of layer 1/2 (hue shifted / set), 3 and 8 the blur; other types change no value.
    // Every type but -1 makes the effect screen and switches effects on.
    void StartScreenEffect(int type, int a, int b, int c, int frames);

    // Makes EffectScreen (ScreenWidth x ScreenHeight, no alpha) when it is -1.
    void CreateEffectScreen();

    // kind 0 before the frame is drawn (draw into the effect screen while effects are on),
    // 1 after the map (layer 1), 2 at the end of drawing (layer 2, then the effect screen is
    // drawn onto the back screen).
    void ApplyScreenEffects(int kind);

    // kind 1 the map image, 2 the screen image, each taken at most once a frame; 99 remakes
    // both graphs from their soft images after a device reset. True when a capture was taken.
    bool CaptureScreen(int kind);

    // The save section: appends every saved field through SaveBuffer (both passes alike).
    void WriteSave();
    // Reads the section at the save buffer's position; groups that the body version lacks keep
    // their values. False, with SaveReadError set, when the section is cut short or a list
    // count does not fit the bytes left. intoRunningGame: the record is the running game's, so
    // the cursor, the interface language and the effect screen follow what was read; a slot
    // read into a snapshot has no such effect.
    bool ReadSave(bool intoRunningGame);

    // Deletes the two soft images; called for the live record when the program ends.
    void ReleaseCaptures();

    float DrawRateFactor = 1.0f;  // the share of frames drawn by the frame-skip level
    uint8_t Reserved1 = 0, Reserved2 = 0;  // kept
    int32_t PlayTimeSeconds = 0;           // value 29
    int32_t Reserved3 = 0;                 // kept
    int32_t PlayTimeMilliseconds = 0;      // value 30: the part below the counted seconds
    // The background music and sound that play: a system-database row, -1 none, or -3 with the
    // file played by name.
    int32_t CurrentBgmId = -1, CurrentBgsId = -1;
    int32_t LoopRate = 0;  // value 31: main-loop passes in the last second
    int32_t DrawRate = 0;  // value 32: frames drawn in the last second
    int32_t FaceNumber = 0;  // value 0
    // Values 1 to 4; -1 the default position.
    int32_t MessageWindowX = -1, MessageWindowY = -1, ChoiceWindowX = -1, ChoiceWindowY = -1;
    int32_t ChoiceConfirmSe = -1, ChoiceCursorSe = -1, ChoiceCancelSe = -1;  // values 17 to 19
    int32_t ChoiceInitialPosition = 0;                                      // value 7
    // Screen tone, red, green, blue, -255..255 (0 unchanged): now, at the end and at the start
    // of the transition; ticks left (-1 none) and its length.
    std::array<int16_t, 3> ToneCurrent{}, ToneTarget{}, ToneStart{};
    int16_t ToneRemaining = -1, ToneTotal = -1;
    // Flash colour on a 0..510 scale (255 a full channel); ticks left (shown while above 0)
    // and the length.
    std::array<int16_t, 3> FlashColor{};
    int16_t FlashRemaining = -1, FlashTotal = -1;
    // Value 24: in a save snapshot, 1 when it was last written or read successfully. Not saved.
    int32_t LoadCheck = 0;
    int32_t FrameSkipLevel = 0;  // value 33, 0..2
    int32_t BaseFontSize = 22;   // value 8
    int32_t BackgroundNumber = -1, BackgroundSpeedX = 0, BackgroundSpeedY = 0;  // values 66-68
    int32_t BackgroundParallax = 0;  // the background's parallax divisor (map settings); not saved
    int32_t FogParallax = 0;         // the fog's parallax divisor (its file text); not saved
    // Values 61 to 65; blend mode 0 normal, 1 add, 2 subtract.
    int32_t FogNumber = -1, FogSpeedX = 0, FogSpeedY = 0, FogBlendMode = 0, FogOpacity = 255;
    int16_t HeroShadowNumber = 0;  // value 36
    // Values 15 and 16, sixtieths of a second before a held key first repeats and between
    // later repeats.
    int32_t KeyRepeatFirstWait = 16, KeyRepeatNextWait = 5;
    int32_t CurrentSaveNumber = -1;  // value 25
    uint8_t MoveDuringEvents = 0;    // events and the hero move while an event runs
    int16_t PauseCursorX = 0, PauseCursorY = 0;  // values 5 and 6
    uint8_t MapDrawingOn = 1;         // 0 while the freeze command holds the screen
    int16_t PartySeparation = 2;      // value 37, followers' distance in steps
    int32_t KeyboardEntryState = 0;   // value 39
    int16_t KeyboardStringX = 0, KeyboardStringY = 0;  // values 40 and 41
    int32_t TextSpeed = 120, PictureTextSpeed = 1000000, TextWait = 1;  // values 9, 11, 10
    uint8_t ShowChoiceWindow = 1;  // value 14
    int32_t Reserved4 = 0;         // kept
    int32_t TextShadow = 0;        // value 21
    int32_t WindowMouseInput = 0;  // value 73
    // The screen transition last set by the transition command; handed to the run state when a
    // save is restored.
    int32_t SavedTransitionNumber = -1, SavedTransitionFrames = 20;
    uint8_t SavedTransitionOption = 0;
    std::vector<std::string> ReservedTexts;                        // kept
    std::vector<int32_t> AllyShadowNumbers{-1, -1, -1, -1, -1};  // values 87 to 91
    int32_t ChoiceCursorDrawMode = 0;                              // value 22
    int32_t Reserved8 = 0, Reserved9 = 0;                          // kept
    // Values 59 and 60: the key-input wait repeats a held confirm / cancel key (1).
    int32_t KeyInputRepeatsConfirm = 0, KeyInputRepeatsCancel = 0;
    // Key configuration: keyboard codes (100 + the DirectInput key code: Z, X, C) and pad
    // button bits (buttons 1, 2, 3).
    int32_t KeyboardConfirmKey = 144, KeyboardCancelKey = 145, KeyboardSubKey = 146;
    int32_t PadConfirmButton = 16, PadCancelButton = 32, PadSubButton = 64;
    int32_t FrameCount = 0;  // value 28, frames modulo 10,000,000
    std::string MessageAddStart, MessageAddEnd;  // strings 26 and 27
    int32_t BgmMasterVolume = 100, BgsMasterVolume = 100, SeMasterVolume = 100;  // values 100-102
    std::string CurrentBgmFile, CurrentBgsFile;  // strings 33 and 34
    // Volume, tempo or frequency, and the third parameter of the music and sound that play.
    std::array<int32_t, 3> CurrentBgmParams{}, CurrentBgsParams{};
    std::string BackgroundGraphic, FogGraphic;                 // strings 30 and 31
    std::string ReservedText1, ReservedText2, ReservedText3;  // kept
    uint8_t MouseCursorVisible = 1;  // value 74
    uint8_t Reserved10 = 1;          // kept
    // Values 49 (vertical offset of character sprites, pixels), 42 (smoothing of the
    // string-input text: 0 none, 1 anti-aliased, 2 or more edged) and 50 (move routes step
    // without waiting while the character moves).
    int32_t CharacterOffsetY = 0, StringInputSmoothing = 1, RouteImmediateMode = 0;
    int32_t RubyFontSize = 10;  // value 23
    int32_t TileImageMode = 0;  // value 121: 0 tile-set images, 1 an image of its own per chip
    // The work value of the string input: the interpreter that owns the box, -1 none. Not saved.
    int32_t StringInputOwner = -1;
    // Values 123 (the next pictures scale without smoothing), 122 (smooth zoom of the map) and
    // 125 (font thickness).
    int32_t PicturesUnsmoothed = 0, SmoothMapZoom = 0, FontThickness = 5;
    int32_t MapTilesNotSaved = 0;  // value 127: map tiles left out of saves (1)
    int32_t EventDiagonalSpeedX = 100, EventDiagonalSpeedY = 100;  // values 129, 130, percent
    int32_t HeroCenterOffsetX = 0, HeroCenterOffsetY = 0;          // values 131, 132
    uint8_t PovDirectionInput = 1, StickDirectionInput = 1;        // values 134, 135
    int32_t MapBeyondEdges = 1;  // value 139: the map is drawn beyond its edges when zoomed out (1)
    // Not saved: the tile layers pass through the mask (1) or not (-1, 0; other values leave
    // the mask as the last drawing set it).
    int32_t MapLayersMasked = 0;
    // Not saved: the map images of the tile renderer's image mode (value 121 = 1), by image
    // number (chip index + 1): file, pixel offsets, cell size (width x 10000 + height, filled
    // by the loader), animation cells stacked in the file and frames per cell.
    std::vector<std::string> MapImageNames;
    std::vector<int32_t> MapImageOffsetX, MapImageOffsetY, MapImageSizes, MapImageFrames, MapImageFrameTicks;

    // One layer of the screen effects: an HSB filter (hue, saturation, brightness) and a blur,
    // each moving from its start to its target over its frames.
    struct EffectLayer {
        std::array<int32_t, 3> HsbTarget{}, HsbStart{};
        int32_t BlurTarget = 0, BlurStart = 0;
        int32_t HsbRemaining = 0, HsbTotal = 0, BlurRemaining = 0, BlurTotal = 0;
    };
    int32_t EffectScreen = -1;  // the screen the frame is drawn into while effects are on
    int32_t EffectsOn = 0;
    std::array<int32_t, 2> HsbMode{};  // per layer: 0 shifts the hue, 1 sets it
    std::array<EffectLayer, 2> EffectLayers{};
    int32_t MapShotSoftImage = -1, ScreenShotSoftImage = -1;
    int32_t MapShotGraph = -1, ScreenShotGraph = -1;  // "<MAP_SCREENSHOT>", "<SCREENSHOT>"
    int32_t MapShotRequest = 0, ScreenShotRequest = 0;
    int32_t ScreenShotTakenThisFrame = 0, MapShotTakenThisFrame = 0;
    int32_t CommandFlag = 0;                       // set and cleared by an event command
    int32_t ChoiceMarginX = 14, ChoiceMarginY = 14;  // values 26 and 27
    std::string TitleBarText;                      // string 60
    std::vector<std::string> FontNames = std::vector<std::string>(5);  // strings 62-65, 67
    std::string InputFontFace;  // not saved: the face of font slot 4 (the string-input box)
    std::vector<int32_t> FontSlotFlags = std::vector<int32_t>(5);       // not saved; -1 not found
    int32_t LanguageOverride = -1;  // value 141: -1 none, else the interface language
    // Input enable flags: seven pairs (enabled, usable) of confirm, cancel, sub, down, left,
    // right, up; the keyboard keys by key code; the saved mouse and pad enable flags.
    std::array<uint8_t, 14> ButtonEnable;
    std::array<uint8_t, 256> KeyEnable;
    uint8_t Reserved11 = 1, Reserved12 = 1;
    // Value 146: PlayStation and Switch pads read by kind, as DirectInput shows them (1).
    int32_t PadsThroughDirectInput = 1;
    // Not saved: the followers walk behind the hero (the party command), and the hero's moves
    // do not drag the view along (the scroll command).
    uint8_t FollowersEnabled = 0;
    int32_t ScreenScrollLocked = 0;
    // Not saved: the party's graphic names as the party command last kept them (6 once kept).
    std::vector<std::string> SavedPartyGraphics;
};

extern SystemState CurrentSystemState;  // per run

// Starts a tone transition of `ticks` sixtieths of a second on CurrentSystemState toward
// (r, g, b), each -255..255.
void StartScreenTone(int r, int g, int b, int ticks);
