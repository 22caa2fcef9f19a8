#pragma once
// Movies bound to graphs. LoadGraph (graph.h) on a movie file gives a graph of the picture's
// size whose pixels are the movie's current frame; graphs derived from it follow. The calls
// below take that graph's handle; on any other handle (an image, 0, -1, a deleted graph) they
// answer -1 and do nothing. DeleteGraph stops the movie with its sound.
//
// Time: a movie's clock is the kit clock (clock.h) times its speed while it plays. A worker
// thread decodes ahead; UpdateMovieGraphs (once a frame, from ScreenFlip) puts the frame due
// now into each playing movie's graph. The sound is a mixer source (mixer_source.h) at the
// movie's speed and volume, put back in step with the picture when it drifts beyond 40 ms.
//
// Volume 0 to 10000: (10000 - v) / 100 dB below full; 0 is silent.
//
// Main thread only (the sound renders on the mixer's thread).
#include <string>
#include <string_view>

namespace kit {

// Plays (or goes on playing) from the position. 0, or -1 for a graph that is no movie (the
// loader's test). playType and sysPlay are accepted and kept only.
int PlayMovieToGraph(int graph, int playType = 0, int sysPlay = 0);
// Holds the movie at its position. 0 or -1.
int PauseMovieToGraph(int graph, int sysPause = 0);
// Moves to a time in milliseconds (clamped to the movie); the picture of that time is shown,
// decoded on from the keyframe before it. 0 or -1.
int SeekMovieToGraph(int graph, int timeMs);
// The position in milliseconds; -1 for no movie.
int TellMovieToGraph(int graph);
// 1 while playing; 0 paused or ended (the end stops it); -1 for no movie.
int GetMovieStateToGraph(int graph);
// The speed factor (1.0 normal; at most 64, above 0). 0 or -1.
int SetPlaySpeedRateMovieToGraph(int graph, double rate);
// The sound's volume 0 to 10000 (clamped). 0 or -1.
int SetMovieVolumeToGraph(int volume, int graph);
// The number of frames (from the stream's length, read at open); -1 for no movie.
int GetMovieTotalFrameToGraph(int graph);
// One frame's time in microseconds; -1 for no movie.
int GetOneFrameTimeMovieToGraph(int graph);

// Why a part of the movie was left out while it was decoded (sound or a picture that was
// damaged or in a form that cannot be converted; the rest plays on), told once: "" after that,
// before anything was left out, and for a graph that is no movie.
std::string TakeMovieProblemToGraph(int graph);

// Tests: waits, up to timeoutMs of wall time, until the movie's worker has decoded as far ahead
// as it goes (its pictures ahead, with their sound, or the end), after any seek it was given.
// False at the limit, and for a graph that is no movie.
bool WaitForMovieDecodeAhead(int graph, int timeoutMs);

// Puts the frame due now into every movie's graph (ScreenFlip calls it once a frame; tests
// call it directly). A movie that reached its end stops.
void UpdateMovieGraphs();

namespace movie {
// For graph.cpp: opens the file as a movie and makes its graph; -1 when it is no movie the
// decoders take.
int LoadMovieGraph(std::string_view path);
// For graph.cpp: the graph is going away; stops and frees its movie, if it has one.
void ForgetMovieGraph(int graph);
}  // namespace movie

}  // namespace kit
