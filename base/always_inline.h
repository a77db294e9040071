// The per-frame paths (poses, vsync, hand getters, camera delivery) rely on
// their small helpers folding into the exported functions that use them.
#ifndef KAVRO_BASE_ALWAYS_INLINE_H
#define KAVRO_BASE_ALWAYS_INLINE_H

#define KAVRO_ALWAYS_INLINE inline __attribute__((always_inline))

#endif  // KAVRO_BASE_ALWAYS_INLINE_H
