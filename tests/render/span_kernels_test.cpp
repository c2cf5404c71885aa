// The circle and line edge kernels at every vector level the processor has:
// the same random inputs give the same alphas as the plain per-pixel formulas,
// to the bit, and whole drawings give the same bytes.
#include "DrawCircle.h"
#include "VemaroBlend.h"
#include "VemaroSimd.h"
#include "VemaroSpanKernels.h"
#include "line_fixture.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using hostsim::Depth;
using hostsim::World;

namespace {

// The depth's alpha of a value, as the drawers convert it.
float alphaOf(double full, double a) {
    // The 0.0 entry of kFulls falls through to the float depth, so trial % 3 == 2 in the circle
    // tests (and (trial / 3) % 3 == 2 in the line test) checks float alphas.
    if (full == 255.0) return raster::Depth<PF_Pixel>::alpha(a);
    if (full == 32768.0) return raster::Depth<PF_Pixel16>::alpha(a);
    return raster::Depth<PF_PixelFloat>::alpha(a);
}

// Compares representations rather than values, so -0.0 differs from 0.0 and a NaN matches only a
// NaN with the same bits; a kernel must reproduce the formula exactly, not just numerically.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Rng {
    // Fixed seed: each test sees the same sequence on every run, so a failing trial number
    // repeats.
    std::mt19937_64 g{2024};
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(g); }
    // n must be positive; the result lies in [0, n).
    int below(int n) { return static_cast<int>(g() % static_cast<uint64_t>(n)); }
    // Mostly plain values; now and then one on an edge's half-pixel ends,
    // exactly 0, or another value a test meets (a bound, 1).
    double value(double lo, double hi, double edge, double other = 1.0) {
        // Each special case comes one time in twelve; the other eight of twelve draws are uniform
        // in [lo, hi).
        switch (below(12)) {
            case 0: return edge - 0.5;
            case 1: return edge + 0.5;
            case 2: return 0.0;
            case 3: return other;
            default: return uniform(lo, hi);
        }
    }
};

// Cycled by trial index, so every depth is exercised with the same random mix.
constexpr double kFulls[] = {255.0, 32768.0, 0.0};
// An occasional NaN opacity checks that the kernel carries NaN through to the same bits as the
// formula.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// Random runs, odd lengths included (the vector tails), against the formula
// of each pixel written out with the drawers' own coverage and alpha helpers.
TEST(SpanKernels, CircleFillAlphasAreThePerPixelFormula) {
    // Declared outside atEveryLevel, so each level continues the sequence and gets different
    // inputs rather than repeating the first level's.
    Rng rng;
    atEveryLevel([&] {
        const spans::Kernels& k = spans::kernels();
        for (int trial = 0; trial < 3000; ++trial) {
            // r may come out negative (down to -1), exactly 0, R/2 ± 0.5, or 1, besides plain
            // values below R.
            const double R = rng.uniform(0.0, 40.0), r = rng.value(-1.0, R, R * 0.5);
            const double opacity = trial % 97 == 0 ? kNaN : rng.value(0.0, 1.2, 1.0);
            // The third value thins a ring narrower than half a pixel, e.g. R = 10, r = 9.8 gives
            // clamp01(0.4) = 0.4.
            spans::CircleFill f{R,
                                r,
                                raster::clamp01(2 * (R - r)),
                                opacity,
                                (r - 0.5) / std::sqrt(2.0),
                                (R + 0.5) * (R + 0.5),
                                kFulls[trial % 3]};
            // Lengths 1 to 40 include every remainder of the vector widths, so partial tails are
            // covered.
            const A_long n = 1 + rng.below(40);
            std::vector<double> sq(n), dist(n);
            for (A_long c = 0; c < n; ++c) {
                // Distances cluster at R ± 0.5 and sometimes equal innerSafe exactly, which tests
                // the strict less-than of the hole rule below.
                dist[c] = rng.value(0.0, R + 2.0, R, f.innerSafe);
                sq[c] = dist[c] * dist[c];
            }
            const double ady = rng.value(0.0, R + 1.0, r), ady2 = ady * ady;
            // Pixels of one row (half of them crossing the hole), and pixels
            // of several rows in one call, each with its own row's square.
            std::vector<double> rowSq(n);
            for (A_long c = 0; c < n; ++c) {
                const double a = rng.value(0.0, R + 1.0, R);
                rowSq[c] = a * a;
            }
            // Alternates so half the single-row calls may skip pixels inside the hole and half
            // must not.
            const bool inHole = trial % 2 == 0;
            std::vector<float> alpha(n + spans::kPad);
            // Both calls write into the same buffer; each is checked before the next overwrites
            // it.
            for (bool rows : {false, true}) {
                if (rows)
                    k.circleFillRows(f, sq.data(), rowSq.data(), n, alpha.data());
                else
                    k.circleFill(f, sq.data(), dist.data(), n, ady2, inHole, alpha.data());
                for (A_long c = 0; c < n; ++c) {
                    // The multi-row call adds each column's own row square; the single-row call
                    // adds the one shared ady2.
                    const double d2 = sq[c] + (rows ? rowSq[c] : ady2);
                    float want = 0.0f;
                    // A pixel is zero when beyond the outer bound, or, only in the single-row
                    // call, when the row is flagged in the hole and the column's distance is below
                    // innerSafe.
                    if (!(d2 > f.bound) && !(!rows && inHole && dist[c] < f.innerSafe)) {
                        const double d = std::sqrt(d2);
                        // The factors are multiplied in this order; since the check is to the bit,
                        // a kernel that grouped them differently could round differently and fail.
                        want = alphaOf(f.full, raster::covOut(d, R) * f.ringFactor * raster::covIn(d, r) * opacity);
                    }
                    ASSERT_TRUE(sameBits(alpha[c], want)) << (rows ? "rows, " : "") << "trial " << trial << " column "
                                                          << c << ": " << alpha[c] << " vs " << want;
                }
            }
        }
    });
}

