// Following the C comment state over lines in which no alternative occurs:
// the block-comment flag moves exactly as the line scan would move it, but
// 32 bytes are looked at a time.
#pragma once

#include <cstddef>

// Updates *in_block over the bytes [from, to) of whole lines.
void follow_comments(bool* in_block, const unsigned char* buf, size_t from, size_t to);
// The same, a byte at a time: the form the fast one must agree with.
void follow_comments_simple(bool* in_block, const unsigned char* buf, size_t from, size_t to);

// The block-comment flag at the line start `at`, given that it is `known_in`
// at the line start `known` before it; found from the last lines with a
// comment mark before `at` when they settle it whatever came before them,
// else followed from `known` on. No line of [known, at) may hold a NUL, a
// Ctrl-Z or a lone CR.
bool comment_state_at(const unsigned char* buf, size_t known, bool known_in, size_t at);
