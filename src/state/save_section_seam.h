#pragma once
// The sections of the save body that belong to modules not built yet (the map, the hero and
// followers, the pictures). Their owners call a seam in their save operations: while no seam
// is installed the section is empty (nothing written, nothing read); tests install seams that
// write and read stand-in bytes, so that the body keeps its order and its checks end to end.
//
// Seams run in both passes of the save writer and must write the same bytes in each. A read
// seam returns false, with SaveReadError set, when its bytes are cut short. Main thread only.
#include <functional>

template <class T>
struct SaveSectionSeam {
    std::function<void(const T&)> write;
    std::function<bool(T&)> read;

    void Write(const T& object) const {
        if (write) write(object);
    }
    bool Read(T& object) const { return read ? read(object) : true; }
};
