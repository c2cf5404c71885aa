/*
 * Implements --frames. It checks the output pattern, sets up a scene file or the built-in default
 * scene, confirms that the last frame fits the host's 32-bit time, applies any downsampling, then
 * renders each frame through SmartRender and writes it as PNG or EXR at the path framePath builds.
 * Progress reports each written frame on the error stream, and its interrupt ends the bar's line
 * before an error message. On an out-of-memory error, renderFailure reads the current parameter
 * values by key to name the layout or repeater that asked for too much. The loop stops at the
 * first failed frame and names the frames written so far; sequence and global setdown then run and
 * reportMisuse sets the exit status.
 */
#include "RenderFrames.h"

#include "Comp.h"
#include "FrameFile.h"
#include "Messages.h"
#include "ParamKeys.h"
#include "ParamList.h"
#include "Scene.h"
#include "SmartRender.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace tools {

// setUpDefaultOrFile applies this text when no scene path is given; parameters are named by label
// or by index, and "Transition Scale" is animated from 30 at frame 0 to 100 at frame 50.
const char* const kDefaultScene = R"({
  "composition": {
    "frameDuration": [1, 25],
    "bitDepth": 8,
    "effectLayer": {"name": "background", "width": 640, "height": 360, "duration": 10}
  },
  "params": [
    {"param": "Pattern", "value": "Grid"},
    {"param": 36, "value": 64},
    {"param": 40, "value": 15},
    {"param": "Shape Number", "value": 2},
    {"param": "Size 1", "value": 40},
    {"param": "Color 1", "value": "#f2a33a"},
    {"param": "Randomize Hue 1", "value": 40},
    {"param": 227, "value": "Polygon"},
    {"param": "Size 2", "value": 34},
    {"param": "Sides 2", "value": 5},
    {"param": "Color 2", "value": "#3a7bd5"},
    {"param": "Transition Scale", "keyframes": [{"frame": 0, "value": 30}, {"frame": 50, "value": 100}]}
  ]
})";

namespace {

bool parseWhole(const char* begin, const char* end, long& v) {
    // Requiring a leading digit rejects empty text, signs and spaces, so "-3" or "3-" fail as
    // ranges rather than being read as negative numbers.
    if (begin == end || !std::isdigit(static_cast<unsigned char>(*begin))) return false;
    // The copy ends the text at end, so strtol cannot run on past a dash into the other half of a
    // range.
    std::string text(begin, end);
    char* stop = nullptr;
    // strtol sets errno only on overflow, so it is cleared first to tell overflow apart from an
    // earlier error.
    errno = 0;
    v = std::strtol(text.c_str(), &stop, 10);
    // Success needs no overflow, every character used and a value of at most one billion.
    return errno == 0 && *stop == '\0' && v <= 1000000000L;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A dot before the last slash belongs to a directory, so "out.d/frame" has no extension, while
// "frame_####.PNG" gives ".png" after lowering.
std::string extensionOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return lower(path.substr(dot));
}

// Where a render stands: with a terminal, a bar that rewrites its line
// (frame n of N, time per frame, time left); without one, a plain line per
// frame, which logs keep.
class Progress {
public:
    // start_ and last_ both begin at construction, so the first frame's time includes any setup
    // after the Progress is made.
    Progress(std::ostream& err, long total, bool terminal)
        : err_(err), total_(total), terminal_(terminal), start_(Clock::now()), last_(start_) {}
    void frameDone(long done, long frame, const std::string& path) {
        const Clock::time_point now = Clock::now();
        const double took = seconds(now - last_), total = seconds(now - start_);
        last_ = now;
        // The time left is the mean time per frame so far times the frames still to go: 4 frames
        // done in 8 s of 10 gives 2 s times 6, 12 s; done is at least 1 because it counts written
        // frames.
        const double left = total / double(done) * double(total_ - done);
        if (terminal_) {
            constexpr int kWidth = 24;
            // Integer division rounds down, e.g. 5 of 10 frames fills 12 of the 24 cells.
            const int filled = static_cast<int>(kWidth * done / total_);
            // The carriage return rewrites the same line, and the trailing spaces cover the tail
            // of a longer earlier line.
            err_ << "\r[" << std::string(std::size_t(filled), '#') << std::string(std::size_t(kWidth - filled), '.')
                 << "] frame " << done << " of " << total_ << ", " << duration(took) << " a frame, " << duration(left)
                 << " left   " << std::flush;
            if (done == total_) err_ << "\n";
            // open_ records that the bar's line has no newline yet, which interrupt relies on.
            open_ = done != total_;
        } else {
            err_ << "vemaro-render: frame " << frame << " (" << done << " of " << total_ << ") written to " << path
                 << " in " << duration(took) << (done < total_ ? ", about " + duration(left) + " left" : "") << "\n";
        }
    }
    // Ends the bar's line before a message.
    void interrupt() {
        // Without this newline an error message would be appended to the bar's line.
        if (open_) err_ << "\n";
        open_ = false;
    }

private:
    using Clock = std::chrono::steady_clock;
    static double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
    // Below a minute this shows seconds with two decimals ("12.34 s"), below an hour minutes and
    // seconds ("2 min 05 s"), and otherwise hours and minutes ("1 h 02 min").
    static std::string duration(double s) {
        char buf[32];
        if (s < 60)
            std::snprintf(buf, sizeof buf, "%.2f s", s);
        else if (s < 3600)
            std::snprintf(buf, sizeof buf, "%d min %02d s", int(s / 60), int(s) % 60);
        else
            std::snprintf(buf, sizeof buf, "%d h %02d min", int(s / 3600), int(s / 60) % 60);
        return buf;
    }
    std::ostream& err_;
    long total_;
    bool terminal_;
    bool open_ = false;
    Clock::time_point start_, last_;
};

bool setUpDefaultOrFile(hostsim::Host& host, const std::string& scenePath, std::ostream& err) {
    // A scene file goes through setUpScene; the default scene needs the parameters set up here
    // first, before its text is applied.
    if (!scenePath.empty()) return setUpScene(host, scenePath, err);
    std::string error;
    if (!setUpParams(host, &error)) {
        err << "vemaro-render: " << error << "\n";
        return false;
    }
    // The source "default scene" is the name that errors in the built-in text are reported under.
    scene::Context context{host, "default scene", {}, 0};
    try {
        scene::applyText(kDefaultScene, context);
    } catch (const scene::Error& e) {
        err << "vemaro-render: " << e.what() << "\n";
        return false;
    }
    return true;
}

}  // namespace

