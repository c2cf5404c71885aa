/*
 * Tests the simulated host's 8-bit, 16-bit and float sampling suites against expected pixels and
 * brute-force box averages. Each test takes a suite through the host's registry, points a
 * PF_SampPB at a World, and checks results, faults, violations and the Sampling object's table
 * counts. Coordinates are 16.16 fixed point, so 65536 is one pixel and whole numbers fall on pixel
 * centres. Area sampling builds one table per world; the tests count builds to see when a table is
 * kept, forgotten, found stale or evicted.
 */
#include "Sampling.h"
#include "World.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using hostsim::Depth;
using hostsim::Host;
using hostsim::Sampling;
using hostsim::World;

// Fetches version 1 of the named suite and fails the test, without stopping it, if the registry
// reports an error.
template <class Suite>
const Suite* acquire(Host& host, const char* name) {
    const void* s = nullptr;
    EXPECT_EQ(host.suites().acquire(name, 1, &s), kSPNoError);
    return static_cast<const Suite*>(s);
}

TEST(HostSampling, NearestAndBilinearAddressPixelCentresWithTransparentOutside) {
    Host host;
    // Logging is turned on so that the six calls below can be counted at the end.
    host.get<Sampling>().logRequests(true);
    auto* s8 = acquire<PF_Sampling8Suite1>(host, kPFSampling8Suite);
    World w(2, 1, Depth::Bits8);
    w.at<PF_Pixel>(0, 0) = {255, 200, 0, 0};
    w.at<PF_Pixel>(1, 0) = {255, 0, 100, 0};
    PF_SampPB pb{};
    pb.src = w.get();
    PF_Pixel p{};
    ASSERT_EQ(s8->subpixel_sample(nullptr, 0, 0, &pb, &p), PF_Err_NONE);
    EXPECT_EQ((std::array<int, 4>{p.alpha, p.red, p.green, p.blue}), (std::array<int, 4>{255, 200, 0, 0}));
    // At x = 0.5 each pixel weighs one half: red (200 + 0) / 2 = 100, green (0 + 100) / 2 = 50.
    s8->subpixel_sample(nullptr, 1 << 15, 0, &pb, &p);  // halfway between the two
    EXPECT_EQ((std::array<int, 4>{p.alpha, p.red, p.green, p.blue}), (std::array<int, 4>{255, 100, 50, 0}));
    // Half a pixel beyond the last: half coverage, the colour itself (premultiplied weighting).
    s8->subpixel_sample(nullptr, 3 << 15, 0, &pb, &p);
    EXPECT_EQ((std::array<int, 4>{p.alpha, p.red, p.green, p.blue}), (std::array<int, 4>{128, 0, 100, 0}));
    // A whole pixel above the only row is fully outside, so the sample is transparent.
    s8->subpixel_sample(nullptr, 0, -65536, &pb, &p);
    EXPECT_EQ(p.alpha, 0);
    // Just below x = 0.5 still rounds to pixel 0, whose red is 200.
    s8->nn_sample(nullptr, (1 << 15) - 1, 0, &pb, &p);
    EXPECT_EQ(p.red, 200);
    s8->nn_sample(nullptr, 1 << 15, 0, &pb, &p);  // a half rounds up
    EXPECT_EQ(p.green, 100);
    EXPECT_EQ(host.get<Sampling>().requests().size(), 6u);
    host.suites().release(kPFSampling8Suite, 1);
}

