/*
 * Implements --dump-record by parsing the frame argument, driving the simulated host through scene
 * setup, sequence setup and one pre-render, and printing the record that pre-render left in its
 * handle. Printing goes through visitFields with a Printer, whose overloads turn each field type
 * into one "name = value" line. dumpRecord keeps a fixed order: scene, time check, sequence setup,
 * frame, pre-render, then release of the pre-render data and both setdowns before misuse is
 * reported.
 */
#include "DumpRecord.h"

#include "Comp.h"
#include "Messages.h"
#include "ParamList.h"
#include "ParametersFields.h"
#include "RenderFrames.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The shortest text that reads back as the same number.
std::string num(double v) {
    char buf[32];
    // Without a precision, to_chars writes the shortest text that reads back to the same value, so
    // 0.1 prints as "0.1"; 32 characters hold any double.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}
std::string num(float v) {
    char buf[32];
    // The float overload is shortest for float itself, so 0.1f prints "0.1" rather than the digits
    // of its widened double.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

struct Printer {
    std::ostream& out;
    void line(const std::string& name, const std::string& value) { out << name << " = " << value << "\n"; }
    void operator()(const std::string& n, int32_t v) { line(n, std::to_string(v)); }
    // to_string promotes the byte to int, so 65 prints as "65", not as a character.
    void operator()(const std::string& n, uint8_t v) { line(n, std::to_string(v)); }
    void operator()(const std::string& n, double v) { line(n, num(v)); }
    void operator()(const std::string& n, const Vector& v) { line(n, "(" + num(v.x) + ", " + num(v.y) + ")"); }
    void operator()(const std::string& n, const Color& c) {
        line(n, "{" + num(c.alpha) + ", " + num(c.red) + ", " + num(c.green) + ", " + num(c.blue) + "}");
    }
    void operator()(const std::string& n, const Easing& e) {
        line(n, "{type " + std::to_string(e.type) + ", mode " + std::to_string(e.mode) + "}");
    }
    // Only whether a layer is present is printed, never its pixels.
    void operator()(const std::string& n, const PF_LayerDef* l) { line(n, l ? "layer" : "none"); }
    void operator()(const std::string& n, const PF_LRect& r) {
        line(n, "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
                    std::to_string(r.bottom) + ")");
    }
    void operator()(const std::string& n, const A_Time& t) {
        // The time is printed unreduced as value/scale, e.g. value 2 at scale 25 gives "2/25".
        line(n, std::to_string(t.value) + "/" + std::to_string(t.scale));
    }
};

}  // namespace

namespace tools {

void printRecord(const Parameters& p, std::ostream& out) { visitFields(p, Printer{out}); }

bool parseFrame(const char* text, long& frame, std::ostream& err) {
    char* end = nullptr;
    // A null text becomes -1 so the check below rejects it without calling strtol.
    long v = text ? std::strtol(text, &end, 10) : -1;
    // This rejects empty text, trailing characters ("12a" leaves end at 'a'), negative numbers and
    // anything above one billion; strtol itself skips leading white space.
    if (!text || *text == '\0' || *end != '\0' || v < 0 || v > 1000000000L) {
        err << "vemaro-render: --dump-record needs a frame number (0 or more)\n";
        return false;
    }
    // The output is written only on success.
    frame = v;
    return true;
}

int dumpRecord(hostsim::Host& host, const std::string& scenePath, long frame, std::ostream& out, std::ostream& err) {
    if (!setUpScene(host, scenePath, err)) return 1;
    if (!frameInHostTime(host, frame, err)) return 2;
    // Sequence setup runs only after the scene is applied and the frame is known to fit the host's
    // time.
    if (PF_Err e = host.sequenceSetup()) {
        err << "vemaro-render: the effect could not set up the sequence: " << errorMeaning(e) << "\n";
        return 1;
    }
    hostsim::Comp& comp = host.get<hostsim::Comp>();
    // The frame must be set before pre-render so that the record reflects that frame's time.
    comp.setFrame(frame);
    hostsim::PreRenderCall call = comp.preRender();
    int status = 0;
    if (call.err) {
        err << "vemaro-render: frame " << frame << " failed in pre-render: " << errorMeaning(call.err) << "\n";
        status = 1;
    } else if (PF_Handle h = static_cast<PF_Handle>(call.output.pre_render_data)) {
        Parameters p;
        // The record is copied out of the locked memory and the handle is unlocked before
        // printing, so printRecord works on the copy.
        std::memcpy(static_cast<void*>(&p), host.handles().lock(h), sizeof p);
        host.handles().unlock(h);
        printRecord(p, out);
    } else {
        err << "vemaro-render: pre-render of frame " << frame << " left no record\n";
        status = 1;
    }
    // The pre-render data is released on every path, including both failure branches, before the
    // setdowns.
    comp.releasePreRenderData(call);
    host.sequenceSetdown();
    host.globalSetdown();
    // reportMisuse has the last word on the exit status.
    return reportMisuse(host, err, status);
}

}  // namespace tools
