// The character record: construction, graphic names, the busy test and the save record bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/text.h"
#include "map/map_fixture.h"

namespace {

class CharacterRecordTest : public ruvo_test::MapTest {
protected:
    // Writes a record as the save writer does: a size pass, then a write pass of exactly that size.
    static std::vector<uint8_t> Write(const Game_Character& c) {
        SaveBuffer::StartSizePass();
        c.WriteSave();
        const int32_t counted = SaveBuffer::position;
        SaveBuffer::StartWritePass(static_cast<size_t>(counted));
        c.WriteSave();
        EXPECT_EQ(SaveBuffer::position, counted);
        EXPECT_FALSE(SaveBuffer::writeOverrun);
        std::vector<uint8_t> bytes = SaveBuffer::data;
        SaveBuffer::Release();
        return bytes;
    }
    // Reads bytes into c at body version `version`; the result, with the bytes consumed.
    static bool Read(Game_Character& c, std::vector<uint8_t> bytes, int16_t version, int32_t* consumed = nullptr) {
        SaveReadError = 0;
        SaveBodyVersion = version;
        SaveBuffer::AssignForReading(std::move(bytes));
        const bool ok = c.ReadSave();
        if (consumed != nullptr) *consumed = SaveBuffer::position;
        SaveBuffer::Release();
        return ok;
    }

    // A character whose every saved field differs from the constructed value.
    static Game_Event Busy() {
        Game_Event c;
        c.id = 12;
        c.x = 10;
        c.y = 7;
        c.altitude = -5;
        c.tileGraphic = 40;
        c.SetGraphic("CharaChip/man.png");
        c.opacity = 128;
        c.blend = 2;
        c.direction = 6;
        c.pattern = 0;
        c.forcedRoute = 1;
        c.passThrough = 1;
        c.route.settings = {1, 2, 3, 4, 5, 6};
        c.route.commands.push_back(MoveCommand{21, {1, -2}, "se"});
        c.savedRoute.settings = {2, 2, 2, 2, 2, 2};
        c.movementType = 2;
        c.moveSpeed = 5;
        c.frequency = 3;
        c.animSpeed = 4;
        c.routeIndex = 1;
        c.savedRouteIndex = 3;
        c.directionFix = 1;
        c.onTop = 1;
        c.turnedToHero = 1;
        c.savedInts = {7, -8, 9};
        c.walkAnimation = 0;
        c.stepAnimation = 1;
        c.pulseColour = 0x646464;
        c.pulsePeriod = 20;
        c.pulsePhase = 3;
        c.pulseMode = 1;
        c.stepUnit = 2;
        c.opacityOffsetTarget = -100;
        c.opacityOffsetLength = 30;
        c.opacityOffsetLeft = 12;
        c.SetOverlayChip(1, "hat.png");
        c.SetOverlayChip(2, "cape.png");
        c.fixedCell = 4;
        c.masked = 1;
        c.subX = 3;
        c.subY = 5;
        c.alwaysAnimate = 1;
        c.stopPattern = 0;
        c.pageDirection = 8;
        return c;
    }
};

TEST_F(CharacterRecordTest, ConstructionTakesTheGamesSettings) {
    struct Case { int eightByte; int patterns; int wholeTiles; int raised; uint8_t eight; int16_t pattern, stop;
                  int32_t stepUnit; uint8_t raisedHalf; };
    const Case kCases[] = {{8, 3, 0, 0, 1, 1, 1, 1, 0}, {4, 5, 1, 1, 0, 2, 2, 2, 1}, {4, 4, 2, 2, 0, 1, 1, 1, 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.patterns);
        SetByte(1, c.eightByte);
        SetByte(7, c.patterns);
        SetByte(8, c.wholeTiles);
        SetByte(9, c.raised);
        Game_Character character;
        EXPECT_EQ(character.eightDirections, c.eight);
        EXPECT_EQ(character.pattern, c.pattern);
        EXPECT_EQ(character.stopPattern, c.stop);
        EXPECT_EQ(character.animBase, c.stop);
        EXPECT_EQ(character.stepUnit, c.stepUnit);
        EXPECT_EQ(character.raisedHalf, c.raisedHalf);
        EXPECT_EQ(character.extraSettings, std::vector<uint8_t>(1, 0));
        EXPECT_EQ(character.route.settings, (std::array<uint8_t, 6>{0, 3, 3, 3, 3, 2}));
    }
}

TEST_F(CharacterRecordTest, GraphicKindsAndOverlayLists) {
    struct Case { const char* name; int16_t kind; };
    const Case kCases[] = {{"a.png", 0}, {"heroT.png", 1}, {"heroTX.PNG", 2}, {"one$.png", -1},
                           {"T.png$.png", -1}, {"", 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Game_Character character;
        CurrentRun.ChipReloadRequest = 0;
        character.SetGraphic(c.name);
        EXPECT_EQ(character.graphicKind, c.kind);
        EXPECT_EQ(CurrentRun.ChipReloadRequest, 1);
    }

    Game_Event e;
    e.SetOverlayChip(1, "a.png");
    e.SetOverlayChip(3, "c.png");
    EXPECT_EQ(e.overlayNames, (std::vector<std::string>{"a.png", "", "c.png"}));
    e.SetOverlayChip(3, "");
    EXPECT_EQ(e.overlayNames, (std::vector<std::string>{"a.png"}));
    e.SetOverlayChip(9, "z.png");  // clamped to slot 5
    EXPECT_EQ(e.overlayNames.size(), 5u);
    EXPECT_EQ(e.overlayNames[4], "z.png");

    // An erased map event keeps its graphic and overlays; the hero always takes them.
    e.erased = 1;
    e.SetGraphic("new.png");
    e.SetOverlayChip(1, "");
    EXPECT_EQ(e.graphicName, "");
    EXPECT_EQ(e.overlayNames[0], "a.png");
    Player.erased = 1;
    Player.SetGraphic("hero.png");
    EXPECT_EQ(Player.graphicName, "hero.png");
}

TEST_F(CharacterRecordTest, DefaultRecordIs130Bytes) {
    const Game_Character c;
    const std::vector<uint8_t> bytes = Write(c);
    ASSERT_EQ(bytes.size(), 130u);
    // id -2, then x, y, altitude 0, erased 0, tile graphic -1, then the empty name.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 17, bytes.begin() + 21), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 21, bytes.begin() + 24), (std::vector<uint8_t>{0x01, 0x00, 0x00}));
    // Each empty route: six setting bytes in stored order and a zero count.
    const std::vector<uint8_t> route = {3, 3, 3, 0, 3, 2, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 34, bytes.begin() + 44), route);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 44, bytes.begin() + 54), route);
}

