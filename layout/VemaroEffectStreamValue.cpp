/*
 * Gets the effect's stream at `index`, reads its value at the current layer time, passes the value
 * to `use`, then disposes the value, the stream and the effect in that order. The first error met
 * is returned, and each release still runs after an earlier failure.
 */
#include "VemaroEffectStreamValue.h"
#include "OnUnwind.h"

PF_Err useEffectStreamValue(AEGP_PluginID pluginId, PF_InData* in_data, AEGP_SuiteHandler& suites, int index,
                            const std::function<PF_Err(const AEGP_StreamValue2&)>& use) {
    AEGP_StreamSuite9* streams = suites.StreamSuite9();
    AEGP_EffectRefH effect = nullptr;
    AEGP_StreamRefH stream = nullptr;
    AEGP_StreamValue2 value{};
    bool haveValue = false;
    // Runs on every exit, but the normal path clears each handle after releasing it, so this only
    // acts when an exception leaves something held.
    const OnUnwind release([&] {
        if (haveValue) streams->AEGP_DisposeStreamValue(&value);
        if (stream) streams->AEGP_DisposeStream(stream);
        if (effect) suites.EffectSuite2()->AEGP_DisposeEffect(effect);
    });
    PF_Err err = suites.PFInterfaceSuite1()->AEGP_GetNewEffectForEffect(pluginId, in_data->effect_ref, &effect);
    if (!err) err = streams->AEGP_GetNewEffectStreamByIndex(pluginId, effect, index, &stream);
    if (!err) {
        const A_Time now{in_data->current_time, in_data->time_scale};
        err = streams->AEGP_GetNewStreamValue(pluginId, stream, AEGP_LTimeMode_LayerTime, &now, false, &value);
        // Set only on success, so a value the host never filled is not disposed.
        haveValue = !err;
    }
    if (!err) err = use(value);
    // Each release counts only when nothing failed before it.
    if (haveValue) {
        const PF_Err e = streams->AEGP_DisposeStreamValue(&value);
        // Cleared only after the dispose returned, so a dispose that throws is tried again by the
        // guard.
        haveValue = false;
        if (!err) err = e;
    }
    if (stream) {
        const PF_Err e = streams->AEGP_DisposeStream(stream);
        stream = nullptr;
        if (!err) err = e;
    }
    if (effect) {
        const PF_Err e = suites.EffectSuite2()->AEGP_DisposeEffect(effect);
        effect = nullptr;
        if (!err) err = e;
    }
    return err;
}
