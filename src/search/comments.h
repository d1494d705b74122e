// Following the C comment state over lines in which no alternative occurs:
// the block-comment flag moves exactly as the line scan would move it, but
// 32 bytes are looked at a time.
#pragma once

#include <cstddef>

// Updates *in_block over the bytes [from, to) of whole lines.
void follow_comments(int* in_block, const unsigned char* buf, size_t from, size_t to);
// The same, a byte at a time: the form the fast one must agree with.
void follow_comments_simple(int* in_block, const unsigned char* buf, size_t from, size_t to);
