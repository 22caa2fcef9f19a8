#pragma once
// A test hook for the order of a frame: the operations of the frame (map, interpreter,
// pictures and windows, fonts and images, and the tools) append their own name here when a test
// has pointed `FrameCallLog` at a vector. Null in the player, where logging costs one test of a
// pointer.
//
// Main thread only.
#include <string>
#include <vector>

inline std::vector<std::string>* FrameCallLog = nullptr;

inline void LogFrameCall(const char* name) {
    if (FrameCallLog != nullptr) FrameCallLog->emplace_back(name);
}
