// Whether this build runs under ThreadSanitizer (gcc's and clang's ways of
// saying so), for the few places that must act otherwise under it: then
// ZELK_THREAD_SANITIZER is defined.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define ZELK_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZELK_THREAD_SANITIZER 1
#endif
#endif