TEST(SpanKernels, LineAlphasAreThePerPixelFormula) {
    using raster::covOut;
    Rng rng;
    atEveryLevel([&] {
        const spans::Kernels& k = spans::kernels();
        for (int trial = 0; trial < 3000; ++trial) {
            // Axis-aligned now and then, where distances fall on the edges.
            const double phase = trial % 4 == 0 ? 0.0 : rng.uniform(0.0, 7.0), L = rng.uniform(0.0, 30.0),
                         T = rng.uniform(0.0, 8.0);
            // Every fifth trial has zero width, making the two outer half-lengths equal L and T.
            const double w = trial % 5 == 0 ? 0.0 : rng.uniform(0.0, 4.0);
            const double opacity = trial % 101 == 0 ? kNaN : rng.value(0.0, 1.2, 1.0);
            // Mode cycles 1, 2, 3 with trial, while the depth index uses trial / 3, so trials 0 to
            // 8 pair each mode with each depth.
            const int mode = 1 + trial % 3;
            spans::LineEdge e{
                std::cos(phase), std::sin(phase),         L,   T, L + w, T + w, raster::clamp01(L < T ? L : T),
                opacity,         kFulls[(trial / 3) % 3], mode};
            const A_long n = 1 + rng.below(40);
            std::vector<double> off(n);
            for (A_long c = 0; c < n; ++c) off[c] = rng.value(-35.0, 35.0, L);
            // bu and bv are the row offset dy rotated into the line's axes; adding a0·off and
            // a2·off per column gives the pixel's signed offsets along each axis.
            const double dy = rng.value(-35.0, 35.0, T), bu = -e.a2 * dy, bv = e.a0 * dy;
            std::vector<float> alpha(n + spans::kPad), alpha2(n + spans::kPad);
            // alpha2 is only meaningful in mode 3 and is only checked there.
            k.line(e, off.data(), n, bu, bv, alpha.data(), alpha2.data());
            for (A_long c = 0; c < n; ++c) {
                const double u = std::fabs(e.a0 * off[c] + bu), v = std::fabs(e.a2 * off[c] + bv);
                float want = 0.0f, want2 = 0.0f;
                // Mode 1 scales the body coverage by thin, which is min(L, T) clamped to [0, 1].
                if (mode == 1) want = alphaOf(e.full, covOut(u, L) * e.thin * covOut(v, T) * opacity);
                // Mode 2 keeps only the band between the inner and the widened rectangle: one
                // minus the inner coverage, times the outer coverage.
                if (mode == 2)
                    want = alphaOf(e.full,
                                   (1.0 - covOut(u, L) * covOut(v, T)) * covOut(u, e.Ls) * covOut(v, e.Ts) * opacity);
                // Mode 3 returns both coverages apart and without opacity.
                if (mode == 3) {
                    want = alphaOf(e.full, covOut(u, L) * covOut(v, T));
                    want2 = alphaOf(e.full, covOut(u, e.Ls) * covOut(v, e.Ts));
                    ASSERT_TRUE(sameBits(alpha2[c], want2)) << "trial " << trial << " column " << c;
                }
                ASSERT_TRUE(sameBits(alpha[c], want))
                    << "trial " << trial << " mode " << mode << " column " << c << ": " << alpha[c] << " vs " << want;
            }
        }
    });
}

