// Marks a hot signal-processing function to be compiled twice on x86-64: for
// processors with AVX2 and FMA (x86-64-v3) and for the baseline; the loader
// picks one once, by the processor it runs on. Elsewhere it marks nothing,
// and under ThreadSanitizer neither: the loader runs the picking resolver
// while it relocates, before the sanitizer's runtime is up, and the
// resolver's instrumented entry then crashes every program at its start.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(__ELF__) && \
    !defined(__SANITIZE_THREAD__)
#define TALVORO_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define TALVORO_VECTOR_CLONES
#endif
