#pragma once
// `MapBackground` (the distant view behind the tile layers) and `MapFog` (drawn over the whole
// map): one image repeated over the screen, moved each frame by its own speed (eighths of a
// pixel), by a share of the map's scroll (parallax) and by the screen shake, and zoomed with
// the map. The fog is drawn with its blend mode and opacity. Their settings live in the system
// state (image number, file text, speeds, fog blend and opacity) and the run state (the reload
// requests of the file texts); the objects notice a change at their next draw.
//
// Main thread only.
#include <cstdint>
#include <string>

#include "common/frame_call_log.h"

// The record and the drawing that the background and the fog share.
class MapDistantImage {
public:
    explicit MapDistantImage(bool fog) : fog_(fog) {}

    // Loads the image of the current image number (-1 none, -2 the file text, 0 and above a row
    // of the system database's type 13).
    void LoadImage();
    // Parses the file text (name, then speed x, speed y and parallax on lines 2 to 4) and
    // loads that image.
    void LoadByName();
    // One frame of movement.
    void Update();
    // Draws over the whole screen.
    void Draw();

    int32_t loadedId = -1;
    int32_t cacheIndex = -1;
    int32_t width = 2, height = 2;
    int32_t shiftX = 0, shiftY = 0;    // eighths of a pixel, 0 .. size x 8 - 1
    int32_t travelX = 0, travelY = 0;  // eighths of a pixel

private:
    int32_t& Id() const;
    std::string& FileText() const;
    int32_t& SpeedX() const;
    int32_t& SpeedY() const;
    int32_t& Parallax() const;
    uint8_t& ReloadFlag() const;
    int Handle() const;
    bool fog_;
};

class MapBackground : public MapDistantImage {
public:
    MapBackground() : MapDistantImage(false) {}
    void LoadImage() {
        LogFrameCall("MapBackground::LoadImage");
        MapDistantImage::LoadImage();
    }
    void Update() {
        LogFrameCall("MapBackground::Update");
        MapDistantImage::Update();
    }
    void Draw() {
        LogFrameCall("MapBackground::Draw");
        MapDistantImage::Draw();
    }
};

class MapFog : public MapDistantImage {
public:
    MapFog() : MapDistantImage(true) {}
    void LoadImage() {
        LogFrameCall("MapFog::LoadImage");
        MapDistantImage::LoadImage();
    }
    void Update() {
        LogFrameCall("MapFog::Update");
        MapDistantImage::Update();
    }
    void Draw() {
        LogFrameCall("MapFog::Draw");
        MapDistantImage::Draw();
    }
};
