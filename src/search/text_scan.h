// The three line scans of a text file: no comments skipped, C comments
// skipped, assembler comments skipped. Each finds the lines where an
// alternative qualifies, counts each such line once, and displays the lines
// owed to a match.
#pragma once

#include "cli/state.h"

void scan_text(Zelk& z);
void scan_text_c(Zelk& z);
void scan_text_asm(Zelk& z);
// The scan that the file's comment_mode asks for.
void scan_text_file(Zelk& z);