// The text is split at its first dash: "5" gives 5 to 5, "3-7" gives 3 to 7, "7-3" fails on order,
// and "3-4-5" fails because strtol stops at the second dash.
bool parseFrameRange(const char* text, long& first, long& last, std::ostream& err) {
    const char* kUsage = "vemaro-render: --frames needs a frame or a range A-B of frames (0 or more, A <= B)\n";
    if (!text) {
        err << kUsage;
        return false;
    }
    const char* end = text + std::strlen(text);
    const char* dash = std::find(text, end, '-');
    bool ok = parseWhole(text, dash, first);
    if (ok) {
        // A single frame is a range of one.
        if (dash == end)
            last = first;
        else
            ok = parseWhole(dash + 1, end, last) && first <= last;
    }
    if (!ok) err << kUsage;
    return ok;
}

bool frameInHostTime(hostsim::Host& host, long frame, std::ostream& err) {
    // step is the frame duration in the host's time units.
    const long step = host.get<hostsim::Comp>().frameDuration().value;
    // The last frame whose start time fits a 32-bit time is INT32_MAX divided by step, e.g.
    // 53687091 at a step of 40; a step of 0 or less allows frame 0 only.
    const long last = step > 0 ? long(INT32_MAX) / step : 0;
    if (frame <= last) return true;
    err << "vemaro-render: frame " << frame << " is beyond the host's time at this frame duration (the last frame is "
        << last << ")\n";
    return false;
}

// Each run of '#' is replaced separately: "f_###_#.png" at frame 7 gives "f_007_7.png".
std::string framePath(const std::string& pattern, long frame) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        if (pattern[i] != '#') {
            out += pattern[i++];
            continue;
        }
        std::size_t run = 0;
        while (i + run < pattern.size() && pattern[i + run] == '#') ++run;
        std::string digits = std::to_string(frame);
        // Padding only widens: frame 1234 in a run of two keeps all four digits.
        if (digits.size() < run) digits.insert(0, run - digits.size(), '0');
        out += digits;
        i += run;
    }
    return out;
}