TEST_F(CharacterRecordTest, FullRecordReadsBack) {
    const Game_Event source = Busy();
    const std::vector<uint8_t> bytes = Write(source);
    Game_Event c;
    int32_t consumed = 0;
    ASSERT_TRUE(Read(c, bytes, kCurrentSaveBodyVersion, &consumed));
    EXPECT_EQ(consumed, static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(SaveReadError, 0);
    EXPECT_EQ(Write(c), bytes);  // every saved field came back
    EXPECT_EQ(c.graphicName, "CharaChip/man.png");
    EXPECT_EQ(c.overlayNames, source.overlayNames);
    EXPECT_EQ(c.route.commands.size(), 1u);
    // x 10, subX 3 at TileSize 32: 10 x 32 x 2 + 12.
    EXPECT_EQ(c.fineX, 652);
    EXPECT_EQ(c.fineY, 7 * 64 + 20);
}

// A record of an older body holds only the fields of its version; the rest keep the values the
// character had. Each body is a prefix of the full record (the fields are appended in order).
TEST_F(CharacterRecordTest, OlderBodiesReadOnlyTheirFields) {
    const Game_Event source = Busy();
    const std::vector<uint8_t> full = Write(source);
    // Bytes of the fields added by each version, the overlays holding two names.
    const int32_t overlayBytes = 2 + (2 + 8) + (2 + 9);
    struct Case { int16_t version; int32_t tail; };
    // tail: bytes of the full record that this version lacks.
    const Case kCases[] = {
        {111, 2 + 16 + 4 + 12 + overlayBytes + 13 + 4 + 4},
        {112, 16 + 4 + 12 + overlayBytes + 13 + 4 + 4},
        {115, 4 + 12 + overlayBytes + 13 + 4 + 4},
        {120, 12 + overlayBytes + 13 + 4 + 4},
        {133, overlayBytes + 13 + 4 + 4},
        {138, 4 + 4},
        {139, 4},
        {140, 0},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.version);
        const std::vector<uint8_t> body(full.begin(), full.end() - k.tail);
        std::vector<uint8_t> withNext = body;
        withNext.insert(withNext.end(), {0xAA, 0xBB, 0xCC, 0xDD});  // the next record's bytes
        const Game_Event fresh;
        Game_Event c;
        int32_t consumed = 0;
        ASSERT_TRUE(Read(c, withNext, k.version, &consumed));
        EXPECT_EQ(consumed, static_cast<int32_t>(body.size()));
        EXPECT_EQ(c.graphicName, source.graphicName);
        EXPECT_EQ(c.savedInts, source.savedInts);
        const auto expect = [&](auto field, int16_t from) {
            EXPECT_EQ(c.*field, k.version >= from ? source.*field : fresh.*field);
        };
        expect(&Game_Event::walkAnimation, 112);
        expect(&Game_Event::stepAnimation, 112);
        expect(&Game_Event::pulseColour, 115);
        expect(&Game_Event::pulseMode, 115);
        expect(&Game_Event::stepUnit, 120);
        expect(&Game_Event::opacityOffsetTarget, 133);
        expect(&Game_Event::opacityOffsetLeft, 133);
        expect(&Game_Event::overlayNames, 138);
        expect(&Game_Event::fixedCell, 138);
        expect(&Game_Event::masked, 138);
        expect(&Game_Event::subX, 138);
        expect(&Game_Event::subY, 138);
        expect(&Game_Event::alwaysAnimate, 139);
        expect(&Game_Event::stopPattern, 140);
        expect(&Game_Event::pageDirection, 140);
        EXPECT_EQ(c.fineX, 10 * 64 + (k.version >= 138 ? 12 : 0));
    }
}

