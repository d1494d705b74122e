// Placeholder until the terminal layer lands: no keys, no pauses.
#include "console/pager.h"

#include "console/signals.h"

void pause_screen(Zelk&) {}
void check_pause(Zelk&) {}
void poll_keys(Zelk& z) {
  if (interrupt_pending()) z.flags.abort_requested = 1;
}
void poll_abort(Zelk& z) {
  if (interrupt_pending()) z.flags.abort_requested = 1;
}
