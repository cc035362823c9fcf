/*
 * Evaluates up to four value sources at 128 phases and draws each curve mirrored about x = 0. The
 * frame handler first samples every trace that has a sprite or bar style bit set, then makes a
 * sprite pass and after it a bar pass over the same samples, so a trace with both styles is
 * sampled once. Nothing is kept between frames: movement comes from the frame time, which shifts
 * the shapes' phases, and the frame counter, which scrolls the bar textures.
 */
#include "game/elements/source_plot/source_plot.h"

#include <cmath>

#include "game/core/game_state.h"
#include "game/display/element_frame.h"
#include "game/render/batch.h"
#include "game/render/shaders.h"
#include "game/services/value_sources.h"
#include "platform/crt/crt.h"

namespace {

using namespace source_plot;
namespace k = img::source_plot;

// Entries up to this one are sampled as moving shapes; higher entries start at a fixed phase and
// use the history step.
constexpr int32_t kLastShape = 10;

// The arrays are filled only when drawable is true, so test it before reading them.
struct Trace {
    bool drawable = false;
    float a[kSamples];     // scaled value of each sample
    float y[kSamples + 1]; // height of each sample and of the top of the last bar
};

// The trace's 128 samples: a shape runs backwards through its period from a
// start that moves with time; a history entry shows the same 128 phases.
void Sample(const vell::GuestBlock& state, const Element& e, int32_t t, Trace& trace)
{
    const int32_t entry =
        PlotEntry(crt::trunc_sat(float(e.FloatValue[param::kTraceFloats * t + param::kSource])));
    // Leaving drawable false makes both drawing passes skip this trace.
    if (entry < 0)
        return;
    trace.drawable = true;
    const SourceFunction source = SourceFunctionTable[entry];
    const double valueScale = k::ValueScale();
    const float origin = img::geometry::OriginConstant();
    const float period = img::geometry::MorphLimit();
    float phase, step;
    // The start phase is the fraction of time * (t + 1) * scale, while the step is divided by t +
    // 1. Trace 3 therefore moves four times as fast as trace 0 and advances a quarter as far per
    // sample.
    if (entry <= kLastShape) {
        double whole;
        phase = float(
            std::modf(double(float(state[gs::FrameSeconds])) * double(t + 1) * valueScale, &whole));
        step = img::geometry::TurnScale() / (float(t + 1) * k::PhaseStepFactor());
    } else {
        phase = origin;
        step = k::HistoryStep();
    }
    const float amplitude = e.FloatValue[param::kTraceFloats * t + param::kAmplitude];
    float y = k::BaseHeight();
    for (int32_t s = 0; s < kSamples; ++s) {
        const float v = source(phase);
        trace.a[s] = float(double(amplitude * v) * valueScale);
        trace.y[s] = y;
        y = y + k::SampleHeight();
        phase = phase - step;
        // A single addition brings the phase back into range only while the step is no longer than
        // the period.
        if (phase < origin)
            phase = phase + period;
    }
    trace.y[kSamples] = y;
}

// The low 8 bits of a 64-bit truncation (NaN and overflow saturate).
float SpriteSize(float size)
{
    // The range tests come first because converting NaN or an out-of-range double to int64_t is
    // undefined. A size of 300.7 gives 300 & 0xFF = 44, and -1.5 gives 255; NaN ends as 0 and a
    // huge positive size as 255.
    const double v = double(size);
    int64_t whole;
    if (std::isnan(v) || v <= -9223372036854775808.0)
        whole = INT64_MIN;
    else if (v >= 9223372036854775807.0)
        whole = INT64_MAX;
    else
        whole = int64_t(v);
    return float(whole & 0xFF);
}

} // namespace

int32_t source_plot::PlotEntry(int32_t n)
{
    if (n < 0)
        return -1;
    if (n <= kLastShape)
        return n;
    // Numbers 11..35 map to entries 23..47, so entries 12 to 22 are never returned, nor is 11;
    // larger numbers all share entry 47.
    if (n <= 35)
        return n + 12;
    return 47;
}

