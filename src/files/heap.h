// How the heap behaves when many threads allocate at once.
#pragma once

#include <cstddef>

// Called before threads are started: heaps grow in large steps and are not
// given back piece by piece, so that the threads do not keep changing the
// process's memory map (each change stops all of them); threads started
// after it get small stacks.
// Under a limit on address space with little of it left, heaps grow as
// they need.
void heap_for_threads();

// Bytes of address space this process may still map, under a limit on it
// (ulimit -v); SIZE_MAX without one.
size_t address_space_left();
