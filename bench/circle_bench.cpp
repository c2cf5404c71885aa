// The same random filled circles drawn into a 1920x1080 8-bit frame by our
// CircleDrawer, by Cairo and by AGG; radius classes 2, 8, 32, 128 and 512
// pixels.
#include "BenchHost.h"
#include "VemaroCircleDrawer.h"
#include "VemaroRenderHelpers.h"
#include "VemaroSimd.h"
#include "World.h"

#include <agg_ellipse.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_p.h>
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Every drawer targets a frame of the same 1920 by 1080 size, so the timings compare like with
// like.
constexpr int kW = 1920, kH = 1080;

// One circle: its centre and radius in pixels, and its fill channels, each drawn from 0 to 1.
struct Disc {
    double x, y, r;
    float red, green, blue;
};

// Enough circles per class for a few milliseconds of work.
int countFor(int radius) {
    // Counts fall as the radius grows so that every class does a similar amount of work: 20000
    // circles of radius 2 against 4 of radius 512. Any radius not listed takes the last count.
    switch (radius) {
        case 2: return 20000;
        case 8: return 4000;
        case 32: return 400;
        case 128: return 40;
        default: return 4;
    }
}

// Each radius class is generated once on first use and then reused. Every drawer and every
// repetition therefore sees exactly the same circles.
const std::vector<Disc>& discs(int radius) {
    static std::vector<Disc> cache[5];
    // Radii other than 2, 8, 32 and 128 all share the last slot, together with its cached list.
    std::vector<Disc>& v = cache[radius == 2 ? 0 : radius == 8 ? 1 : radius == 32 ? 2 : radius == 128 ? 3 : 4];
    if (v.empty()) {
        // The seed depends only on the radius, so each class gets its own fixed sequence from run
        // to run.
        bench::Random rng(0x5eed0000u + static_cast<uint32_t>(radius));
        for (int i = 0, n = countFor(radius); i < n; ++i) {
            Disc d;
            d.x = rng.uniform(0, kW);
            d.y = rng.uniform(0, kH);
            // The radius is jittered by up to 20 percent each way. For example, class 32 yields
            // radii from 25.6 to 38.4.
            d.r = radius * rng.uniform(0.8, 1.2);
            d.red = static_cast<float>(rng.uniform(0, 1));
            d.green = static_cast<float>(rng.uniform(0, 1));
            d.blue = static_cast<float>(rng.uniform(0, 1));
            v.push_back(d);
        }
    }
    return v;
}

// With `record`, the drawing is told the frame is clear (as the frame driver
// tells it after clearing a strip), the record reset with the clearing.
void ours(benchmark::State& state, int threads, simd::Level level, bool record, double stroke) {
    // The vector-level cap is global. It is raised back to Avx512 at the end so that later
    // benchmarks are not held to this run's level.
    simd::setLevelCap(level);
    bench::Env& e = bench::env();
    e.threads(threads);
    // The radius class comes from the benchmark's single Arg.
    const int radius = static_cast<int>(state.range(0));
    hostsim::World frame(kW, kH, hostsim::Depth::Bits8, 0);
    std::vector<CircleDrawer::Pattern> patterns;
    // Patterns are built once, outside the timed loop, so only the drawing itself is measured.
    for (const Disc& d : discs(radius)) {
        CircleDrawer::Pattern p;
        p.x = d.x;
        p.y = d.y;
        p.radius = d.r;
        // The colour's first channel is opaque alpha, followed by the disc's red, green and blue.
        p.fill = {1.0f, d.red, d.green, d.blue};
        // The stroke colour rotates the fill's channels, so the ring differs from the fill it
        // surrounds.
        if (stroke > 0.0) {
            p.fillMode = 3;
            p.strokeWidth = stroke;
            p.stroke = {1.0f, d.blue, d.red, d.green};
        }
        patterns.push_back(p);
    }
    // The bands own disjoint rows: one record serves them all.
    raster::KnownClear known;
    for (auto _ : state) {
        // Clearing the frame and resetting the record are left out of the timing. The record is
        // reset to every row, 0 to kH, to match the frame that was just cleared.
        state.PauseTiming();
        frame.fill(PF_Pixel{0, 0, 0, 0});
        known.reset(0, kH);
        state.ResumeTiming();
        for (const CircleDrawer::Pattern& p : patterns) {
            // A fresh drawer is built per circle, matching one launch per circle.
            CircleDrawer d(&e.in, e.suites, 0, frame.get(), 0, p);
            if (record) d.known = &known;
            // Nothing is iterated when doRender reports no work. The launch uses all the requested
            // threads only when doMultithread agrees, otherwise one.
            if (d.doRender()) iterateGeneric(&e.in, e.suites, &d, d.doMultithread(threads) ? threads : 1);
        }
        // This keeps the compiler from treating the frame writes as dead.
        benchmark::ClobberMemory();
    }
    simd::setLevelCap(simd::Level::Avx512);
}