void Element02_Run(GuestAddr elementAddr)
{
    vell::GuestBlock state = Game_State();
    const Element* element = Element_At(elementAddr);
    if (!state || element == nullptr)
        return;
    const Element& e = *element;
    auto I = [&](int i) { return int32_t(e.IntValue[i]); };
    Element_BindTexture(0, I(param::kTexture0));
    if (I(param::kTexture1) != 0)
        Element_BindTexture(1, I(param::kTexture1));
    if (I(param::kTexture2) != 0)
        Element_BindTexture(2, I(param::kTexture2));

    const uint32_t styles = uint32_t(I(param::kStyles));
    Trace traces[kTraces];
    // The mask 0x11 << t covers both style bits of trace t: for t = 2 it is 0x44, bits 2 and 6.
    for (int32_t t = 0; t < kTraces; ++t)
        if ((styles & (0x11u << t)) != 0)
            Sample(state, e, t, traces[t]);
    const float depth = k::Depth();
    auto colourOf = [&](int32_t t) {
        return geometry::FrameColour(
            state, crt::trunc_sat(float(e.FloatValue[param::kTraceFloats * t + param::kColour])));
    };

    for (int32_t t = 0; t < kTraces; ++t) {
        const Trace& trace = traces[t];
        if ((styles & (1u << t)) == 0 || !trace.drawable)
            continue;
        Batch_SetPointSize(
            SpriteSize(float(e.FloatValue[param::kTraceFloats * t + param::kSpriteSize]) *
                       k::SpriteSizeScale()));
        const uint32_t colour = colourOf(t);
        Shader_SelectDrawingMode(I(param::kDrawingModes + t));
        Batch_Begin(render::kSprites, 1, 1);
        for (int32_t s = 0; s < kSamples; ++s) {
            // Each sample yields two sprites at the same height, at +a and -a, so a trace adds 256
            // vertices.
            Batch_ColourVertex(colour, trace.a[s], trace.y[s], depth);
            Batch_ColourVertex(colour, -trace.a[s], trace.y[s], depth);
        }
        Batch_End();
    }

    const float left = img::geometry::OriginConstant();
    const float right = img::geometry::MorphLimit();
    const float vScale = img::geometry::MirrorFactor();
    for (int32_t t = 0; t < kTraces; ++t) {
        const Trace& trace = traces[t];
        if ((styles & (0x10u << t)) == 0 || !trace.drawable)
            continue;
        const uint32_t colour = colourOf(t);
        const float speed = k::ScrollSpeedFactor() * float(I(param::kScrollSpeeds + t));
        // The remainder keeps the scroll offset bounded as the frame counter grows. It takes the
        // sign of the product, so a negative speed scrolls the other way.
        const double r =
            std::fmod(double(float(int32_t(state[gs::FrameCounter])) * speed), k::ScrollPeriod());
        const float vLow = float(r) * vScale;
        // The band is as tall as one frame's scroll: at counter 10 and speed 3, below the period,
        // it covers 30 to 33 times vScale, and the next frame starts at 33.
        const float vHigh = speed * vScale + vLow;
        Batch_Begin(render::kQuads, 1, 2);
        Element_BindTexture(0, I(param::kBarTextures + t));
        Shader_SelectDrawingMode(I(param::kDrawingModes + t));
        for (int32_t s = 0; s < kSamples; ++s) {
            // Bar s reaches from its own height to the next sample's, which is why y holds one
            // value more than a.
            const float a = trace.a[s], y0 = trace.y[s], y1 = trace.y[s + 1];
            Batch_VertexColourTex(colour, left, vLow, left, vLow, -a, y0, depth);
            Batch_VertexColourTex(colour, right, vLow, right, vLow, a, y0, depth);
            Batch_VertexColourTex(colour, right, vHigh, right, vHigh, a, y1, depth);
            Batch_VertexColourTex(colour, left, vHigh, left, vHigh, -a, y1, depth);
        }
        Batch_End();
    }
}

void SourcePlot_RegisterElementTypes()
{
    ElementType_Register(element_type::kSourcePlot,
                         {&element_call::ElementOnly<&Element02_Run>, nullptr});
}