namespace {

// Random circles and lines of every fill mode, blend mode and quality over a
// background of transparent, opaque and partly transparent runs.
class SpanDrawings : public RenderFixture {
protected:
    // The same drawing at every level; each compared with the plain level's.
    template <class Draw>
    void compare(Depth depth, Draw draw) {
        // The reference is drawn once at the Portable level; every level's drawing is compared
        // with it.
        World plain(150, 110, depth);
        // Both worlds get the same background argument, so they start equal.
        fillWithRuns(plain, 7);
        simd::setLevelCap(simd::Level::Portable);
        draw(plain);
        atEveryLevel([&] {
            World w(150, 110, depth);
            fillWithRuns(w, 7);
            draw(w);
            ASSERT_TRUE(sameWorld(w, plain));
        });
    }
};

Color randomColor(Rng& rng) {
    // Each channel, alpha included, is uniform in [0, 1).
    return {static_cast<float>(rng.uniform(0.0, 1.0)), static_cast<float>(rng.uniform(0.0, 1.0)),
            static_cast<float>(rng.uniform(0.0, 1.0)), static_cast<float>(rng.uniform(0.0, 1.0))};
}

}  // namespace

TEST_F(SpanDrawings, CirclesAreTheSameAtEveryLevel) {
    for (Depth depth : {Depth::Bits8, Depth::Bits16, Depth::Float}) {
        SCOPED_TRACE("depth " + std::to_string(static_cast<int>(depth)));
        compare(depth, [&](World& w) {
            // A fresh Rng per call of the lambda makes every level draw exactly the same shapes as
            // the reference.
            Rng rng;
            for (int k = 0; k < 90; ++k) {
                // Every ninth circle draws its third argument from [0, 1.5) rather than [0, 70),
                // and every fourth gets a nonzero fifth argument.
                CircleDrawer::Pattern p = circle(
                    rng.uniform(-20, 170), rng.uniform(-20, 130), k % 9 == 0 ? rng.uniform(0, 1.5) : rng.uniform(0, 70),
                    1 + k % 3, k % 4 == 0 ? rng.uniform(0, 0.98) : 0.0, rng.uniform(0, 6), rng.uniform(0.2, 1.0));
                p.fill = randomColor(rng);
                p.stroke = randomColor(rng);
                // Blend modes cycle through 1 to 15.
                p.blendMode = 1 + k % 15;
                // The last argument is true for k = 5, 16, 27, and so on.
                ASSERT_EQ(drawCircle(&in, *suites, w, p, k % 11 == 5), PF_Err_NONE);
            }
        });
    }
}

TEST_F(SpanDrawings, LinesAreTheSameAtEveryLevel) {
    for (Depth depth : {Depth::Bits8, Depth::Bits16, Depth::Float}) {
        SCOPED_TRACE("depth " + std::to_string(static_cast<int>(depth)));
        compare(depth, [&](World& w) {
            Rng rng;
            for (int k = 0; k < 90; ++k) {
                LineDrawer::Pattern p =
                    line(rng.uniform(-20, 170), rng.uniform(-20, 130), k % 7 == 0 ? 0.25 : rng.uniform(0, 120),
                         k % 5 == 0 ? rng.uniform(0, 1) : rng.uniform(0, 25), rng.uniform(0, 7), 1 + k % 3,
                         k % 6 == 0 ? 0.0 : rng.uniform(0, 5), rng.uniform(0.2, 1.0));
                p.fill = randomColor(rng);
                p.stroke = randomColor(rng);
                p.blendMode = 1 + k % 15;
                ASSERT_EQ(drawLine(&in, *suites, w, p, k % 11 == 5), PF_Err_NONE);
            }
        });
    }
}

