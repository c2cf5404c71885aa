// v / 255.0 for every 8-bit channel value, looked up: the host's resampling
// and sampling read channels by the million a frame, and a division each was
// most of their cost.
#pragma once

namespace hostsim {

struct Unit8 {
    double v[256];
    Unit8() {
        for (int i = 0; i < 256; ++i) v[i] = i / 255.0;
    }
};
inline const Unit8 kUnit8;

}  // namespace hostsim