TEST_F(CharacterRecordTest, LegacyCodePageNamesAreConverted) {
    Game_Event source;
    // "キャラ" in code page 932, as an old save stores graphic and overlay names.
    const std::string legacy = "\x83\x4C\x83\x83\x83\x89.png";
    source.SetGraphic(legacy);
    source.SetOverlayChip(1, legacy);
    const std::vector<uint8_t> bytes = Write(source);
    SaveStringsUtf8 = false;
    Game_Event c;
    ASSERT_TRUE(Read(c, bytes, kCurrentSaveBodyVersion));
    EXPECT_EQ(c.graphicName, "キャラ.png");
    EXPECT_EQ(c.overlayNames, std::vector<std::string>{"キャラ.png"});
}

TEST_F(CharacterRecordTest, CutOrDamagedRecordsFailWithTheReadError) {
    const std::vector<uint8_t> full = Write(Busy());
    for (size_t cut = 0; cut < full.size(); ++cut) {
        SCOPED_TRACE(cut);
        Game_Event c;
        EXPECT_FALSE(Read(c, std::vector<uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut)),
                          kCurrentSaveBodyVersion));
        EXPECT_EQ(SaveReadError, 1);
    }

    // Counts that the bytes left cannot hold fail before anything is sized from them.
    struct Case { const char* what; size_t offset; std::vector<uint8_t> count; };
    const Game_Character plain;
    const std::vector<uint8_t> record = Write(plain);
    const Case kCases[] = {
        {"saved integers", 69, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"saved integers negative", 69, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"overlay names", 107, {0xFF, 0x7F}},
        {"overlay names negative", 107, {0x00, 0x80}},
        {"graphic name", 21, {0x00, 0x40}},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.what);
        std::vector<uint8_t> damaged = record;
        std::copy(k.count.begin(), k.count.end(), damaged.begin() + static_cast<std::ptrdiff_t>(k.offset));
        Game_Character c;
        EXPECT_FALSE(Read(c, damaged, kCurrentSaveBodyVersion));
        EXPECT_EQ(SaveReadError, 1);
        EXPECT_TRUE(c.savedInts.empty());
        EXPECT_TRUE(c.overlayNames.empty());
    }
}

TEST_F(CharacterRecordTest, BusyForTwoFramesAfterAStepAndFourAfterAPixelMove) {
    Game_Character c;
    c.x = 4;
    c.fineX = 4 * 64;
    ASSERT_TRUE(c.StepRight(true));
    while (c.IsMoving()) c.UpdateMotion();
    int busyAfterArrival = 0;
    for (int frame = 0; frame < 10; ++frame) {
        if (c.IsBusy()) ++busyAfterArrival;
        c.UpdateMotion();
    }
    // wasMoving, then movedTwoFramesAgo.
    EXPECT_EQ(busyAfterArrival, 2);

    Game_Character p;
    p.MoveByPixels(3, 0);
    p.UpdateMotion();  // the pixel move's frame: busy for it and three more
    EXPECT_TRUE(p.IsBusy());
    p.pixelDeltaX = 0;
    int grace = 0;
    for (int frame = 0; frame < 10; ++frame) {
        p.UpdateMotion();
        if (p.IsBusy()) ++grace;
    }
    EXPECT_EQ(grace, 3);
}

}  // namespace
