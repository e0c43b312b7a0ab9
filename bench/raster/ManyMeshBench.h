#pragma once
// The many-mesh rows of raster_bench (see ManyMeshBench.cpp).

// Prints the rows; self is the benchmark's own path, started again with
// --burn as the competing process.
int RunManyMeshes(const char* self, bool quick);
// Keeps every core busy until the process is killed (the --burn mode).
int BurnCores();
