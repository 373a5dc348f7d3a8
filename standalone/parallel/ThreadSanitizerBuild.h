// Defines LUMIVANE_THREAD_SANITIZER in builds instrumented by the thread sanitizer (GCC or clang).
#pragma once

#if defined(__SANITIZE_THREAD__)
#define LUMIVANE_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LUMIVANE_THREAD_SANITIZER 1
#endif
#endif
