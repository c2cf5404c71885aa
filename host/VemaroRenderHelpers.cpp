/*
 * Helpers for the effect host. One maps a world's pixel format to a depth index. One reads a layer
 * parameter to find the chosen layer and whether it carries video. One finds the bounding
 * rectangle of a world's covered pixels at any depth. The layer lookup goes from the effect
 * stream's value to a layer ID, then through the layer suite to the layer's object type and, for
 * footage layers, to its source item's flags.
 */
#include "VemaroRenderHelpers.h"

#include "OnUnwind.h"
#include "VemaroRasteriser.h"

// Depth indices are 0 for ARGB32, 1 for ARGB64 and 2 for ARGB128. An unrecognised format leaves
// *bpc untouched, and the suite's own error is still returned.
PF_Err getBPC(PF_InData*, PF_OutData*, PF_WorldSuite2* worldSuite, PF_LayerDef* world, int* bpc) {
    PF_PixelFormat format = PF_PixelFormat_INVALID;
    const PF_Err err = worldSuite->PF_GetPixelFormat(world, &format);
    switch (format) {
        case PF_PixelFormat_ARGB128: *bpc = 2; break;
        case PF_PixelFormat_ARGB64: *bpc = 1; break;
        case PF_PixelFormat_ARGB32: *bpc = 0; break;
        default: break;
    }
    return err;
}

PF_Err hasVideo(int pluginId, PF_InData* in_data, AEGP_SuiteHandler& suites, AEGP_EffectRefH effect, AEGP_CompH comp,
                int paramIndex, int* layerId, unsigned char* hasVideoOut) {
    // Both outputs are cleared first, so every early return reports no layer and no video.
    if (hasVideoOut) *hasVideoOut = 0;
    if (layerId) *layerId = 0;

    AEGP_StreamSuite9* streams = suites.StreamSuite9();
    AEGP_StreamRefH stream = nullptr;
    AEGP_StreamValue2 value{};
    bool haveValue = false;
    // OnUnwind frees whatever is still held on any exit. The explicit disposal below resets
    // haveValue and stream, so nothing is freed twice.
    const OnUnwind release([&] {
        if (haveValue) streams->AEGP_DisposeStreamValue(&value);
        if (stream) streams->AEGP_DisposeStream(stream);
    });
    PF_Err err = streams->AEGP_GetNewEffectStreamByIndex(pluginId, effect, paramIndex, &stream);
    if (!err) {
        const A_Time time{in_data->current_time, in_data->time_scale};
        // The parameter's value is read at the current time of the effect, in layer time.
        err = streams->AEGP_GetNewStreamValue(pluginId, stream, AEGP_LTimeMode_LayerTime, &time, false, &value);
        haveValue = !err;
    }
    // A layer ID is used only when the value was actually read; otherwise it is 0.
    const AEGP_LayerIDVal id = haveValue ? value.val.layer_id : 0;
    if (layerId) *layerId = id;
    if (stream) {
        // The value is disposed only when it was read; each clean-up error
        // counts only when none came before.
        if (haveValue) {
            const PF_Err e = streams->AEGP_DisposeStreamValue(&value);
            haveValue = false;
            if (!err) err = e;
        }
        const PF_Err e = streams->AEGP_DisposeStream(stream);
        stream = nullptr;
        if (!err) err = e;
    }
    // An ID of 0 means no layer is chosen: the function returns with no video and no error.
    if (id == 0 || err) return err;

    AEGP_LayerSuite13* layers = suites.LayerSuite13();
    AEGP_LayerH layer = nullptr;
    if ((err = layers->AEGP_GetLayerFromLayerID(comp, id, &layer))) return err;

    bool video = false;
    AEGP_ObjectType type = -1;
    err = layers->AEGP_GetLayerObjectType(layer, &type);
    // Text and vector layers count as video without further checks. Footage layers ask their
    // source item for the HAS_VIDEO flag. Every other type leaves video false.
    if (type == AEGP_ObjectType_TEXT || type == AEGP_ObjectType_VECTOR) {
        video = true;
    } else if (type == AEGP_ObjectType_AV && !err) {
        AEGP_ItemH item = nullptr;
        err = layers->AEGP_GetLayerSourceItem(layer, &item);
        if (!err && item) {
            AEGP_ItemFlags flags = 0;
            err = suites.ItemSuite13()->AEGP_GetItemFlags(item, &flags);
            if (!err && (flags & AEGP_ItemFlag_HAS_VIDEO)) video = true;
        }
    }
    if (video && hasVideoOut) *hasVideoOut = 1;
    return err;
}

namespace {

template <class P>
bool covered(const P& p) {
    // Integer depths count a pixel as covered when its alpha is non-zero.
    return p.alpha != 0;
}
template <>
bool covered<PF_PixelFloat>(const PF_PixelFloat& p) {
    // Float alpha must exceed 1e-6, so tiny rounding residue does not widen the rectangle.
    return static_cast<double>(p.alpha) > 1e-6;
}

// Rows are scanned from the top and from the bottom; the columns only within
// the covered rows, each row stopping at the first covered pixel from either
// side.
template <class P>
void layerRect(const PF_LayerDef* world, PF_LRect& rect) {
    const A_long W = world->width, H = world->height;
    auto rowCovered = [&](A_long y) {
        const P* row = raster::row<P>(world, y);
        for (A_long x = 0; x < W; ++x)
            if (covered(row[x])) return true;
        return false;
    };
    A_long top = 0;
    while (top < H && !rowCovered(top)) ++top;
    // A world with no covered row gets the inverted rectangle {W-1, H-1, 1, 1}, whose left lies
    // beyond its right.
    if (top == H) {
        rect = {W - 1, H - 1, 1, 1};
        return;
    }
    A_long bottom = H - 1;
    while (bottom > top && !rowCovered(bottom)) --bottom;
    A_long left = W, right = 0;
    for (A_long y = top; y <= bottom; ++y) {
        const P* row = raster::row<P>(world, y);
        // Each loop's bound is the best found so far, so later rows scan only the columns that
        // could still widen the rectangle.
        for (A_long x = 0; x < left; ++x)
            if (covered(row[x])) {
                left = x;
                break;
            }
        for (A_long x = W - 1; x > right; --x)
            if (covered(row[x])) {
                right = x;
                break;
            }
    }
    // A single covered column 0 leaves right at its initial 0, which is right.
    rect = {left - 1, top - 1, right + 1, bottom + 1};
}

}  // namespace

void calculateLayerRect(PF_InData*, AEGP_SuiteHandler&, int bpc, PF_LayerDef* world, PF_LRect& rect) {
    // The inverted rectangle is preset, so a depth that forDepth does not dispatch still leaves an
    // empty result.
    rect = {world->width - 1, world->height - 1, 1, 1};
    raster::forDepth(bpc, [&](auto pixel) { layerRect<decltype(pixel)>(world, rect); });
}
