#pragma once
// The common ground of the picture tests: a scratch game folder with PNG files written by the
// test, every global at its start value (an empty picture list and image table; ResetWorld,
// again after the test), a recorded error reporter, and short forms of the show calls with
// named defaults.
#include <gtest/gtest.h>

#include <string>

#include "catalog/catalog.h"
#include "common/globals.h"
#include "display/picture_images.h"
#include "display/picture_list.h"
#include "display/picture_slot.h"
#include "gamedata/game_info.h"
#include "map/game_map.h"
#include "platform/files/game_folder.h"
#include "platform/render/graph.h"
#include "state/input_state.h"
#include "state/system_state.h"
#include "support/error_recorder.h"
#include "support/reset_world.h"
#include "support/image_fixtures.h"
#include "support/scoped_game_folder.h"
#include "support/scratch_folder.h"

namespace ruvo_test {

// The arguments of a show, with the values of a plain immediate show.
struct ShowArgs {
    int dx = 1, dy = 1, x = 0, y = 0, pattern = 1, opacity = 255, flags = 0, frames = 0;
    int zoomX = 100, zoomY = 100, angle = 0, anchor = 0, colour = 0x646464, delay = 0, relative = 0, kind = 0;
};

inline void Show(PictureSlot& slot, const std::string& name, const ShowArgs& a = {}) {
    ShowPicture(slot, a.dx, a.dy, a.x, a.y, a.pattern, a.opacity, a.flags, a.frames, a.zoomX, a.zoomY, a.angle,
                a.anchor, a.colour, a.delay, a.relative, a.kind, name);
}

// The picture of `number` in Pictures, made when missing (kept sorted).
inline PictureSlot& PictureNumbered(int32_t number) {
    int32_t index = 0;
    FindPictureIndex(number, index);
    if (index < static_cast<int32_t>(Pictures.Items.size()) && Pictures.Items[index].Number == number) {
        return Pictures.Items[index];
    }
    Pictures.Items.insert(Pictures.Items.begin() + index, PictureSlot{number});
    PictureOrderDirty = 1;
    return Pictures.Items[index];
}

class PictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::SetGameFolder(folder_.Path());
        GameFolder = kit::GameFolder();
        DataFolderPath = folder_.Path() + "/Data/";
        CurrentGameInfo.GameDataVersion() = 350;
        CurrentSystemState = SystemState{};  // made again: it reads the game's data version
    }
    // The pictures release their images while the test's folder and error recorder are there.
    void TearDown() override { ResetWorld(); }
    // A PNG of w x h under Data/, every pixel `colour`.
    void PutImage(const std::string& name, int w, int h, uint32_t colour = 0xFF336699u) {
        folder_.Put("Data/" + name, PngBytes(w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h, colour)));
    }
    static std::string Tr(const char16_t* key) { return TranslateText(key); }

    ScopedWorldReset resetWorld_;
    ScopedGameFolder savedFolder_;
    ScratchFolder folder_;
    ScopedErrorRecorder errors_;
};

}  // namespace ruvo_test
