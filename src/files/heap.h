// How the heap behaves when many threads allocate at once.
#pragma once

// Called before threads are started: heaps grow in large steps and are not
// given back piece by piece, so that the threads do not keep changing the
// process's memory map (each change stops all of them).
void heap_for_threads();