namespace {

// Why a layout ran out of memory, from its parameters: the layout and,
// where its parameters give it, how many elements it asked for.
template <class Value>
std::string elementLimitHint(hostsim::Params& params, Value value) {
    // value returns a parameter's first component at the current time by key; popup choices count
    // from 1, so the item name is taken at pattern - 1, and a choice outside the items gives no
    // hint.
    const int pattern = static_cast<int>(value("pattern"));
    const std::vector<std::string> items = params.popupItems(paramByKey("pattern"));
    if (pattern < 1 || std::size_t(pattern) > items.size()) return "";
    std::string hint = "the " + items[std::size_t(pattern - 1)] + " layout";
    double count = -1;
    // Layouts whose element count is a parameter report that count, e.g. pattern 7 with 100
    // columns and 50 rows reports 5000; patterns 9 and 11 do so only in the modes tested here.
    switch (pattern) {
        case 3: count = value("lineSegmentNumber"); break;
        case 4: count = value("circleNumber"); break;
        case 5: count = value("rectangleNumber"); break;
        case 7: count = value("finiteGridColumn") * value("finiteGridRow"); break;
        case 9:
            if (value("pathMode") == 2) count = value("pathNumber");
            break;
        case 11:
            if (value("graphMode") == 1) count = value("graphNumber");
            break;
        default: break;
    }
    if (count >= 0) {
        char buf[64];
        // "%.0f" prints the count without decimals, and a product of two parameters may exceed an
        // int.
        std::snprintf(buf, sizeof buf, "%.0f", count);
        return hint + " asks for " + buf + " elements, more than it can place";
    }
    // The layouts listed here name the spacing parameter; patterns 9 and 11 reach this only when
    // their mode gave no count.
    static const std::pair<int, const char*> spacing[] = {
        {2, "lineWidth"},   {6, "gridWidth and gridHeight"}, {8, "triangularGridRadius"}, {9, "pathInterval"},
        {11, "graphDelta"}, {12, "randomDistance"}};
    for (const auto& sp : spacing)
        if (sp.first == pattern) return hint + " places more elements than it can at this spacing (" + sp.second + ")";
    // Any other layout gets a hint with no cause.
    return hint + " could not be laid out";
}

// Why a frame ran out of memory, from the parameters at the frame: the
// layout's elements, or, with a repeater on, its copies, which may be more
// than any output holds or so far from the layer that their place is lost to
// rounding.
std::string outOfMemoryHint(hostsim::Host& host) {
    hostsim::Params& params = host.get<hostsim::Params>();
    // The hint reads parameters by key, so it is given only when the parameter count matches the
    // key table.
    if (params.count() != int(paramKeys().size())) return "";
    const PF_InData& in = host.nextInData();
    // Values are read at the time the host's next call would use, the failed frame's time.
    const A_Time now{in.current_time, in.time_scale};
    auto value = [&](const char* key) { return params.valueAt(paramByKey(key), now).v[0]; };
    const std::string layout = elementLimitHint(params, value);
    const int repeater = static_cast<int>(value("repeaterType"));
    // Only repeater types 2 and 3 add a cause; otherwise the layout hint stands alone, possibly
    // empty.
    if (repeater != 2 && repeater != 3) return layout;
    // A 1D repeater steps along Repeater X alone.
    const std::string copies = std::string("the ") + (repeater == 2 ? "1D" : "2D") +
                               " repeater's copies are too many or too far away to count (" +
                               (repeater == 2 ? "repeaterX" : "repeaterX, repeaterY") + ")";
    // When both causes apply they are joined with "or", since either may be the one that ran out.
    return layout.empty() ? copies : layout + ", or " + copies;
}

// "out of memory (the Grid layout ...)" or the error's meaning.
std::string renderFailure(hostsim::Host& host, PF_Err err) {
    // Only out-of-memory errors get a hint; others go through errorMeaning unchanged.
    if (err != PF_Err_OUT_OF_MEMORY) return errorMeaning(err);
    const std::string hint = outOfMemoryHint(host);
    return hint.empty() ? "out of memory" : "out of memory: " + hint;
}

// The loop stops at the first failure, so written is a run of consecutive frames and "to" fits:
// {3, 4} reads "frames 3 and 4 were written", {3, 4, 5} "frames 3 to 5 were written".
std::string listFrames(const std::vector<long>& frames) {
    if (frames.empty()) return "no frame was written";
    std::string s = frames.size() == 1 ? "frame " : "frames ";
    s += std::to_string(frames.front());
    if (frames.size() > 1) s += (frames.size() == 2 ? " and " : " to ") + std::to_string(frames.back());
    return s + (frames.size() == 1 ? " was" : " were") + " written";
}

}  // namespace

