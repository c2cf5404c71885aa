/*
 * A simulated composition for the host simulator. It keeps layers, the effect layer, frame timing,
 * downsampling and bit depth, and copies them into the next PF_InData through apply after every
 * setter. install registers the layer, comp, item and effect suites and the smart pre-render
 * callbacks. These are free functions that reach this Comp through the current Host, check for
 * injected faults and report misuse as violations. Frames are painted on demand and cached by
 * layer, frame, depth and downsampling. Frames kept, pinned by a checkout or held for the running
 * command stay out of the droppable total; the rest are evicted oldest first once that total
 * passes the budget. preRender exposes its call through current_ so that checkout_layer and
 * GuidMixIn can record into it.
 */
#include "Comp.h"

#include "Params.h"
#include "Sampling.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <stdexcept>

namespace hostsim {
namespace {

// This assumes a current Host exists; every callback below depends on it.
Host& host() { return *Host::current(); }
Comp& comp() { return host().get<Comp>(); }

// This rounds toward negative infinity, so -7/2 gives -4, not -3. That keeps negative times on the
// frame that contains them.
int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// a ± b as an exact time, reduced; A_Err_PARAMETER when it does not fit.
A_Err addTimes(const A_Time& a, const A_Time& b, int sign, A_Time* out) {
    // A zero scale has no meaning as a time and is rejected before it could be used as a divisor.
    if (a.scale == 0 || b.scale == 0) return A_Err_PARAMETER;
    // Cross-multiplying gives a common denominator. For example, 1/24 + 1/30 becomes 54/720, which
    // the gcd of 18 reduces to 3/40.
    int64_t num = int64_t(a.value) * b.scale + sign * int64_t(b.value) * a.scale;
    int64_t den = int64_t(a.scale) * b.scale;
    // With num 0 the gcd is den itself, so a zero result reduces to 0/1.
    int64_t g = std::gcd(num < 0 ? -num : num, den);
    if (g > 1) {
        num /= g;
        den /= g;
    }
    // The reduced value must fit A_Time's signed value and unsigned scale; otherwise the call
    // fails rather than wrapping.
    if (num < INT32_MIN || num > INT32_MAX || den > UINT32_MAX) return A_Err_PARAMETER;
    *out = {static_cast<A_long>(num), static_cast<A_u_long>(den)};
    return A_Err_NONE;
}

// The result truncates toward zero: 1921 at 1/2 gives 960. A zero denominator returns the length
// unchanged.
A_long scaled(A_long length, const PF_RationalScale& s) {
    return s.den ? static_cast<A_long>(int64_t(length) * s.num / int64_t(s.den)) : length;
}

// ---------------------------------------------------------------- pre-render callbacks
PF_Err checkoutLayer(PF_ProgPtr ref, PF_ParamIndex index, A_long id, const PF_RenderRequest* req, A_long time,
                     A_long step, A_u_long scale, PF_CheckoutResult* result) {
    // The record is filled before any check, so every call, including failed ones, is logged with
    // its error.
    LayerCheckout rec;
    rec.index = index;
    rec.id = id;
    if (req) rec.request = *req;
    rec.time = time;
    rec.timeStep = step;
    rec.timeScale = scale;
    Comp& c = comp();
    PreRenderCall* call = c.currentCall();
    // The record is appended under the Comp mutex, and only while a pre-render is running. Outside
    // one, nothing is kept.
    auto record = [&](PF_Err err) {
        rec.err = err;
        std::lock_guard<std::mutex> g(c.mutex());
        if (call) call->checkouts.push_back(rec);
        return err;
    };
    // An injected fault wins over every other check and is still recorded.
    if (PF_Err e = host().faults().hit("checkout_layer")) return record(e);
    if (!call) {
        host().addViolation("checkout_layer outside a smart pre-render");
        return record(PF_Err_BAD_CALLBACK_PARAM);
    }
    if (ref != host().effectRef() || !req || !result) {
        host().addViolation("checkout_layer with a bad effect reference, request or result");
        return record(PF_Err_BAD_CALLBACK_PARAM);
    }
    if (index != 0) return record(PF_Err_BAD_CALLBACK_PARAM);  // no layer parameters chosen here
    {
        // A checkout ID may succeed only once per pre-render. Failed earlier attempts do not
        // count.
        std::lock_guard<std::mutex> g(c.mutex());
        for (const LayerCheckout& earlier : call->checkouts)
            if (earlier.err == PF_Err_NONE && earlier.id == id)
                host().addViolation("checkout id " + std::to_string(id) + " used twice in one pre-render");
    }
    // The input's pixels: its visible bounds at the current downsampling,
    // cropped to the request.
    Comp::Layer& l = c.effectLayer();
    const PF_InData& in = host().inData();
    // The whole layer at the current downsampling: 1920 by 1080 at 1/2 gives {0,0,960,540}.
    PF_LRect whole{0, 0, scaled(l.width, in.downsample_x), scaled(l.height, in.downsample_y)};
    PF_LRect content = whole;
    // A per-frame content function overrides the layer's fixed content rectangle.
    PF_LRect visible = l.contentByFrame ? l.contentByFrame(c.frameAt(time, scale)) : l.content;
    // An inverted visible rectangle leaves the content as the whole layer.
    if (visible.left <= visible.right && visible.top <= visible.bottom)
        content = {scaled(visible.left, in.downsample_x), scaled(visible.top, in.downsample_y),
                   scaled(visible.right, in.downsample_x), scaled(visible.bottom, in.downsample_y)};
    PF_LRect r{std::max(content.left, req->rect.left), std::max(content.top, req->rect.top),
               std::min(content.right, req->rect.right), std::min(content.bottom, req->rect.bottom)};
    // An empty intersection with the request is reported as the all-zero rectangle.
    if (r.left >= r.right || r.top >= r.bottom) r = {0, 0, 0, 0};
    std::memset(result, 0, sizeof *result);
    result->result_rect = r;
    // The maximum rectangle is the content, unless the content itself is empty.
    result->max_result_rect =
        content.left < content.right && content.top < content.bottom ? content : PF_LRect{0, 0, 0, 0};
    result->par = {1, 1};
    // The reference size is the whole downsampled layer, not the content.
    result->ref_width = whole.right;
    result->ref_height = whole.bottom;
    rec.result = *result;
    return record(PF_Err_NONE);
}

// The bytes are copied into the running call. A null buffer records an empty mix-in. With no call
// running, nothing is stored, yet the call still succeeds.
PF_Err guidMixIn(PF_ProgPtr, A_u_long size, const void* buf) {
    if (PF_Err e = host().faults().hit("GuidMixInPtr")) return e;
    Comp& c = comp();
    std::lock_guard<std::mutex> g(c.mutex());
    if (PreRenderCall* call = c.currentCall()) {
        const unsigned char* b = static_cast<const unsigned char*>(buf);
        call->guidMixIns.emplace_back(b, b + (b ? size : 0));
    }
    return PF_Err_NONE;
}

// ---------------------------------------------------------------- AEGP suites
#define HIT(name) \
    if (PF_Err e_ = host().faults().hit(name)) return e_

// An unknown handle returns null and is also logged as a violation, naming the suite function.
Comp::Layer* layerOrComplain(AEGP_LayerH h, const char* fn) {
    Comp::Layer* l = comp().findLayer(h);
    if (!l) host().addViolation(std::string(fn) + " with an unknown layer");
    return l;
}

// A layer query: fault check, the layer looked up, one value read from it.
template <class T, class F>
A_Err layerValue(const char* fn, AEGP_LayerH h, T* out, F&& get) {
    // A missing output pointer fails with A_Err_PARAMETER only after the layer lookup, so an
    // unknown layer is reported either way.
    if (PF_Err e = host().faults().hit(fn)) return e;
    Comp::Layer* l = layerOrComplain(h, fn);
    if (!l || !out) return A_Err_PARAMETER;
    *out = get(*l);
    return A_Err_NONE;
}

A_Err getEffectLayer(PF_ProgPtr ref, AEGP_LayerH* layer) {
    HIT("AEGP_GetEffectLayer");
    if (ref != host().effectRef() || !layer) return A_Err_PARAMETER;
    *layer = comp().handleOf(comp().effectLayer());
    return A_Err_NONE;
}

A_Err getNewEffectForEffect(AEGP_PluginID, PF_ProgPtr ref, AEGP_EffectRefH* effect) {
    HIT("AEGP_GetNewEffectForEffect");
    if (ref != host().effectRef() || !effect) return A_Err_PARAMETER;
    *effect = comp().newEffect();
    return A_Err_NONE;
}

A_Err convertEffectToCompTime(PF_ProgPtr ref, A_long time, A_u_long scale, A_Time* out) {
    HIT("AEGP_ConvertEffectToCompTime");
    if (ref != host().effectRef() || !out) return A_Err_PARAMETER;
    // Effect time becomes comp time by adding the effect layer's start.
    return addTimes({time, scale}, comp().effectLayer().start, +1, out);
}

A_Err getLayerQuality(AEGP_LayerH h, AEGP_LayerQuality* out) {
    return layerValue("AEGP_GetLayerQuality", h, out, [](Comp::Layer& l) { return l.quality; });
}

A_Err getLayerParentComp(AEGP_LayerH h, AEGP_CompH* out) {
    // The only parent comp is this one, whatever layer is asked about.
    return layerValue("AEGP_GetLayerParentComp", h, out, [](Comp::Layer&) { return comp().compHandle(); });
}

A_Err getLayerFromLayerID(AEGP_CompH c, AEGP_LayerIDVal id, AEGP_LayerH* out) {
    HIT("AEGP_GetLayerFromLayerID");
    if (c != comp().compHandle() || !out) return A_Err_PARAMETER;
    // layer throws out_of_range for an unknown ID, which is turned into a parameter error here.
    try {
        *out = comp().handleOf(comp().layer(id));
    } catch (const std::out_of_range&) {
        return A_Err_PARAMETER;
    }
    return A_Err_NONE;
}

A_Err getLayerID(AEGP_LayerH h, AEGP_LayerIDVal* out) {
    return layerValue("AEGP_GetLayerID", h, out, [](Comp::Layer& l) { return l.id; });
}

A_Err getLayerInPoint(AEGP_LayerH h, AEGP_LTimeMode mode, A_Time* t) {
    HIT("AEGP_GetLayerInPoint");
    Comp::Layer* l = layerOrComplain(h, "AEGP_GetLayerInPoint");
    if (!l || !t) return A_Err_PARAMETER;
    // In-points are stored in comp time. Layer-time mode subtracts the layer's start.
    if (mode == AEGP_LTimeMode_CompTime) {
        *t = l->inPoint;
        return A_Err_NONE;
    }
    return addTimes(l->inPoint, l->start, -1, t);
}

// The time mode is ignored: the stored duration is returned as is.
A_Err getLayerDuration(AEGP_LayerH h, AEGP_LTimeMode, A_Time* out) {
    return layerValue("AEGP_GetLayerDuration", h, out, [](Comp::Layer& l) { return l.duration; });
}

A_Err convertCompToLayerTime(AEGP_LayerH h, const A_Time* compTime, A_Time* layerTime) {
    HIT("AEGP_ConvertCompToLayerTime");
    Comp::Layer* l = layerOrComplain(h, "AEGP_ConvertCompToLayerTime");
    if (!l || !compTime || !layerTime) return A_Err_PARAMETER;
    return addTimes(*compTime, l->start, -1, layerTime);
}

A_Err convertLayerToCompTime(AEGP_LayerH h, const A_Time* layerTime, A_Time* compTime) {
    HIT("AEGP_ConvertLayerToCompTime");
    Comp::Layer* l = layerOrComplain(h, "AEGP_ConvertLayerToCompTime");
    if (!l || !compTime || !layerTime) return A_Err_PARAMETER;
    return addTimes(*layerTime, l->start, +1, compTime);
}

A_Err getLayerObjectType(AEGP_LayerH h, AEGP_ObjectType* out) {
    return layerValue("AEGP_GetLayerObjectType", h, out, [](Comp::Layer& l) { return l.type; });
}

A_Err getLayerSourceItem(AEGP_LayerH h, AEGP_ItemH* out) {
    return layerValue("AEGP_GetLayerSourceItem", h, out, [](Comp::Layer& l) {
        // An item handle is the address of the layer's Item. Text and vector layers have no source
        // and return null.
        return l.hasSource ? reinterpret_cast<AEGP_ItemH>(l.item.get()) : nullptr;
    });
}

A_Err getCompFrameDuration(AEGP_CompH c, A_Time* d) {
    HIT("AEGP_GetCompFrameDuration");
    if (c != comp().compHandle() || !d) return A_Err_PARAMETER;
    *d = comp().frameDuration();
    return A_Err_NONE;
}

A_Err getCompFramerate(AEGP_CompH c, A_FpLong* fps) {
    HIT("AEGP_GetCompFramerate");
    if (c != comp().compHandle() || !fps) return A_Err_PARAMETER;
    // The rate is scale over value, so 1/24 gives 24 and 1001/30000 gives about 29.97. A zero
    // value gives 0.
    A_Time d = comp().frameDuration();
    *fps = d.value ? double(d.scale) / d.value : 0.0;
    return A_Err_NONE;
}

A_Err getItemFlags(AEGP_ItemH h, AEGP_ItemFlags* flags) {
    HIT("AEGP_GetItemFlags");
    Comp::Item* item = comp().findItem(h);
    // The flag comes from the owning layer's hasVideo.
    if (!item || !flags) return A_Err_PARAMETER;
    *flags = item->owner->hasVideo ? AEGP_ItemFlag_HAS_VIDEO : 0;
    return A_Err_NONE;
}

A_Err getItemDimensions(AEGP_ItemH h, A_long* w, A_long* hgt) {
    HIT("AEGP_GetItemDimensions");
    Comp::Item* item = comp().findItem(h);
    if (!item || !w || !hgt) return A_Err_PARAMETER;
    *w = item->owner->width;
    *hgt = item->owner->height;
    return A_Err_NONE;
}

A_Err getLayerNumEffects(AEGP_LayerH h, A_long* out) {
    // Only the effect layer reports an effect, and only one.
    return layerValue("AEGP_GetLayerNumEffects", h, out,
                      [](Comp::Layer& l) { return A_long(&l == &comp().effectLayer() ? 1 : 0); });
}

A_Err disposeEffectRef(AEGP_EffectRefH e) {
    HIT("AEGP_DisposeEffect");
    // This fails for handles never made here and for handles already disposed.
    if (!comp().disposeEffect(e)) {
        host().addViolation("AEGP_DisposeEffect of an unknown or already disposed effect");
        return A_Err_PARAMETER;
    }
    return A_Err_NONE;
}

#undef HIT

void paintDefault(World& w, long frame) {
    // Opaque, with the frame number in red so that frames can be told apart.
    const double r = (frame & 255) / 255.0;
    // The red channel follows frame & 255, so frame 300 paints 44 in 8-bit, about 5654 out of
    // 32768 in 16-bit, and about 0.17 in float.
    switch (w.depth()) {
        case Depth::Bits8: w.fill(PF_Pixel{255, static_cast<A_u_char>(frame & 255), 128, 64}); break;
        case Depth::Bits16: w.fill(PF_Pixel16{32768, static_cast<A_u_short>(r * 32768), 16384, 8192}); break;
        case Depth::Float: w.fill(PF_PixelFloat{1.0f, static_cast<float>(r), 0.5f, 0.25f}); break;
    }
}

}  // namespace

// ================================================================== Comp
void Comp::install(Host& h) {
    host_ = &h;
    // The suite tables hold function pointers into this file. Both effect suite versions share the
    // same two functions.
    preRenderCallbacks_ = {checkoutLayer, guidMixIn};
    pfInterface_ = {getEffectLayer, getNewEffectForEffect, convertEffectToCompTime};
    layerSuite_ = {getLayerQuality,    getLayerParentComp, getLayerFromLayerID,    getLayerID,
                   getLayerInPoint,    getLayerDuration,   convertCompToLayerTime, convertLayerToCompTime,
                   getLayerObjectType, getLayerSourceItem};
    compSuite_ = {getCompFrameDuration, getCompFramerate};
    itemSuite_ = {getItemFlags, getItemDimensions};
    effectSuite2_ = {getLayerNumEffects, disposeEffectRef};
    effectSuite3_ = {getLayerNumEffects, disposeEffectRef};
    h.suites().add(kAEGPPFInterfaceSuite, 1, &pfInterface_);
    h.suites().add(kAEGPLayerSuite, 13, &layerSuite_);
    h.suites().add(kAEGPCompSuite, 15, &compSuite_);
    h.suites().add(kAEGPItemSuite, 13, &itemSuite_);
    h.suites().add(kAEGPEffectSuite, 2, &effectSuite2_);
    h.suites().add(kAEGPEffectSuite, 3, &effectSuite3_);

    // Layer parameters hand out this composition's frames (Params is
    // installed before this component).
    Params& params = h.get<Params>();
    // A layer parameter checkout pins its frame until the matching checkin unpins it.
    params.checkoutLayer = [this](const LayerRequest& r, PF_LayerDef& def) {
        return layerParamWorld(r.layerId, r.time, r.scale, def, true);
    };
    params.checkinLayer = [this](const LayerRequest& r) { unpin(r); };
    // Array layers use the next call's time and the Command use, so their frames are released
    // after the command.
    params.arrayLayer = [this](int, int layerId, PF_LayerDef& def) {
        const PF_InData& in = host_->nextInData();
        layerParamWorld(layerId, in.current_time, in.time_scale, def);
    };

    const PF_InData& in = h.nextInData();
    // The first layer added becomes the effect layer and sets the initial PF_InData size.
    Layer& l = addLayer(in.width, in.height);
    l.name = "effect layer";
    apply();
}

Comp::Layer& Comp::addLayer(A_long width, A_long height, AEGP_ObjectType type) {
    layers_.emplace_back();
    Layer& l = layers_.back();
    // IDs come from a running counter, so each layer gets a distinct ID.
    l.id = nextId_++;
    l.name = "layer " + std::to_string(l.id);
    l.width = width;
    l.height = height;
    l.type = type;
    // Text and vector layers have no source item. Lights and cameras have no pixels, so
    // layerTimeOf gives them an empty world.
    l.hasSource = type != AEGP_ObjectType_TEXT && type != AEGP_ObjectType_VECTOR;
    l.hasVideo = type != AEGP_ObjectType_LIGHT && type != AEGP_ObjectType_CAMERA;
    l.paint = paintDefault;
    // The Item points back to its layer so that item queries can read the owner's size and video
    // flag.
    l.item.reset(new Item{&l});
    // An effectLayer_ of 0 means no layer is set yet.
    if (!effectLayer_) effectLayer_ = l.id;
    return l;
}

Comp::Layer& Comp::layer(AEGP_LayerIDVal id) {
    for (Layer& l : layers_)
        if (l.id == id) return l;
    throw std::out_of_range("no layer with id " + std::to_string(id));
}

bool Comp::layerByName(const std::string& name, int& id) const {
    for (const Layer& l : layers_)
        if (l.name == name) {
            id = l.id;
            return true;
        }
    return false;
}

Comp::Layer& Comp::effectLayer() { return layer(effectLayer_); }

void Comp::setEffectLayer(AEGP_LayerIDVal id) {
    // The lookup throws for an unknown ID before anything changes.
    layer(id);
    effectLayer_ = id;
    apply();
}

void Comp::setFrameDuration(A_Time d) {
    // A zero or negative frame duration would break frameAt's division and is rejected.
    if (d.value <= 0 || d.scale == 0) throw std::invalid_argument("frame duration must be positive");
    frameDuration_ = d;
    apply();
}

void Comp::setFrame(long frame) {
    frame_ = frame;
    apply();
}

void Comp::setDownsample(PF_RationalScale x, PF_RationalScale y) {
    dsX_ = x;
    dsY_ = y;
    apply();
}

void Comp::apply() {
    PF_InData& in = host_->nextInData();
    const Layer& l = effectLayer();
    in.width = l.width;
    in.height = l.height;
    in.time_scale = frameDuration_.scale;
    in.time_step = frameDuration_.value;
    in.local_time_step = frameDuration_.value;
    // The current time is the frame times the duration value in the duration's scale: frame 10 at
    // 1001/30000 gives 10010.
    in.current_time = static_cast<A_long>(frame_ * frameDuration_.value);
    // The layer's length in the composition's time units; a layer longer than
    // the host's 32-bit time can count ends, for the effect, at the last time
    // it can name.
    int64_t dur = l.duration.value < 0 ? -int64_t(l.duration.value) : l.duration.value;
    // For example, a 10/1 duration at a 1/24 frame duration gives 240. A zero duration scale gives
    // 0.
    in.total_time =
        l.duration.scale
            ? static_cast<A_long>(std::min<int64_t>(dur * frameDuration_.scale / l.duration.scale, INT32_MAX))
            : 0;
    in.downsample_x = dsX_;
    in.downsample_y = dsY_;
}

A_long Comp::downsampledWidth() const {
    // These take the mutex, unlike effectLayer, and return 0 when no layer matches instead of
    // throwing.
    std::lock_guard<std::mutex> g(mutex_);
    for (const Layer& l : layers_)
        if (l.id == effectLayer_) return scaled(l.width, dsX_);
    return 0;
}

A_long Comp::downsampledHeight() const {
    std::lock_guard<std::mutex> g(mutex_);
    for (const Layer& l : layers_)
        if (l.id == effectLayer_) return scaled(l.height, dsY_);
    return 0;
}

long Comp::frameAt(A_long time, A_u_long scale) const {
    if (scale == 0) return 0;
    // For example, time 1001 at scale 30000 with a 1001/30000 duration gives frame 1. Time -1
    // gives frame -1 thanks to floorDiv.
    return static_cast<long>(floorDiv(int64_t(time) * frameDuration_.scale, int64_t(scale) * frameDuration_.value));
}

// A still layer maps every time to frame 0, so all times share one cached frame.
long Comp::frameOf(const Layer& l, A_long time, A_u_long scale) const { return l.still ? 0 : frameAt(time, scale); }

Depth Comp::worldDepth() const {
    // Any bit depth other than 32 or 16 is treated as 8-bit.
    return bitDepth_ == 32 ? Depth::Float : bitDepth_ == 16 ? Depth::Bits16 : Depth::Bits8;
}

std::string Comp::frameKey(const Layer& l, long f) const {
    // The key changes with the layer, frame, depth or either downsample ratio, so a cached frame
    // is reused only when all of them match.
    return std::to_string(l.id) + "/" + std::to_string(f) + "/" + std::to_string(int(worldDepth())) + "/" +
           std::to_string(dsX_.num) + ":" + std::to_string(dsX_.den) + "/" + std::to_string(dsY_.num) + ":" +
           std::to_string(dsY_.den);
}

World& Comp::frame(const Layer& l, A_long time, A_u_long scale) { return frameFor(l, time, scale, Use::Kept); }

World& Comp::frameFor(const Layer& l, A_long time, A_u_long scale, Use use) {
    const long f = frameOf(l, time, scale);
    std::lock_guard<std::mutex> g(mutex_);
    const std::string key = frameKey(l, f);
    auto it = frames_.find(key);
    if (it == frames_.end()) {
        CachedFrame c;
        // The world is allocated at the downsampled size, painted once, and then reused.
        c.world = std::make_unique<World>(scaled(l.width, dsX_), scaled(l.height, dsY_), worldDepth());
        if (l.paint) l.paint(*c.world, f);
        // Negative row bytes or height count as zero bytes.
        c.bytes = std::size_t(std::max<A_long>(c.world->get()->rowbytes, 0)) *
                  std::size_t(std::max<A_long>(c.world->height(), 0));
        ++framesMade_;
        it = frames_.emplace(key, std::move(c)).first;
    } else if (it->second.droppable()) {
        droppableBytes_ -= it->second.bytes;
    }
    CachedFrame& c = it->second;
    // This monotonically increasing stamp orders frames for oldest-first eviction.
    c.used = ++clock_;
    switch (use) {
        case Use::Kept: c.kept = true; break;
        case Use::Checkout: ++c.pins; break;
        case Use::Command: c.command = true; break;
    }
    // Eviction runs on every fetch, so the returned frame is held and is never the one dropped.
    trimFrames();
    return *c.world;
}

void Comp::trimFrames() {
    // Each pass scans for the least recently used droppable frame. The loop stops when none
    // remains, even if the total is still over budget.
    while (droppableBytes_ > frameBudget_) {
        auto oldest = frames_.end();
        for (auto it = frames_.begin(); it != frames_.end(); ++it)
            if (it->second.droppable() && (oldest == frames_.end() || it->second.used < oldest->second.used))
                oldest = it;
        if (oldest == frames_.end()) break;
        droppableBytes_ -= oldest->second.bytes;
        // Its summed-area table goes with it: a new frame may take its
        // buffer's address.
        if (host_) host_->get<Sampling>().forget(oldest->second.world->get());
        // Erasing the frame frees its world.
        frames_.erase(oldest);
    }
}

void Comp::setFrameCacheBytes(std::size_t bytes) {
    std::lock_guard<std::mutex> g(mutex_);
    frameBudget_ = bytes;
    // A smaller budget evicts at once.
    trimFrames();
}

std::size_t Comp::cachedFrameBytes() const {
    std::lock_guard<std::mutex> g(mutex_);
    return droppableBytes_;
}

int Comp::framesMade() const {
    std::lock_guard<std::mutex> g(mutex_);
    return framesMade_;
}

void Comp::afterCommand(Host&, PF_Cmd) {
    std::lock_guard<std::mutex> g(mutex_);
    // After each command, frames held only for that command are released and may become droppable.
    for (auto& [key, c] : frames_)
        if (c.command) {
            c.command = false;
            if (c.droppable()) droppableBytes_ += c.bytes;
        }
    trimFrames();
}

void Comp::unpin(const LayerRequest& r) {
    Layer* l = nullptr;
    A_Time layerTime{};
    // The same time conversion as the checkout rebuilds the same key. An unknown frame, or one
    // that is not pinned, is ignored, so pins never go below zero.
    if (!layerTimeOf(r.layerId, r.time, r.scale, l, layerTime)) return;
    std::lock_guard<std::mutex> g(mutex_);
    auto it = frames_.find(frameKey(*l, frameOf(*l, layerTime.value, layerTime.scale)));
    if (it == frames_.end() || it->second.pins == 0) return;
    // The frame joins the droppable total only when its last pin goes and nothing else holds it.
    if (--it->second.pins == 0 && it->second.droppable()) droppableBytes_ += it->second.bytes;
    trimFrames();
}

bool Comp::layerTimeOf(int layerId, A_long time, A_u_long scale, Layer*& l, A_Time& layerTime) {
    l = nullptr;
    // kLayerSelf stands for the effect layer itself.
    if (layerId == kLayerSelf) {
        l = &effectLayer();
    } else {
        for (Layer& x : layers_)
            if (x.id == layerId) l = &x;
    }
    // No layer, or one without pixels (a camera, a light): an empty world.
    if (!l || !l->hasVideo || scale == 0) return false;
    // The time is the effect layer's; the chosen layer may start elsewhere.
    A_Time compTime{};
    // The conversion runs from effect layer time to comp time, then to the chosen layer's own
    // time. Either step failing to fit makes the whole call fail.
    return !addTimes({time, scale}, effectLayer().start, +1, &compTime) &&
           !addTimes(compTime, l->start, -1, &layerTime);
}

PF_Err Comp::layerParamWorld(int layerId, A_long time, A_u_long scale, PF_LayerDef& def, bool checkout) {
    Layer* l = nullptr;
    A_Time layerTime{};
    if (!layerTimeOf(layerId, time, scale, l, layerTime)) {
        // A time that does not fit is an error; no layer is an empty world.
        return l && l->hasVideo && scale != 0 ? PF_Err_BAD_CALLBACK_PARAM : PF_Err_NONE;
    }
    // The PF_LayerDef is copied from the cached world. A checkout pins the frame; otherwise it is
    // held for the command.
    def = *frameFor(*l, layerTime.value, layerTime.scale, checkout ? Use::Checkout : Use::Command).get();
    return PF_Err_NONE;
}

PreRenderCall Comp::preRender(const PF_RenderRequest* request) {
    PreRenderCall call;
    if (request) {
        call.input.output_request = *request;
    } else {
        // With no request given, the whole downsampled frame, all channels, full frame is asked
        // for.
        call.input.output_request.rect = {0, 0, downsampledWidth(), downsampledHeight()};
        call.input.output_request.field = PF_Field_FRAME;
        call.input.output_request.channel_mask = PF_ChannelMask_ARGB;
    }
    call.input.bitdepth = bitDepth_;
    PF_PreRenderExtra extra{&call.input, &call.output, &preRenderCallbacks_};
    // current_ is set only while the command runs, so callbacks arriving outside it find no call.
    current_ = &call;
    call.err = host_->send(PF_Cmd_SMART_PRE_RENDER, &extra);
    current_ = nullptr;
    if (call.output.pre_render_data) {
        if (!call.output.delete_pre_render_data_func)
            host_->addViolation("pre-render data without a delete function: nothing can ever free it");
        // Each piece of pre-render data is counted until releasePreRenderData hands it back. Any
        // count left over is reported by unloadLeaks.
        ++pendingData_;
    }
    return call;
}

World* Comp::checkedOutFrame(const PreRenderCall& call, A_long id) {
    for (const LayerCheckout& c : call.checkouts)
        if (c.id == id && c.err == PF_Err_NONE) return &frameFor(effectLayer(), c.time, c.timeScale, Use::Command);
    return nullptr;
}

void Comp::releasePreRenderData(PreRenderCall& call) {
    // Calling this twice is harmless: the pointer is cleared and the count drops only once.
    if (!call.output.pre_render_data) return;
    if (call.output.delete_pre_render_data_func) call.output.delete_pre_render_data_func(call.output.pre_render_data);
    call.output.pre_render_data = nullptr;
    --pendingData_;
}

AEGP_EffectRefH Comp::newEffect() {
    std::lock_guard<std::mutex> g(mutex_);
    // The heap cell's address serves as a unique handle for as long as it lives in effects_.
    auto token = std::make_unique<int>(0);
    AEGP_EffectRefH h = reinterpret_cast<AEGP_EffectRefH>(token.get());
    effects_[h] = std::move(token);
    return h;
}

bool Comp::disposeEffect(AEGP_EffectRefH e) {
    std::lock_guard<std::mutex> g(mutex_);
    // erase returns 1 only for a live handle, so a second dispose returns false.
    return effects_.erase(e) == 1;
}

int Comp::liveEffects() const {
    std::lock_guard<std::mutex> g(mutex_);
    return static_cast<int>(effects_.size());
}

Comp::Layer* Comp::findLayer(AEGP_LayerH h) {
    for (Layer& l : layers_)
        if (handleOf(l) == h) return &l;
    return nullptr;
}

Comp::Item* Comp::findItem(AEGP_ItemH h) {
    for (Layer& l : layers_)
        if (reinterpret_cast<AEGP_ItemH>(l.item.get()) == h) return l.item.get();
    return nullptr;
}

void Comp::commandLeaks(std::vector<std::string>& out) const {
    // Effect references not disposed by the end of a command are reported as a leak.
    if (int n = liveEffects()) out.push_back(std::to_string(n) + " AEGP effect reference(s) not disposed");
}

void Comp::unloadLeaks(std::vector<std::string>& out) const {
    // Pre-render data still pending at unload is reported as a leak.
    if (pendingData_ > 0) out.push_back(std::to_string(pendingData_) + " pre-render data never handed back");
}

}  // namespace hostsim