// With a stroke: the ring from the radius out to the radius plus the width,
// the fill over it.
void cairo(benchmark::State& state, double stroke) {
    const int radius = static_cast<int>(state.range(0));
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
    cairo_t* cr = cairo_create(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    // The stride can exceed four bytes times the width, so the clear size is taken from Cairo's
    // stride rather than from kW.
    const std::size_t bytes = std::size_t(cairo_image_surface_get_stride(s)) * kH;
    for (auto _ : state) {
        state.PauseTiming();
        // Cairo requires a flush before its pixels are touched directly, and mark_dirty afterwards
        // so that it drops any cached view of them.
        cairo_surface_flush(s);
        std::memset(data, 0, bytes);
        cairo_surface_mark_dirty(s);
        state.ResumeTiming();
        for (const Disc& d : discs(radius)) {
            if (stroke > 0.0) {
                cairo_set_source_rgb(cr, d.blue, d.red, d.green);
                cairo_set_line_width(cr, stroke);
                cairo_new_sub_path(cr);
                // The path runs through the middle of the ring. For radius 32 and stroke 20, the
                // arc has radius 42 and the 20-pixel line covers radii 32 to 52.
                cairo_arc(cr, d.x + 0.5, d.y + 0.5, d.r + stroke / 2, 0, 2 * M_PI);
                cairo_stroke(cr);
            }
            cairo_set_source_rgb(cr, d.red, d.green, d.blue);
            cairo_arc(cr, d.x + 0.5, d.y + 0.5, d.r, 0, 2 * M_PI);
            cairo_fill(cr);
        }
        // This flush makes Cairo finish writing to the surface before the iteration's time stops.
        cairo_surface_flush(s);
        benchmark::ClobberMemory();
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

void agg(benchmark::State& state) {
    const int radius = static_cast<int>(state.range(0));
    // 8-bit RGBA rows, tightly packed at four bytes per pixel, which gives the stride kW times 4.
    std::vector<unsigned char> buffer(std::size_t(kW) * kH * 4);
    agg::rendering_buffer rbuf(buffer.data(), kW, kH, kW * 4);
    agg::pixfmt_rgba32 pixf(rbuf);
    agg::renderer_base<agg::pixfmt_rgba32> rb(pixf);
    agg::rasterizer_scanline_aa<> ras;
    agg::scanline_p8 sl;
    for (auto _ : state) {
        state.PauseTiming();
        std::memset(buffer.data(), 0, buffer.size());
        state.ResumeTiming();
        for (const Disc& d : discs(radius)) {
            // The same half-pixel centre offset as the Cairo drawing, so that both libraries place
            // each circle alike.
            agg::ellipse circle(d.x + 0.5, d.y + 0.5, d.r, d.r);
            // The rasteriser is reset per circle, so each render fills only the current ellipse
            // rather than every path added so far.
            ras.reset();
            ras.add_path(circle);
            agg::render_scanlines_aa_solid(ras, sl, rb, agg::rgba8(agg::rgba(d.red, d.green, d.blue)));
        }
        benchmark::ClobberMemory();
    }
}

const int kRadii[] = {2, 8, 32, 128, 512};

// Registration runs during static initialisation through this lambda. The bool exists only to
// force the call.
const bool registered = [] {
    for (int r : kRadii) {
        // One thread, the widest vector level, the clear record in use, and no stroke.
        benchmark::RegisterBenchmark("Circle/ours", ours, 1, simd::Level::Avx512, true, 0.0)
            ->Arg(r)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("Circle/cairo", cairo, 0.0)->Arg(r)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark("Circle/agg", agg)->Arg(r)->Unit(benchmark::kMillisecond)->UseRealTime();
        // The suffix matches the name the benchmark library gives an Arg run, for example
        // "Circle/ours/32", so addRatio can pair the results.
        const std::string arg = "/" + std::to_string(r);
        bench::addRatio("circles r" + std::to_string(r) + " ours/cairo", "Circle/ours" + arg, "Circle/cairo" + arg);
        bench::addRatio("circles r" + std::to_string(r) + " ours/agg", "Circle/ours" + arg, "Circle/agg" + arg);
        // The same drawing with the pixel loops held to the portable path.
        benchmark::RegisterBenchmark("Circle/ours_portable", ours, 1, simd::Level::Portable, true, 0.0)
            ->Arg(r)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        // This ratio pairs each Avx512-capped run with its portable twin at the same radius.
        bench::addRatio("circles r" + std::to_string(r) + " widest vector level/portable", "Circle/ours" + arg,
                        "Circle/ours_portable" + arg);
        // The same drawing not told the frame is clear.
        benchmark::RegisterBenchmark("Circle/ours_unknown", ours, 1, simd::Level::Avx512, false, 0.0)
            ->Arg(r)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        // This ratio isolates what the clear record saves: both rows draw the same circles at the
        // same level.
        bench::addRatio("circles r" + std::to_string(r) + " known clear/unknown", "Circle/ours" + arg,
                        "Circle/ours_unknown" + arg);
        // Filled, with the effect's default stroke of 20 pixels.
        benchmark::RegisterBenchmark("Circle/ours_stroked", ours, 1, simd::Level::Avx512, true, 20.0)
            ->Arg(r)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        // Cairo takes only the stroke width. It draws the stroke ring and then the fill, matching
        // fillMode 3 on our side.
        benchmark::RegisterBenchmark("Circle/cairo_stroked", cairo, 20.0)
            ->Arg(r)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        bench::addRatio("circles r" + std::to_string(r) + " stroked 20 px ours/cairo", "Circle/ours_stroked" + arg,
                        "Circle/cairo_stroked" + arg);
    }
    // Large circles on the host's threads, each circle its own launch split
    // by the rasteriser's doMultithread: the schedule frames no longer use
    // (they draw in one launch; see draw_bench.cpp's "draw circles" rows).
    for (int r : {128, 512})
        for (int t : {2, 4, 8}) {
            // The thread count goes into the name, for example "Circle/ours_threads4", so each
            // count is its own benchmark.
            const std::string name = "Circle/ours_threads" + std::to_string(t);
            const std::string arg = "/" + std::to_string(r);
            benchmark::RegisterBenchmark(name.c_str(), ours, t, simd::Level::Avx512, true, 0.0)
                ->Arg(r)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            // Each ratio divides the one-thread time by the time at t threads, for radii 128 and
            // 512 only.
            bench::addRatio(
                "circles r" + std::to_string(r) + " a launch per circle, 1 thread / " + std::to_string(t) + " threads",
                "Circle/ours" + arg, name + arg);
        }
    // The value itself is unused.
    return true;
}();

}  // namespace