TEST(HostSampling, AreaAverageMatchesBruteForceAndBuildsOneTablePerWorld) {
    Host host;
    auto* sf = acquire<PF_SamplingFloatSuite1>(host, kPFSamplingFloatSuite);
    World w(7, 5, Depth::Float);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) w.at<PF_PixelFloat>(x, y) = {1.0f, float(x), float(y), float(x * y)};
    PF_SampPB pb{};
    pb.src = w.get();
    // Radii are 16.16 too: 3 << 15 is 1.5 px, and 1 << 16 is 1 px.
    pb.x_radius = 3 << 15;  // 1.5 px: three columns
    pb.y_radius = 1 << 16;  // 1 px: three rows
    // Centres run one pixel past every edge, so boxes that are partly or wholly outside are
    // checked as well.
    for (int cy = -1; cy <= 5; ++cy)
        for (int cx = -1; cx <= 7; ++cx) {
            double a = 0, r = 0, g = 0, b = 0;
            for (int y = cy - 1; y <= cy + 1; ++y)
                for (int x = cx - 1; x <= cx + 1; ++x)
                    if (x >= 0 && y >= 0 && x < 7 && y < 5) a += 1, r += x, g += y, b += x * y;
            PF_PixelFloat p{};
            ASSERT_EQ(sf->area_sample_float(nullptr, cx * 65536, cy * 65536, &pb, &p), PF_Err_NONE);
            EXPECT_NEAR(p.alpha, a / 9, 1e-6);
            if (a > 0) {
                EXPECT_NEAR(p.red, r / a, 1e-5);
                EXPECT_NEAR(p.green, g / a, 1e-5);
                EXPECT_NEAR(p.blue, b / a, 1e-5);
            }
        }
    // All 63 samples share one table.
    EXPECT_EQ(host.get<Sampling>().tableBuilds(), 1);
    // Forgetting the world drops its table, so the next sample builds a second.
    host.get<Sampling>().forget(w.get());
    PF_PixelFloat p{};
    sf->area_sample_float(nullptr, 0, 0, &pb, &p);
    EXPECT_EQ(host.get<Sampling>().tableBuilds(), 2);
    // Repainted: the probe notices and the average follows the new pixels.
    w.fill(PF_PixelFloat{1.0f, 0.5f, 0.5f, 0.5f});
    sf->area_sample_float(nullptr, 3 * 65536, 2 * 65536, &pb, &p);
    EXPECT_EQ(host.get<Sampling>().tableBuilds(), 3);
    EXPECT_FLOAT_EQ(p.red, 0.5f);
    host.suites().release(kPFSamplingFloatSuite, 1);
}

TEST(HostSampling, FaultsAndMissingSourceAreReported) {
    Host host;
    auto* s16 = acquire<PF_Sampling16Suite1>(host, kPFSampling16Suite);
    World w(1, 1, Depth::Bits16);
    PF_SampPB pb{};
    pb.src = w.get();
    PF_Pixel16 p{};
    // The first call to area_sample16 returns the injected error 7.
    host.faults().failCall("area_sample16", 1, 7);
    EXPECT_EQ(s16->area_sample16(nullptr, 0, 0, &pb, &p), 7);
    PF_SampPB none{};
    // A PF_SampPB without a source fails and is recorded as the one violation.
    EXPECT_NE(s16->nn_sample16(nullptr, 0, 0, &none, &p), PF_Err_NONE);
    EXPECT_EQ(host.violations().size(), 1u);
    host.suites().release(kPFSampling16Suite, 1);
}

// Tables beyond the budget are dropped, oldest first, and built again when
// their world is sampled again, to the same averages.
TEST(HostSampling, TablesBeyondTheBudgetAreBuiltAgain) {
    Host host;
    auto* s8 = acquire<PF_Sampling8Suite1>(host, kPFSampling8Suite);
    World a(7, 5, Depth::Bits8), b(7, 5, Depth::Bits8);
    a.fill(PF_Pixel{255, 10, 20, 30});
    b.fill(PF_Pixel{255, 40, 50, 60});
    b.at<PF_Pixel>(3, 2) = {255, 250, 50, 60};
    // The budget fits just one 7 x 5 table, so a second world's table pushes out the first.
    host.get<Sampling>().setTableBytes(8 * 6 * 32);  // one table of a 7 x 5 world
    PF_SampPB pb{};
    pb.x_radius = pb.y_radius = 1 << 16;
    auto average = [&](World& w) {
        pb.src = w.get();
        PF_Pixel p{};
        EXPECT_EQ(s8->area_sample(nullptr, 3 << 16, 2 << 16, &pb, &p), PF_Err_NONE);
        return p;
    };
    const PF_Pixel fromA = average(a);
    EXPECT_EQ(fromA.red, 10);
    const PF_Pixel fromB = average(b);
    // The 3 x 3 box around (3, 2) holds eight reds of 40 and one of 250: 570 / 9 = 63.3, which
    // rounds to 63.
    EXPECT_EQ(fromB.red, 63);  // (8 * 40 + 250) / 9, rounded
    EXPECT_EQ(host.get<Sampling>().tableBuilds(), 2);
    EXPECT_EQ(average(a).red, fromA.red);  // a's table was dropped for b's
    EXPECT_EQ(host.get<Sampling>().tableBuilds(), 3);
    EXPECT_EQ(average(a).red, fromA.red);  // and is kept while it fits
    EXPECT_EQ(host.get<Sampling>().tableBuilds(), 3);
    host.suites().release(kPFSampling8Suite, 1);
}

}  // namespace
