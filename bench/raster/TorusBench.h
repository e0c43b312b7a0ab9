#pragma once
// The torus rows of raster_bench (see TorusBench.cpp).

// Prints the rows: our renderer on every thread of the pool against
// llvmpipe with its default threads, one process, frames alternated.
int RunTorusRows(bool quick);
// Renders the torus of `rings` x `rings` vertices `frames` times on our
// renderer alone, to profile it (--profile-torus RINGS FRAMES [PAUSE_MS]);
// a pause before each frame makes each one a redraw after idle, as after a
// click, when the render threads have gone to sleep.
int ProfileTorus(int rings, int frames, int pauseMs);
// Loads the torus `loads` times, each time into the same renderer, and
// prints the first frame after each load (--profile-loads RINGS LOADS).
int ProfileTorusLoads(int rings, int loads);
