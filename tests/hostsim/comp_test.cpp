// The simulated composition: what its suites answer, its times and frames.
#include "Comp.h"
#include "Params.h"

#include <gtest/gtest.h>

#include <string>

namespace {

template <class S>
const S* suite(hostsim::Host& host, const char* name, int version) {
    const void* s = nullptr;
    EXPECT_EQ(host.suites().acquire(name, version, &s), kSPNoError) << name;
    return static_cast<const S*>(s);
}

TEST(HostSimComp, LayersTimesAndItems) {
    hostsim::Host host;
    hostsim::Comp& comp = host.get<hostsim::Comp>();
    comp.setFrameDuration({1, 25});
    hostsim::Comp::Layer& effect = comp.effectLayer();
    effect.start = {2, 1};
    effect.inPoint = {3, 1};
    hostsim::Comp::Layer& text = comp.addLayer(300, 200, AEGP_ObjectType_TEXT);

    auto* pf = suite<AEGP_PFInterfaceSuite1>(host, kAEGPPFInterfaceSuite, 1);
    auto* layers = suite<AEGP_LayerSuite13>(host, kAEGPLayerSuite, 13);
    auto* comps = suite<AEGP_CompSuite15>(host, kAEGPCompSuite, 15);
    auto* items = suite<AEGP_ItemSuite13>(host, kAEGPItemSuite, 13);
    auto* effects = suite<AEGP_EffectSuite3>(host, kAEGPEffectSuite, 3);

    AEGP_LayerH layer = nullptr;
    ASSERT_EQ(pf->AEGP_GetEffectLayer(host.effectRef(), &layer), A_Err_NONE);
    AEGP_LayerIDVal id = 0;
    layers->AEGP_GetLayerID(layer, &id);
    EXPECT_EQ(id, effect.id);
    AEGP_CompH c = nullptr;
    layers->AEGP_GetLayerParentComp(layer, &c);
    A_Time fd{};
    comps->AEGP_GetCompFrameDuration(c, &fd);
    EXPECT_EQ(fd.value, 1);
    EXPECT_EQ(fd.scale, 25u);

    // Composition 5 s is layer time 3 s for a layer starting at 2 s.
    A_Time ct{5, 1}, lt{};
    layers->AEGP_ConvertCompToLayerTime(layer, &ct, &lt);
    EXPECT_EQ(lt.value, 3);
    EXPECT_EQ(lt.scale, 1u);
    A_Time in{};
    layers->AEGP_GetLayerInPoint(layer, AEGP_LTimeMode_LayerTime, &in);
    EXPECT_EQ(in.value, 1);
    A_Time viaEffect{};
    pf->AEGP_ConvertEffectToCompTime(host.effectRef(), 25, 25, &viaEffect);  // 1 s of layer time
    EXPECT_EQ(viaEffect.value, 3);

    AEGP_LayerH textH = nullptr;
    layers->AEGP_GetLayerFromLayerID(c, text.id, &textH);
    AEGP_ObjectType type = AEGP_ObjectType_NONE;
    layers->AEGP_GetLayerObjectType(textH, &type);
    EXPECT_EQ(type, AEGP_ObjectType_TEXT);
    AEGP_ItemH item = reinterpret_cast<AEGP_ItemH>(1);
    layers->AEGP_GetLayerSourceItem(textH, &item);
    EXPECT_EQ(item, nullptr);  // text layers have no source
    layers->AEGP_GetLayerSourceItem(layer, &item);
    AEGP_ItemFlags flags = 0;
    items->AEGP_GetItemFlags(item, &flags);
    EXPECT_TRUE(flags & AEGP_ItemFlag_HAS_VIDEO);
    A_long w = 0, h = 0;
    items->AEGP_GetItemDimensions(item, &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);

    AEGP_EffectRefH fx = nullptr;
    ASSERT_EQ(pf->AEGP_GetNewEffectForEffect(host.pluginId(), host.effectRef(), &fx), A_Err_NONE);
    EXPECT_EQ(comp.liveEffects(), 1);
    EXPECT_EQ(effects->AEGP_DisposeEffect(fx), A_Err_NONE);
    EXPECT_EQ(comp.liveEffects(), 0);
    EXPECT_NE(effects->AEGP_DisposeEffect(fx), A_Err_NONE);  // twice is misuse
    EXPECT_EQ(host.violations().size(), 1u);

    host.faults().failCall("AEGP_GetLayerObjectType", host.faults().calls("AEGP_GetLayerObjectType") + 1, 33);
    EXPECT_EQ(layers->AEGP_GetLayerObjectType(textH, &type), 33);
}

// The effect layer's length in the composition's time units. A layer longer
// than the host's 32-bit time can count at that scale ends, for the effect,
// at the last time it can name, not at a wrapped-around (negative) time.
TEST(HostSimComp, TotalTimeOfLongLayersStaysInTheHostsTime) {
    struct Case {
        A_Time duration;  // the layer's
        A_u_long scale;   // the composition's time scale (frame duration 1001/scale)
        A_long totalTime;
    };
    const Case cases[] = {
        {{4, 1}, 30000, 120000},
        {{89478, 1}, 24000, 2147472000},          // 24.9 h at 23.976 fps: fits
        {{89479, 1}, 24000, 2147483647},          // 24 000 units later: does not
        {{100000000, 1000}, 24000, 2147483647},   // 27.8 h
        {{-100000000, 1000}, 24000, 2147483647},  // played backwards: the same length
        {{2000000000, 1000}, 100000000, 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.duration.value) + "/" + std::to_string(c.duration.scale) + " s at scale " +
                     std::to_string(c.scale));
        hostsim::Host host;
        hostsim::Comp& comp = host.get<hostsim::Comp>();
        comp.effectLayer().duration = c.duration;
        comp.setFrameDuration({1001, c.scale});
        EXPECT_EQ(host.nextInData().total_time, c.totalTime);
    }
}

