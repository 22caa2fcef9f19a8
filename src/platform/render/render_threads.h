#pragma once
// The renderer's row-band threads: a small pool that runs the bands of rows of a list of draws
// (render_list.h) or of one large draw at once. Each band is clipped to its own rows, so every
// pixel is written by one thread only and the pixels are exactly those of drawing on one thread.
// Internal to the kit's renderer.
//
// The pool has at most four threads, the calling one included, and no more than the
// processors the process may use minus one (those its affinity mask allows, fewer where its
// control group has a CPU quota); it starts at the first large draw.
// The environment variable RUVO_RENDER_THREADS, read then, sets the number (1 draws on the
// calling thread only; at most 4). When the threads together take about as long as the work
// would take one thread (the machine is busy with other work and takes them off their cores),
// draws are made as on one thread for half a second before the pool is tried again; each trial
// that fails again doubles that time, up to eight seconds. Workers sleep between jobs.
#include <functional>
#include <string_view>

namespace kit::render {

// The number of threads that share a large draw, the calling one included: 1 for the half
// second after the threads were found no faster than one thread, so that draws are then made
// exactly as on one thread.
int RenderThreads();
// Sets that number for the draws that follow (clamped to 1..4; the pool is tried again at
// once); 0 goes back to the default (the environment variable, or the processors), worked out
// anew for the calling thread. For the tests.
void SetRenderThreads(int count);

// The processors the calling thread may run on: its affinity mask, lowered to the control
// group's CPU quota where one is set; at least 1.
int UsableProcessors();
// A CPU quota as cgroup v2's cpu.max writes it ("quota period", or "max quota"), rounded up
// to whole processors; 0 when there is no quota or the text is not one.
int QuotaProcessors(std::string_view cpuMax);

// Calls band(0) .. band(count - 1), each once, spread over the pool, and returns when all
// are done. Runs on the calling thread alone when the pool has one thread or count is 1.
void ForEachBand(int count, const std::function<void(int)>& band);

}  // namespace kit::render
