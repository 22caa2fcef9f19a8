#pragma once
// What interrupted save writes leave behind. A save is written to a temporary file beside it
// ("<save name>.tmp" followed by the writer's process and attempt numbers) and renamed over
// the save once whole; a player killed in between leaves the temporary file.
//
// Main thread only.

// Removes such temporary files from the folders where the game's saves lie: the game folder's
// "Save" folder and the game's "My Games" folder (by the title of the loaded Game.dat). Other
// files stay; a folder that does not exist is no error.
void RemoveSaveTemporaries();
