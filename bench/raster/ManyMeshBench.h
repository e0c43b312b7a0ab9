#pragma once
// The many-mesh rows of raster_bench (see ManyMeshBench.cpp).

// Prints the rows; self is the benchmark's own path, started again with
// --burn as the competing process.
int RunManyMeshes(const char* self, bool quick);
// Renders one of the two scenes `frames` times on `threads` threads (to
// profile one case alone: --profile-many, --profile-edited or --profile-one
// THREADS FRAMES); edited: the 10k-mesh scene edited before each frame.
int ProfileManyMeshes(bool merged, int threads, int frames, bool edited = false);
// Keeps every core busy until the process is killed (the --burn mode).
int BurnCores();
