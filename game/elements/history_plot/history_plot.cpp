/*
 * Keeps a rolling record of four float parameters and draws it as four traces, newest sample
 * first. Each run stores the current values in the ring slot given by the low byte of the frame
 * counter, then walks back from that slot, so storing has to come before drawing. The rings live
 * in the element's private block, which is allocated and cleared when set-up is requested. The
 * Plot helper bundles what both drawing passes need, namely ring look-up, faded colour and
 * horizontal position. For each ring a sprite pass is followed by a segment pass, and both step
 * through the same heights and fades.
 */
#include "game/elements/history_plot/history_plot.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/core/game_state.h"
#include "game/display/element_frame.h"
#include "game/display/layer_records.h"
#include "game/render/batch.h"
#include "game/render/shaders.h"
#include "game/services/colour.h"
#include "platform/crt/crt.h"

namespace {

using namespace history_plot;
namespace k = img::history_plot;
namespace g = img::geometry;

// Samples drawn per ring at most: sixteen times round the ring.
constexpr int32_t kMaxDrawnSamples = 16 * kRingSamples;

struct Plot {
    vell::GuestBlock state;
    const Element& e;
    const vell::be<float>* rings; // ring q, sample i at [256 q + i]
    int32_t now;                  // the newest sample
    int32_t alpha;
    float xs;

    int32_t I(int i) const { return e.IntValue[i]; }
    float F(int i) const { return e.FloatValue[i]; }
    // Reads the sample k frames back. The mask wraps negative differences into the ring: with now
    // = 3 and k = 5, -2 & 0xFF gives slot 254. A k of 256 or more comes round to the same slots
    // again.
    float Sample(int32_t ring, int32_t k) const
    {
        return rings[ring * kRingSamples + ((now - k) & 0xFF)];
    }
    // The colour of ring q at fade t, its alpha scaled.
    uint32_t Colour(int32_t q, float t) const
    {
        // The newest colour's index is an int parameter but the oldest one's is a float parameter,
        // hence the truncation. FrameColour clamps both to the table.
        const uint32_t newest = geometry::FrameColour(state, I(param::kNewestColours + q));
        const uint32_t oldest =
            geometry::FrameColour(state, crt::trunc_sat(F(param::kOldestColours + q)));
        return geometry::ScaleAlpha(Colour_Lerp(newest, oldest, t), alpha);
    }
    float X(int32_t q, int32_t k) const { return Sample(q, k) * (F(param::kScales + q) * xs); }
};

} // namespace

