// v / 255.0 for every 8-bit channel value, looked up: the host's resampling
// and sampling read channels by the million a frame, and a division each was
// most of their cost.
#pragma once

namespace hostsim {

// Made by the compiler, so that it is ready before any static initialiser
// could use it.
struct Unit8 {
    double v[256];
    constexpr Unit8() : v{} {
        for (int i = 0; i < 256; ++i) v[i] = i / 255.0;
    }
};
inline constexpr Unit8 kUnit8{};

}  // namespace hostsim
