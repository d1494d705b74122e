// The byte scan of a binary file and its hexadecimal dump rows.
#pragma once

#include <cstdint>

#include "cli/state.h"

void scan_binary(Zelk& z);
