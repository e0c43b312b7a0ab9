#pragma once
// How many cores this process may run on at once: its processor affinity,
// which taskset or a container may narrow below the cores the machine has.
// Work is split over threads only when a second core can run them.

namespace cores {

// At least 1; asked once.
int Usable();

}  // namespace cores
