#pragma once
// The order in which the player's global objects with constructors are built; they are destroyed
// in reverse. Each object is defined in the layer that declares it, and C++ gives no order across
// translation units, so every definition names its place here through the toolchain's
// init_priority attribute (GCC and Clang: lower numbers first, all before objects without one).
// The order is the player's own; do not reorder. Plain numbers need no place: they are
// constant-initialised and hold their values before any object is built.
enum GlobalConstructionOrder : int {
    kConstructInterpreterRegistry = 1001,  // every interpreter's handle slot; before all of them
    kConstructCommonGlobals,  // the names, paths and lists of common/globals.h, in order written
    kConstructReplay,
    kConstructGameVariables,
    kConstructLocaleNames,
    kConstructImages,
    kConstructGameInfo,
    kConstructInput,
    kConstructSystemDatabase,
    kConstructUserDatabase,
    kConstructVariableDatabase,
    kConstructCommonEvents,
    kConstructMap,
    kConstructPlayer,
    kConstructRowCounts,
    kConstructSystemState,
    kConstructRun,
    // The main interpreter goes before the run state, the variables and the map that it writes
    // when it goes.
    kConstructMainInterpreter,
    kConstructSoundFileNameMaps,
    kConstructSoundManager,
    kConstructFonts,
    kConstructMasks,
    kConstructPictures,
    kConstructDownload,
    kConstructSaveSlots,
};
