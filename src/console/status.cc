// Placeholder until the terminal layer lands: nothing drawn.
#include "console/status.h"

void show_status(Zelk&, const std::string&) {}
void clear_status(Zelk&) {}
