#pragma once
// The bundled sample game: a small game folder made with the writers of every data format, the
// one that the README's run command plays. It grows as the player learns to show more.
#include <string>

namespace ruvo_test {

// The start map's music, below the data folder.
inline constexpr const char* kSampleMusicFile = "BGM/SampleTune.wav";
// The playable sample's window images, below the data folder: the frame of the message panel
// and of the choice window, the choice cursor and the next-page cursor.
inline constexpr const char* kSampleWindowFrameFile = "SystemFile/WindowFrame.png";
inline constexpr const char* kSampleChoiceCursorFile = "SystemFile/ChoiceCursor.png";
inline constexpr const char* kSampleNextPageFile = "SystemFile/NextPage.png";

// Writes the sample game below `folder` (a host path; created when missing): Data/BasicData with
// Game.dat, the three databases (the system database holding the map list and the start
// position), CommonEvent.dat and TileSetData.dat, a tile-set image, one map and its music. False when a file
// cannot be written.
bool WriteSampleGame(const std::string& folder);

// Gives the sample game below `folder` the system database's types 8 to 12, type 12 holding the
// colours of the string-input box (rows 10 to 12: text, back, line as red, green, blue).
bool AddStringInputColours(const std::string& folder);

// The sample game that the README's run command plays: the game above with a minute of play in
// it. The hero steps by whole tiles. An opening (a chime, the title picture sliding in, a
// message that names the keys; when slot 1 holds a save, a choice to continue from it, which
// loads it), a villager to talk to (text codes, and a choice whose answer changes the next
// line), a sign, a door (hero touch, with a transition) to a second map, and on that map a book
// that saves the game in slot 1 with the save command and says so, a librarian, and a door
// back. Every message stands on a panel (a window-frame picture shown while the event speaks);
// the choice window has its frame and cursor, the message its next-page cursor, the text its
// colours. Variables: V0 1 once the opening has run, V1 the villager's answer (1 or 2), V2 the
// talks so far, V3 what the opening read from slot 1.
bool WritePlayableSampleGame(const std::string& folder);

// Where the playable sample game puts its people and things, in tiles.
inline constexpr int kSampleVillagerX = 10, kSampleVillagerY = 10;
inline constexpr int kSampleSignX = 13, kSampleSignY = 7;
inline constexpr int kSampleDoorX = 8, kSampleDoorY = 13;
inline constexpr int kSampleBookX = 5, kSampleBookY = 3;
inline constexpr int kSampleLibrarianX = 8, kSampleLibrarianY = 4;
inline constexpr int kSampleHouseStartX = 5, kSampleHouseStartY = 7;
// The library's door back, off the line the hero arrives on, and where it puts the hero: beside
// the village's door, so that a key still held after either door walks into no door.
inline constexpr int kSampleHouseDoorX = 2, kSampleHouseDoorY = 9;
inline constexpr int kSampleBackX = kSampleDoorX + 1, kSampleBackY = kSampleDoorY;
// The picture numbers of the title banner and of the message panel.
inline constexpr int kSampleTitlePicture = 1;
inline constexpr int kSamplePanelPicture = 10;

}  // namespace ruvo_test
