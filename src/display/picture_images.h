#pragma once
// The images that pictures show, loaded once and shared: one row per (name, columns, rows),
// holding the whole image's graph and its cells. Every picture that shows the same name with
// the same cut uses the row's handles. A name that a picture gives up (erase, another image)
// becomes a release candidate for the frame; at the end of the frame's picture update the rows
// of candidates that no picture uses any more are deleted with their graphs.
//
// Names are as the show gave them: relative to the data folder, "<<MYGAMES>>"-prefixed
// (below the game's "My Games" folder), or the capture names "<SCREENSHOT>" and
// "<MAP_SCREENSHOT>". A name that would leave its folder (a "..", an absolute or drive path)
// is a missing file.
//
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct PictureSlot;

// Parallel columns, one element per row; rows keep the order in which they were added.
struct PictureImageTable {
    std::vector<std::string> Names;
    std::vector<int32_t> Graphs;  // whole image (a capture graph for the capture names)
    std::vector<int32_t> DivisionsX, DivisionsY;  // the cut actually made
    std::vector<std::vector<int32_t>> Cells;      // row by row
    std::vector<int32_t> CellWidths, CellHeights;
    std::vector<int32_t> Widths, Heights;
    std::vector<int32_t> MovieFlags;  // bit 0 a movie, bit 1 a looping movie

    size_t Size() const { return Names.size(); }
    // The row with exactly this name (with case), columns and rows; -1 when there is none.
    int32_t Find(const std::string& name, int32_t columns, int32_t rows) const;
    // Deletes the row's graph, then its cells, and closes the gap.
    void RemoveRow(size_t row);
    // Deletes every row's graphs and empties the table.
    void ReleaseAll();
};

extern PictureImageTable PictureImages;

// Release candidates of the current frame (the value is always 1), and the number of the
// picture that gave each up.
extern std::map<std::string, int32_t> PictureReleaseCandidates;
extern std::map<std::string, int32_t> PictureReleasedBy;
// Names whose file was found by ReportPictureFileMissing (value 1); only grows.
extern std::map<std::string, int32_t> KnownPictureFiles;

// mode -1: `name` is in use again (withdrawn from the candidates); 0: a candidate given up by
// picture `number`; any other mode: a candidate without a picture. "" does nothing.
void RefPictureImage(int mode, int32_t number, const std::string& name);
// Deletes the rows of every candidate that no picture of `Pictures` shows any more, then
// forgets the candidates. Once per frame, from UpdatePictures.
void ReleaseUnusedPictureImages();

// The path the loader opens for `name`; nullopt when the name would leave its folder.
std::optional<std::string> PictureImagePath(const std::string& name);
// True when the picture file exists or the name needs none (a name beginning with "<"); false
// after a report when it is missing ("" and "<<ERROR>>" fail without a report).
bool ReportPictureFileMissing(const std::string& name);
// Gives the slot the shared image of `name` cut into columns x rows cells (loaded, or started
// as a movie, on first use); false after a report when the file is missing or is no image.
bool LoadPictureImage(PictureSlot& slot, int32_t columns, int32_t rows, const std::string& name);
