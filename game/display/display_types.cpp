// The element types the display engine owns, each handler called with the
// arguments its type is given: 0 (layer clock), 4 (shape trails), 6 and 9
// (feedback quads), 7 and 31 (particle fields), 8 (quad frames), 12 (camera),
// 19 (glow rings), 30 and 32 (layer shapes). Type 5 has no handler: the
// dispatcher publishes it as the drawing-mode element.
#include "game/display/element_feedback.h"
#include "game/display/element_frame.h"
#include "game/display/element_frames.h"
#include "game/display/element_particles.h"
#include "game/display/element_rings.h"
#include "game/display/element_shape.h"
#include "game/display/element_trails.h"
#include "game/display/element_types.h"
#include "game/display/layer_clock.h"
#include "game/display/layer_projection.h"

namespace {

// The trailing words some handlers are given: 0, then -1 (keep the alpha scale).
constexpr int32_t kUnusedWord = 0;
constexpr int32_t kKeepScale = -1;

void Run04(const ElementCall& c)
{
    Element04_Run(c.element, c.layer, kUnusedWord, kKeepScale);
}
void Run07(const ElementCall& c)
{
    Element07_Run(c.element, c.layer, c.view);
}
void Run08(const ElementCall& c)
{
    Element08_Run(c.element, c.layer, kUnusedWord, kKeepScale);
}
void Run19(const ElementCall& c)
{
    Element19_Run(c.element, c.view, kKeepScale);
}
void Run30(const ElementCall& c)
{
    Element30_Run(c.element, c.view, c.layer);
}

} // namespace

void Display_RegisterElementTypes()
{
    ElementType_Register(element_type::kLayerClock, {Element00_Dispatch, Element00_Destroy});
    ElementType_Register(element_type::kShapeTrails, {Run04, Element04_Destroy});
    ElementType_Register(element_type::kFeedbackQuad,
                         {element_call::WithLayer<&Element06_Run>, nullptr});
    ElementType_Register(element_type::kParticleField, {Run07, nullptr});
    ElementType_Register(element_type::kQuadFrames, {Run08, nullptr});
    ElementType_Register(element_type::kTexturedQuad,
                         {element_call::WithLayer<&Element09_Run>, nullptr});
    ElementType_Register(element_type::kLayerCamera, {Element12_Dispatch, nullptr});
    ElementType_Register(element_type::kGlowRings, {Run19, nullptr});
    ElementType_Register(element_type::kShapeCopies, {Run30, nullptr});
    ElementType_Register(element_type::kStyledParticleField,
                         {element_call::WithView<&Element31_Run>, nullptr});
    ElementType_Register(element_type::kShapeBuilder,
                         {element_call::WithLayer<&Element32_Run>, nullptr});
}