TEST(SpanKernels, CircleStrokeAlphasAreThePerPixelRule) {
    using raster::covIn;
    using raster::covOut;
    Rng rng;
    atEveryLevel([&] {
        const spans::Kernels& k = spans::kernels();
        for (int trial = 0; trial < 3000; ++trial) {
            // Every seventh trial puts r just 0.05 inside R, so the last initializer, R - r < 0.1,
            // holds.
            const double R = rng.uniform(0.0, 40.0), r = trial % 7 == 0 ? R - 0.05 : rng.value(-1.0, R, R * 0.5);
            // Every ninth trial has zero width; s and S are r and R pushed outward by w.
            const double w = trial % 9 == 0 ? 0.0 : rng.uniform(0.0, 6.0), s = r - w, S = R + w;
            const double opacity = trial % 97 == 0 ? kNaN : rng.value(0.0, 1.2, 1.0);
            const spans::CircleStroke c{R,
                                        r,
                                        s,
                                        S,
                                        R > 0.001 ? raster::clamp01(2 * (R - r)) : 0.0,
                                        w != 0.0 ? raster::clamp01(2 * (S - s)) : 0.0,
                                        opacity,
                                        (S + 0.5) * (S + 0.5),
                                        kFulls[trial % 3],
                                        trial % 2 == 0,
                                        R - r < 0.1};
            const A_long n = 1 + rng.below(40);
            std::vector<double> sq(n);
            for (double& v : sq) {
                // Distances cluster near R in half the trials and near r in the others, and
                // sometimes equal S + 0.5, the edge of the bound.
                const double d = rng.value(0.0, S + 2.0, trial % 4 < 2 ? R : r, S + 0.5);
                v = d * d;
            }
            const double dy = rng.value(0.0, S + 1.0, R), dy2 = dy * dy;
            std::vector<float> alpha(n + spans::kPad), alpha2(n + spans::kPad);
            k.circleStroke(c, sq.data(), n, dy2, alpha.data(), alpha2.data());
            for (A_long i = 0; i < n; ++i) {
                const double d2 = sq[i] + dy2, d = std::sqrt(d2);
                float want = 0.0f, want2 = 0.0f;
                // Beyond the bound both alphas stay zero.
                if (d2 > c.bound) {
                } else if (c.strokeOnly) {
                    double a = 0.0, b = 0.0;
                    // A thin ring covers s to S as one band; otherwise only the outer band (past R
                    // - 0.5) or the inner band (inside r + 0.5) gets coverage, and pixels between
                    // them stay zero.
                    if (c.thinRing)
                        a = covOut(d, S), b = covIn(d, s);
                    else if (d > R - 0.5)
                        a = covOut(d, S), b = covIn(d, R);
                    else if (d < r + 0.5)
                        a = covOut(d, r), b = covIn(d, s);
                    want = alphaOf(c.full, a * b * c.strokeFactor * opacity);
                } else {
                    const double f = covOut(d, R) * c.ringFactor * covIn(d, r);
                    // A pixel fully inside the fill takes the fill with opacity and marks the
                    // stroke alpha -1; otherwise the fill and stroke coverages are returned apart,
                    // without opacity.
                    if (f > 0.999999) {
                        want = alphaOf(c.full, f * opacity);
                        want2 = -1.0f;
                    } else {
                        want = alphaOf(c.full, f);
                        want2 = alphaOf(c.full, covOut(d, S) * c.strokeFactor * covIn(d, s));
                    }
                }
                ASSERT_TRUE(sameBits(alpha[i], want)) << "trial " << trial << " column " << i;
                // Stroke-only calls do not define alpha2, so it is checked only when a fill is
                // drawn too.
                if (!c.strokeOnly) {
                    ASSERT_TRUE(sameBits(alpha2[i], want2)) << "trial " << trial << " column " << i;
                }
            }
        }
    });
}

// Strokes and fills with strokes, at every level, against the plain rule.
TEST_F(SpanDrawings, StrokedCirclesFollowThePlainRule) {
    for (Depth depth : {Depth::Bits8, Depth::Bits16, Depth::Float}) {
        SCOPED_TRACE("depth " + std::to_string(static_cast<int>(depth)));
        atEveryLevel([&] {
            // The fast world goes through drawCircle; the plain world is drawn by the per-pixel
            // reference on the same background.
            World fast(150, 110, depth), plain(150, 110, depth);
            fillWithRuns(fast, 3);
            fillWithRuns(plain, 3);
            Rng rng;
            for (int k = 0; k < 60; ++k) {
                CircleDrawer::Pattern p = circle(rng.uniform(-20, 170), rng.uniform(-20, 130),
                                                 k % 9 == 0 ? rng.uniform(0, 1.5) : rng.uniform(0, 50), 2 + k % 2,
                                                 k % 3 == 0 ? rng.uniform(0, 0.99) : 0.0,
                                                 k % 5 == 0 ? 0.0 : rng.uniform(0, 6), rng.uniform(0.2, 1.0));
                p.fill = randomColor(rng);
                p.stroke = randomColor(rng);
                p.blendMode = 1 + k % 15;
                ASSERT_EQ(drawCircle(&in, *suites, fast, p), PF_Err_NONE);
                CircleDrawer d(&in, *suites, 0, plain.get(), static_cast<int>(depth), p);
                // When doRender returns false nothing is drawn on the plain world and no
                // comparison is made for this circle.
                if (!d.doRender()) continue;
                // The reference is instantiated for the pixel type matching the depth.
                if (depth == Depth::Bits8) plainStroke<PF_Pixel>(plain, d);
                if (depth == Depth::Bits16) plainStroke<PF_Pixel16>(plain, d);
                if (depth == Depth::Float) plainStroke<PF_PixelFloat>(plain, d);
                ASSERT_TRUE(sameWorld(fast, plain)) << "circle " << k;
            }
        });
    }
}