int renderFrames(hostsim::Host& host, const RenderOptions& o, std::ostream& out, std::ostream& err) {
    (void)out;
    if (o.outPattern.empty()) {
        err << "vemaro-render: --frames needs --out PATTERN (e.g. frame_####.png)\n";
        return 2;
    }
    // A single frame may be written to a pattern without '#'; several would all land on the same
    // path.
    if (o.first != o.last && o.outPattern.find('#') == std::string::npos) {
        err << "vemaro-render: --out needs '#' where the frame number goes when rendering several frames\n";
        return 2;
    }
    if (!setUpDefaultOrFile(host, o.scenePath, err)) return 1;
    // Only the last frame is checked, because parseFrameRange keeps first <= last.
    if (!frameInHostTime(host, o.last, err)) return 2;
    hostsim::Comp& comp = host.get<hostsim::Comp>();
    if (o.downsample > 1) {
        const PF_InData& in = host.nextInData();
        auto times = [&](const PF_RationalScale& s) {
            // Downsampling multiplies the denominator of the host's factor, e.g. 1/1 with
            // downsample 2 becomes 1/2.
            return PF_RationalScale{s.num, static_cast<A_u_long>(s.den * A_u_long(o.downsample))};
        };
        comp.setDownsample(times(in.downsample_x), times(in.downsample_y));
        // The new factors take effect only once the composition is applied.
        comp.apply();
    }
    // 32-bit scenes are written as EXR and 8 or 16-bit scenes as PNG, so the pattern's lowered
    // extension must match before any frame renders.
    const bool exr = comp.bitDepth() == 32;
    const std::string ext = extensionOf(o.outPattern);
    const char* wanted = exr ? ".exr" : ".png";
    if (ext != wanted) {
        err << "vemaro-render: " << (comp.bitDepth() == 8 ? "an " : "a ") << comp.bitDepth()
            << "-bit scene is written as " << (exr ? "EXR" : "PNG") << ": the --out file name must end in " << wanted
            << (ext.empty() ? std::string(" (it has no extension)") : " (not " + ext + ")") << "\n";
        return 2;
    }
    // Sequence setup comes after the scene, the checks and the downsampling, so the effect sees
    // the final settings.
    if (PF_Err e = host.sequenceSetup()) {
        err << "vemaro-render: the effect could not set up the sequence: " << errorMeaning(e) << "\n";
        return 1;
    }

    hostsim::SmartRender& smart = host.get<hostsim::SmartRender>();
    Progress progress(err, o.last - o.first + 1, o.progress);
    std::vector<long> written;
    int status = 0;
    // A failure sets status, which ends the loop after that frame.
    for (long f = o.first; f <= o.last && status == 0; ++f) {
        // stage follows the work in progress, so an out-of-memory exception is reported as
        // occurring in render or while writing.
        const char* stage = "render";
        std::string problem;
        try {
            hostsim::SmartRenderCall call = smart.render(f);
            if (call.preRenderErr || call.err) {
                stage = call.preRenderErr ? "pre-render" : "render";
                problem = renderFailure(host, call.preRenderErr ? call.preRenderErr : call.err);
            } else {
                stage = "writing";
                const std::string path = framePath(o.outPattern, f);
                FrameView view;
                view.result = call.output.get();
                // With no output the origin is 0, 0.
                view.left = call.output ? call.output->get()->origin_x : 0;
                view.top = call.output ? call.output->get()->origin_y : 0;
                // The image is the downsampled layer's size, with the effect's result placed at
                // its origin.
                view.width = comp.downsampledWidth();
                view.height = comp.downsampledHeight();
                view.depth = exr                     ? hostsim::Depth::Float
                             : comp.bitDepth() == 16 ? hostsim::Depth::Bits16
                                                     : hostsim::Depth::Bits8;
                std::string error;
                if (exr ? writeExr(view, path, &error) : writePng(view, path, &error)) {
                    written.push_back(f);
                    // Progress counts frames written, which is not the frame number when first is
                    // above 0.
                    progress.frameDone(long(written.size()), f, path);
                } else {
                    problem = error;
                }
            }
        } catch (const std::bad_alloc&) {
            // A bad_alloc thrown by render, pre-render or writing ends up here; only writing adds
            // a phrase, the rest read "out of memory".
            problem = std::string("out of memory") + (std::string(stage) == "writing" ? " while writing the file" : "");
        }
        if (!problem.empty()) {
            progress.interrupt();
            err << "vemaro-render: frame " << f << " failed";
            // Writing errors from writePng or writeExr already say what failed, so no stage is
            // named.
            if (std::string(stage) != "writing") err << " in " << stage;
            err << ": " << problem << "; " << listFrames(written) << "\n";
            status = 1;
        }
    }
    host.sequenceSetdown();
    host.globalSetdown();
    return reportMisuse(host, err, status);
}

}  // namespace tools
