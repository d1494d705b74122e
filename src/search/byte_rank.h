// How common each byte is in C and C++ source, as a rank: the candidate
// search and the nibble tables look for an alternative by its rarest bytes.
#pragma once

// 0 for the rarest byte, 255 for the most common.
extern const unsigned char kByteRank[256];
