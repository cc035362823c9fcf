// The front end's draws as the screen sees them: the draws of the frame's last
// target and their vertices through each draw's matrix.
#pragma once

#include <array>
#include <vector>

#include "runtime/gpu/recording/recording_backend.h"
#include "runtime/gpu/vertex_format.h"

namespace vell::test {

inline const gpu::VertexElement* FindElement(const gpu::RecordedDraw& d, uint8_t usage)
{
    for (const gpu::VertexElement& e : d.layout)
        if (e.usage == usage && e.usageIndex == 0)
            return &e;
    return nullptr;
}

// A vertex as the screen sees it: its device position (x right, y up, -1..1
// across the picture), its texture row and its alpha.
struct ScreenVertex {
    float x = 0, y = 0, v = 0;
    uint32_t alpha = 0;
    bool behind = false; // w <= 0: not in front of the camera
};

// Vertex i of a draw through the draw's matrix (c0..c3).
inline ScreenVertex Project(const gpu::RecordedDraw& d, uint32_t i)
{
    ScreenVertex out;
    const gpu::VertexElement* pos = FindElement(d, gpu::kUsagePosition);
    if (!pos)
        return out;
    const float p[4] = {d.FloatAt(i, pos->offset), d.FloatAt(i, pos->offset + 4u),
                        d.FloatAt(i, pos->offset + 8u), 1.0f};
    std::array<float, 4> clip{};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            clip[size_t(r)] += d.vertexConstants.regs[r][k] * p[k];
    out.behind = !(clip[3] > 0.0f);
    if (!out.behind) {
        out.x = clip[0] / clip[3];
        out.y = clip[1] / clip[3];
    }
    if (const gpu::VertexElement* uv = FindElement(d, gpu::kUsageTexCoord))
        out.v = d.FloatAt(i, uv->offset + 4u);
    if (const gpu::VertexElement* colour = FindElement(d, gpu::kUsageColour))
        out.alpha = d.WordAt(i, colour->offset) >> 24; // 0xAARRGGBB
    else
        out.alpha = 255;
    return out;
}

// The front end draws last, into the picture the frame presents: the draws of
// the frame's last target after the scene's picture.
inline std::vector<const gpu::RecordedDraw*> FrontEndDraws(const gpu::RecordingBackend& frame)
{
    const auto& draws = frame.draws;
    std::vector<const gpu::RecordedDraw*> out;
    if (draws.empty())
        return out;
    for (const gpu::RecordedDraw& d : draws)
        if (d.target == draws.back().target)
            out.push_back(&d);
    return out;
}

} // namespace vell::test