TEST(HostSimComp, InputRecordFramesAndDownsampling) {
    hostsim::Host host;
    hostsim::Comp& comp = host.get<hostsim::Comp>();
    comp.effectLayer().width = 1920;
    comp.effectLayer().height = 1080;
    comp.effectLayer().duration = {4, 1};
    comp.setFrameDuration({1001, 30000});
    comp.setFrame(7);
    comp.setDownsample({1, 2}, {1, 4});
    const PF_InData& in = host.nextInData();
    EXPECT_EQ(in.width, 1920);
    EXPECT_EQ(in.time_scale, 30000u);
    EXPECT_EQ(in.time_step, 1001);
    EXPECT_EQ(in.current_time, 7 * 1001);
    EXPECT_EQ(in.total_time, 120000);
    EXPECT_EQ(comp.downsampledWidth(), 960);
    EXPECT_EQ(comp.downsampledHeight(), 270);

    hostsim::World& f7 = comp.frame(comp.effectLayer(), 7 * 1001, 30000);
    EXPECT_EQ(f7.width(), 960);
    EXPECT_EQ(f7.height(), 270);
    EXPECT_EQ(f7.at<PF_Pixel>(0, 0).red, 7);                                 // the default painting shows the frame
    EXPECT_EQ(&comp.frame(comp.effectLayer(), 7 * 1001 + 500, 30000), &f7);  // same frame, same world
    EXPECT_EQ(comp.frameAt(-1, 30000), -1);
    comp.setBitDepth(32);
    EXPECT_EQ(comp.frame(comp.effectLayer(), 0, 30000).depth(), hostsim::Depth::Float);
}

