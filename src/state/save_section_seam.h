#pragma once
// A stand-in for one section of the save body (the map, the hero and followers): while a seam
// is installed, the owner's save operations call it in place of the real section; while none
// is, the real section is written and read. Tests and benchmarks install seams that write and
// read bytes of their own, so that the body keeps its order and its checks end to end without
// a map file or a party behind it.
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