void Element23_Run(GuestAddr elementAddr, GuestAddr layerAddr)
{
    vell::GuestBlock state = Game_State();
    Element* element = Element_At(elementAddr);
    const Layer* layer = Layer_At(layerAddr);
    if (!state || element == nullptr)
        return;
    // Without a layer both sizes are 0, which puts every x at 0, but the samples are still
    // recorded.
    const int32_t lw = layer != nullptr ? crt::trunc_sat(float(layer->Width)) : 0;
    const int32_t lh = layer != nullptr ? crt::trunc_sat(float(layer->Height)) : 0;

    // Set-up is completed only once the block exists. If the allocation fails,
    // Element_CompleteSetup is not reached and the checks below end the frame.
    if (Element_SetupRequested(*element) &&
        Element_EnsurePrivate(*element, 0, kRingsSize, k::AllocMessage(), 0) != 0u) {
        if (vell::Memory().isCommitted(element->Private[0], kRingsSize))
            std::memset(vell::Memory().translate(element->Private[0]), 0, kRingsSize);
        Element_CompleteSetup(*element);
    }
    if (Element_ErrorRecorded())
        return;
    const GuestAddr ringsAddr = element->Private[0];
    // Checks the whole block of 4 * 256 * 4 = 4096 bytes, since the loops below index it without
    // further checks.
    if (ringsAddr == 0u || !vell::Memory().isCommitted(ringsAddr, kRingsSize))
        return;
    vell::be<float>* rings = vell::Memory().as<vell::be<float>>(ringsAddr);

    const Element& e = *element;
    const float unit = g::UnitValue();
    const float half = g::HalfExtentScale();
    const float depth = g::FlatDepth();
    // Beyond 256 the samples repeat round the ring; the count is bounded so
    // that a huge parameter cannot take the frame (the trace's height still
    // follows the parameter: float 4 also divides it).
    const int32_t n =
        std::min(crt::trunc_sat(float(e.FloatValue[param::kSamples])), kMaxDrawnSamples);
    Plot plot{state,
              e,
              rings,
              int32_t(state[gs::FrameCounter]) & 0xFF,
              crt::trunc_sat(k::PlotAlphaScale() * double(float(e.FloatValue[param::kAlpha]))),
              float(lw) * half};
    // Fade and height advance by this per sample. With 0 samples the quotient is not finite, but n
    // is then 0 and no loop uses it.
    const float dt = unit / plot.F(param::kSamples);
    // Half a tick's height. At height factor 1 and tick length 1 it is half the sample spacing, so
    // neighbouring ticks just meet.
    const float hs =
        (((plot.F(param::kHeight) * float(lh)) * dt) * half) * plot.F(param::kTickLength);

    Shader_SelectDrawingMode(plot.I(param::kDrawingMode));
    // Stores this frame's values in the slot that k = 0 reads. A second run with the same frame
    // counter overwrites them rather than adding a sample.
    for (int32_t q = 0; q < kRingCount; ++q)
        rings[q * kRingSamples + plot.now] = plot.F(param::kValues + q);
    if (plot.I(param::kTexture1) != 0)
        Element_BindTexture(1, plot.I(param::kTexture1));
    if (plot.I(param::kTexture2) != 0)
        Element_BindTexture(2, plot.I(param::kTexture2));

    for (int32_t p = 0; p < kRingCount; ++p) {
        // Shortens each trace by an amount that grows with the ring number and vanishes when the
        // height factor equals the unit value, where all four traces have the same height.
        const float band = (unit - plot.F(param::kHeight)) * (float(p + 1) * k::PlotBandStep()) *
                           k::PlotBandScale();
        const float y0 = std::fma(-float(lh), plot.F(param::kHeight), band);
        const float y1 = std::fma(float(lh), plot.F(param::kHeight), -band);
        // y1 is -y0, so the trace starts half its height below the centre and climbs. With a layer
        // height of 100, height factor 1, 4 samples and a half factor of 0.5, the samples lie at
        // -50, -25, 0 and 25.
        const float yStart = y0 * half;
        const float yStep = y1 * dt;
        Element_BindTexture(0, plot.I((p & 1) == 0 ? param::kTextureEven : param::kTextureOdd));
        // The mask keeps the low byte after the division: a size of 30 gives 10, while 768 gives
        // 256 and so 0.
        Batch_SetPointSize(float((plot.I(param::kRingSizes + p) / 3) & 0xFF));
        Batch_SetLineWidth(
            float(crt::trunc_sat(float(plot.I(param::kRingSizes + p)) * k::LineWidthScale())));
        // Bit q of kinds asks for a bar to ring q, or for ticks when q is the ring itself. With
        // kSegments = 0x00500030, ring 1 has kinds 3 (bars to ring 0 and its own ticks) and dashes
        // 5.
        const uint32_t kinds = (uint32_t(plot.I(param::kSegments)) >> (4 * p)) & 0xF;
        const uint32_t dashes = (uint32_t(plot.I(param::kSegments)) >> (16 + 4 * p)) & 0xF;
        const bool mirror = ((uint32_t(plot.I(param::kMirrors)) >> (16 + p)) & 1) != 0;
        // The pattern is tied to the ring slot, not to the sample's age, so dashes travel along
        // with their samples. 256 is a multiple of 4, so the pattern stays unbroken at the wrap. A
        // dash nibble of 0 hides both sprites and segments.
        auto dashed = [&](int32_t k) { return (dashes & (1u << ((plot.now - k) & 3))) != 0; };

        // Sprites at the samples.
        bool open = false;
        float t = g::BaseValue(), y = yStart;
        for (int32_t k = 0; k < n; ++k) {
            if (dashed(k)) {
                const uint32_t colour = plot.Colour(p, t);
                const float x = plot.X(p, k);
                // The batch is opened at the first visible sample, so a ring with nothing to show
                // issues no empty batch.
                if (!open) {
                    Batch_Begin(render::kSprites, 1, 1);
                    open = true;
                }
                Batch_ColourVertex(colour, x, y, depth);
                if (mirror)
                    Batch_ColourVertex(colour, -x, y, depth);
            }
            // Advances for hidden samples too, so that gaps keep their place in height and fade.
            t = t + dt;
            y = y + yStep;
        }
        if (open)
            Batch_End();

        // Ticks along the trace and bars to the other traces.
        open = false;
        t = g::BaseValue(), y = yStart;
        for (int32_t k = 0; k < n; ++k) {
            if (dashed(k) && kinds != 0) {
                const uint32_t colour = plot.Colour(p, t);
                const float x = plot.X(p, k);
                if (!open) {
                    Batch_Begin(render::kSegments, 1, 1);
                    open = true;
                }
                for (int32_t q = 0; q < kRingCount; ++q) {
                    if ((kinds & (1u << q)) == 0)
                        continue;
                    if (q == p) {
                        Batch_VertexColourTexel(colour, 0, 0, 0, 0, x, y - hs, depth);
                        Batch_VertexColourTexel(colour, 0, 256, 0, 256, x, y + hs, depth);
                        if (mirror) {
                            Batch_VertexColourTexel(colour, 0, 0, 0, 0, -x, y - hs, depth);
                            Batch_VertexColourTexel(colour, 0, 256, 0, 256, -x, y + hs, depth);
                        }
                        continue;
                    }
                    // The bar takes each end's colour and x from its own ring but shares this
                    // ring's y, so it stays horizontal even where the two traces have different
                    // heights.
                    const uint32_t colourQ = plot.Colour(q, t);
                    const float xq = plot.X(q, k);
                    Batch_VertexColourTexel(colour, 0, 0, 0, 0, x, y, depth);
                    Batch_VertexColourTexel(colourQ, 0, 256, 0, 256, xq, y, depth);
                    if (mirror) {
                        Batch_VertexColourTexel(colour, 0, 0, 0, 0, -x, y, depth);
                        Batch_VertexColourTexel(colourQ, 0, 256, 0, 256, -xq, y, depth);
                    }
                }
            }
            t = t + dt;
            y = y + yStep;
        }
        if (open)
            Batch_End();
    }
}

void HistoryPlot_RegisterElementTypes()
{
    // The layer adapter is used because the run needs the layer's size. The second entry is there
    // for the private block that holds the rings.
    ElementType_Register(element_type::kHistoryPlot,
                         {&element_call::WithLayer<&Element23_Run>, &Element_FreePrivateBuffer});
}
