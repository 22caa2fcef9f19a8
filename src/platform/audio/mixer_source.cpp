/*
 * Keeps the mixer's registry of sources: a list of pointers on the heap behind one mutex. Adding,
 * removing and rendering all take that mutex, so a removal waits for any render in progress, and a
 * render never sees a list that is changing.
 */
#include "platform/audio/mixer_source.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace kit {
namespace {

struct SourceList {
    std::mutex lock;
    std::vector<MixerSource*> sources;
};

// Never destroyed: the audio thread may still pull while static objects go away at exit.
SourceList& Sources() {
    static SourceList* list = new SourceList;
    return *list;
}

}  // namespace

void AddMixerSource(MixerSource* source) {
    if (source == nullptr) return;
    SourceList& list = Sources();
    std::lock_guard<std::mutex> hold(list.lock);
    // The linear search keeps each pointer at most once, so a second Add needs no second Remove.
    if (std::find(list.sources.begin(), list.sources.end(), source) == list.sources.end())
        list.sources.push_back(source);
}

void RemoveMixerSource(MixerSource* source) {
    SourceList& list = Sources();
    std::lock_guard<std::mutex> hold(list.lock);
    list.sources.erase(std::remove(list.sources.begin(), list.sources.end(), source),
                       list.sources.end());
}

void RenderMixerSources(float* out, int frames) {
    SourceList& list = Sources();
    std::lock_guard<std::mutex> hold(list.lock);
    // Sources render in the order they were added, each adding onto the same block; the lock stays
    // held throughout, so RemoveMixerSource blocks until this loop ends.
    for (MixerSource* source : list.sources) source->Render(out, frames);
}

}  // namespace kit