// Frames nobody holds stay within the cache's budget, the least recently used
// dropped and painted again when asked for; frames checked out, or handed to
// a command, stay whatever the budget; a still layer has one frame for every
// time.
TEST(HostSimComp, FramesNobodyHoldsStayWithinTheBudget) {
    hostsim::Host host;
    hostsim::Comp& comp = host.get<hostsim::Comp>();
    hostsim::Params& params = host.get<hostsim::Params>();
    comp.setFrameDuration({1, 25});
    comp.effectLayer().width = 64;
    comp.effectLayer().height = 32;
    comp.apply();
    const std::size_t frameBytes = std::size_t(64 + 3) * 4 * 32;  // rows padded by three pixels
    comp.setFrameCacheBytes(3 * frameBytes);
    auto checkout = [&](int layer, long frame, PF_LayerDef& def) {
        EXPECT_EQ(comp.layerParamWorld(layer, A_long(frame), 25, def, true), PF_Err_NONE);
    };
    auto checkin = [&](int layer, long frame) { params.checkinLayer({0, layer, A_long(frame), 1, 25}); };
    auto red = [](const PF_LayerDef& def) { return static_cast<const PF_Pixel*>(def.data)->red; };

    for (long f = 0; f < 10; ++f) {
        PF_LayerDef def{};
        checkout(hostsim::kLayerSelf, f, def);
        EXPECT_EQ(red(def), f);  // the default painting shows the frame
        checkin(hostsim::kLayerSelf, f);
        EXPECT_LE(comp.cachedFrameBytes(), 3 * frameBytes);
    }
    EXPECT_EQ(comp.framesMade(), 10);
    PF_LayerDef def{};
    checkout(hostsim::kLayerSelf, 9, def);  // kept: the most recent
    checkin(hostsim::kLayerSelf, 9);
    EXPECT_EQ(comp.framesMade(), 10);
    checkout(hostsim::kLayerSelf, 0, def);  // dropped: painted again, the same
    EXPECT_EQ(red(def), 0);
    checkin(hostsim::kLayerSelf, 0);
    EXPECT_EQ(comp.framesMade(), 11);

    // Ten frames checked out at once, and a command's, outlive the budget.
    std::vector<PF_LayerDef> held(10);
    for (long f = 0; f < 10; ++f) checkout(hostsim::kLayerSelf, 20 + f, held[std::size_t(f)]);
    PF_LayerDef commandFrame{};
    ASSERT_EQ(comp.layerParamWorld(hostsim::kLayerSelf, 40, 25, commandFrame), PF_Err_NONE);
    for (long f = 50; f < 55; ++f) {  // frames passing through meanwhile: the budget is met on them
        checkout(hostsim::kLayerSelf, f, def);
        checkin(hostsim::kLayerSelf, f);
    }
    for (long f = 0; f < 10; ++f) {
        EXPECT_NE(hostsim::World::liveFromRecord(&held[std::size_t(f)]), nullptr);
        EXPECT_EQ(red(held[std::size_t(f)]), 20 + f);
    }
    EXPECT_LE(comp.cachedFrameBytes(), 3 * frameBytes);
    for (long f = 0; f < 10; ++f) checkin(hostsim::kLayerSelf, 20 + f);
    EXPECT_NE(hostsim::World::liveFromRecord(&commandFrame), nullptr);
    EXPECT_EQ(red(commandFrame), 40);
    comp.afterCommand(host, PF_Cmd_SMART_RENDER);
    EXPECT_LE(comp.cachedFrameBytes(), 3 * frameBytes);

    // A still picture: every time shows one frame, painted once.
    hostsim::Comp::Layer& still = comp.addLayer(16, 8);
    still.still = true;
    const int made = comp.framesMade();
    PF_LayerDef first{}, later{};
    checkout(still.id, 0, first);
    checkout(still.id, 17, later);
    EXPECT_EQ(first.data, later.data);
    EXPECT_EQ(comp.framesMade(), made + 1);
    checkin(still.id, 0);
    checkin(still.id, 17);
}

}  // namespace
