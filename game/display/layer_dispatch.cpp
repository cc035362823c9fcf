// Running a layer set: one pass per layer, every element's sources, bindings
// and type handler, then the world draw pass and the resolve of the target.
#include <cstring>

#include "game/core/error.h"
#include "game/core/game_state.h"
#include "game/display/bindings.h"
#include "game/display/display_globals.h"
#include "game/display/element_particles.h"
#include "game/display/element_record.h"
#include "game/display/element_types.h"
#include "game/display/image_layout_display.h"
#include "game/display/input_channels.h"
#include "game/display/layer_clock.h"
#include "game/display/layer_projection.h"
#include "game/display/layer_records.h"
#include "game/display/layer_set.h"
#include "game/display/render_targets.h"
#include "game/display/sources.h"
#include "game/render/matrix.h"
#include "game/render/render_state.h"
#include "platform/crt/crt.h"

namespace {

// Types whose handler gets LayerViewMatrix itself; the others get a copy.
bool TakesViewByAddress(int32_t type)
{
    using namespace element_type;
    // A handler listed here can change the view for the elements after it, as Element12_Run does
    // when it multiplies its look-at onto the matrix it is given.
    switch (type) {
    case kPlayfieldSurface:
    case kLayerCamera:
    case kProceduralSolid:
    case kSurfaceCamera:
    case kHudPanel:
    case kDotText:
        return true;
    default:
        return false;
    }
}

void RunLayers(const LayerSet& set)
{
    int32_t ordinal = 0;
    for (int32_t slot = 0; slot < kLayerSlotCount; ++slot) {
        GuestAddr layer = set.Layers[slot];
        // Empty slots use up no ordinal: with only slots 0 and 2 filled, their layers get 0 and 1.
        // Ordinal 0 is therefore the first layer present, whichever slot holds it.
        if (Layer_At(layer) == nullptr)
            continue;
        Layer_DispatchElements(layer, ordinal);
        ++ordinal;
    }
}

// At the start of a pass: the pass's projection and, in mode 0, a fresh view.
void SetPassProjection(vell::GuestBlock& state)
{
    int32_t w = state[gs::LayerTargetWidth];
    int32_t h = state[gs::LayerTargetHeight];
    // The minus applies before the shift, and the shift rounds down, so odd sizes are lopsided: h
    // = 5 gives top 2 and bottom -3, while h = 480 gives 240 and -240.
    float top = float(h >> 1), bottom = float(-h >> 1);
    float left = float(-w >> 1), right = float(w >> 1);
    float near = img::LayerNear(), far = img::LayerPassFar();
    display::DisplayGlobals& g = display::Globals();
    if (int32_t(state[gs::LayerProjectionMode]) == 0) {
        // LayerViewMatrix first holds the projection and then the look-at view, so
        // Mat_SetScreenMatrix has to come between the two.
        Mat_PerspectiveOffCenter(display::kLayerViewMatrixAddr, top, bottom, left, right, near,
                                 far);
        Mat_SetScreenMatrix(display::kLayerViewMatrixAddr);
        float zero = img::ImageZero();
        g.eye[0] = zero, g.eye[1] = zero, g.eye[2] = img::LayerEyeHeight();
        g.up[0] = zero, g.up[1] = zero, g.up[2] = img::LayerUpZ();
        g.target[0] = zero, g.target[1] = img::ImageOne(), g.target[2] = zero;
        Mat_LookAt(display::kLayerViewMatrixAddr, display::kEyeAddr, display::kUpAddr,
                   display::kTargetAddr);
    } else {
        Mat_PerspectiveOffCenter(display::kPassProjectionAddr, top, bottom, left, right, near, far);
        Mat_SetScreenMatrix(display::kPassProjectionAddr);
        // In this branch the view is not rebuilt: LayerViewMatrix goes into slot 0 with whatever
        // it held before the pass.
        Mat_SetSlot(display::kLayerViewMatrixAddr, 0);
    }
}

// State of one Layer_DispatchElements call, handed from element to element and dropped at the end
// of the pass.
struct Pass {
    GuestAddr layer = 0;
    GuestAddr first = 0; // the layer's first element, its clock
    int32_t ordinal = 0;
    bool holding = false;
    bool beganWithoutShape = false;
    int32_t worldDrawFlags = 0;
};

// Runs the type handler of an enabled element, with the arguments its type takes.
void RunHandler(vell::GuestBlock& state, Pass& pass, GuestAddr elementAddr, Element& element)
{
    int32_t type = element.Type;
    ElementCall call{elementAddr, pass.layer, display::kLayerViewMatrixAddr, pass.ordinal};
    if (!TakesViewByAddress(type)) {
        // Copied anew for each such handler, so what one writes into its copy reaches neither
        // LayerViewMatrix nor the next handler.
        std::memcpy(display::Globals().viewCopy, display::Globals().layerViewMatrix,
                    sizeof display::Globals().viewCopy);
        call.view = display::kViewCopyAddr;
    }
    ElementRunFn run = ElementType_Handlers(type).run;
    using namespace element_type;
    switch (type) {
    case kLayerClock: {
        // The tempo comes from the layer's first element even when the clock element sits
        // elsewhere in the list; without a first element it is 0. The clock is stepped before the
        // handler runs, so the handler sees this pass's phase.
        const Element* first = Element_At(pass.first);
        float tempo = first != nullptr ? float(first->FloatValue[layer_param::kTempo]) : 0.0f;
        state[gs::LayerTempo] = tempo;
        Element00_UpdateTimer(pass.layer + offsetof(Layer, Clock), tempo);
        break;
    }
    case kDrawingMode:
        // Only noted for others to read; its handler is not called from here. The pass start
        // clears the entry, so it never carries over from an earlier layer.
        state[gs::DrawingModeElement] = elementAddr;
        return;
    case kFeedbackQuad:
    case kTexturedQuad:
        // Set before the handler so it draws with the layer's projection, and again after it so a
        // projection the handler sets does not reach the following elements.
        Layer_SetProjection(pass.layer);
        if (run != nullptr)
            run(call);
        Layer_SetProjection(pass.layer);
        return;
    case kShapeCopies:
    case kShapeBuilder:
        // A shape made in an earlier pass is kept, and these handlers are skipped until something
        // frees it. The test uses the state at pass start, so a shape made by one element does not
        // stop a later one in the same pass.
        if (!pass.beganWithoutShape)
            return;
        break;
    case kSetPiecePass:
        // This handler receives element address 0, with the layer, view and ordinal unchanged.
        call.element = 0;
        break;
    default:
        break;
    }
    if (run != nullptr)
        run(call);
    // Read after the handler, so a change it makes to the parameter counts. With several particle
    // fields the last one run decides; with none the flags stay 0.
    if (type == kParticleField)
        pass.worldDrawFlags = element.IntValue[particle_field::param::kWorldDrawFlags];
}

} // namespace

void LayerSet_Run(GuestAddr setAddr)
{
    vell::GuestBlock state = Game_State();
    state[gs::CurrentLayerSet] = setAddr;
    // Inputs are recorded even when the set turns out to be null or inactive.
    LayerSet_RecordInputChannels();
    const LayerSet* set = LayerSet_At(setAddr);
    if (set != nullptr && set->LayerCount > 0)
        RunLayers(*set);
}

void LayerSet_RunLayers(GuestAddr setAddr)
{
    LayerSet_RecordInputChannels();
    if (const LayerSet* set = LayerSet_At(setAddr))
        RunLayers(*set);
}

void Layer_ScanElementTypes(GuestAddr layerAddr)
{
    const Layer* layer = Layer_At(layerAddr);
    // Bits add up over the elements: a shape builder with particle sprites gives 1 + 4 + 2 = 7. A
    // null layer publishes 0.
    uint32_t flags = 0;
    for (int32_t j = 0; layer != nullptr && j < layer->ElementCount && j < kLayerElementCapacity;
         ++j) {
        const Element* element = Element_At(layer->Elements[j]);
        if (element == nullptr || element->Enabled == 0)
            continue;
        using namespace element_type;
        switch (int32_t(element->Type)) {
        case kShapeBuilder:
            flags |= 1u | 4u;
            break;
        case kShapeCopies:
            flags |= 1u | 8u;
            break;
        case kStyledParticleField:
        case kParticleSprites:
            flags |= 2u;
            break;
        default:
            break;
        }
    }
    Game_State()[gs::LayerTypeFlags] = flags;
}

void Layer_DispatchElements(GuestAddr layerAddr, int32_t ordinal)
{
    vell::GuestBlock state = Game_State();
    Layer* layer = Layer_At(layerAddr);
    if (layer == nullptr || !state)
        return;
    Pass pass;
    pass.layer = layerAddr;
    pass.ordinal = ordinal;

    // Start of the pass.
    state[gs::CurrentLayer] = layerAddr;
    Bindings_BeginLayer();
    int32_t lastIndex = layer->ElementCount - 1;
    // With no elements lastIndex is -1 and last becomes 0, so the published values below keep what
    // the previous layer left.
    GuestAddr last = lastIndex >= 0 && lastIndex < kLayerElementCapacity
                         ? GuestAddr(layer->Elements[lastIndex])
                         : 0;
    if (const Element* e = Element_At(last)) {
        state[gs::LastElementRecord] = last;
        state[gs::LastElementInt] = int32_t(e->IntValue[layer_param::kLastInt]);
        state[gs::LastElementFloatA] = float(e->FloatValue[layer_param::kLastFloatA]);
        state[gs::LastElementFloatB] = float(e->FloatValue[layer_param::kLastFloatB]);
    }
    state[gs::DrawingModeElement] = 0u;
    // Each held pass frees the shape before beganWithoutShape is sampled, which lets the shape
    // handlers run again. A hold of 2 therefore rebuilds in two passes, and the shape from the
    // second is kept.
    if (layer->ShapeHold != 0) {
        layer->ShapeHold -= 1;
        pass.holding = true;
        Layer_FreeShape(layerAddr);
    }
    // SetPassProjection reads these two back, so they must be set before it is called.
    state[gs::LayerTargetWidth] = crt::trunc_sat(float(layer->Width));
    state[gs::LayerTargetHeight] = crt::trunc_sat(float(layer->Height));
    Layer_PrepareRenderTarget(layerAddr);
    SetPassProjection(state);
    pass.beganWithoutShape = layer->Shape == 0u;
    layer->PaletteSource = 0u;
    pass.first = layer->Elements[0];
    if (int32_t(state[gs::LayerProjectionMode]) == 0)
        Layer_SetProjection(layerAddr);
    // Uses Enabled as it stands before this pass's sources and bindings are applied in the loop
    // below.
    Layer_ScanElementTypes(layerAddr);

    // The elements: the current layer, its count and each element pointer are
    // read afresh every time, as handlers may change them.
    for (int32_t j = 0;; ++j) {
        Layer* current = Layer_At(state[gs::CurrentLayer]);
        if (current == nullptr || j >= current->ElementCount || j >= kLayerElementCapacity)
            break;
        GuestAddr elementAddr = current->Elements[j];
        Element* element = Element_At(elementAddr);
        if (element == nullptr)
            continue;
        // Capture comes before the sources are evaluated, and its result is handed on to
        // Bindings_Apply. Enabled is tested only after all three steps, so disabled elements go
        // through them too.
        int32_t player = Bindings_Capture(*element);
        Element_EvaluateSources(elementAddr, pass.first);
        Bindings_Apply(*element, player);
        if (element->Enabled == 0)
            continue;
        // During a hold, an element in state 0 is moved to 2 before its handler runs; other states
        // are left alone.
        if (pass.holding && element->SetupState == 0)
            element->SetupState = 2;
        // A handler may have switched the current layer, so the call gets the layer this element
        // was read from. The first element and the ordinal stay those of the starting layer.
        pass.layer = state[gs::CurrentLayer];
        RunHandler(state, pass, elementAddr, *element);
        // Cleared once the handler has had its chance to read it; disabled elements skip this and
        // keep their value.
        element->Outputs[1] = 0.0f;
    }

    // End of the pass.
    if (WorldDrawFn draw = ElementType_WorldDraw())
        draw(pass.worldDrawFlags);
    // The pass has replaced the screen matrix and slot 0, so both are set again from the game
    // camera after the last draw.
    GuestAddr cameraMatrix = state.addressOf(gs::CameraMatrix);
    Layer_SetCameraMatrix(state.addressOf(gs::CameraEye), cameraMatrix);
    Mat_SetSlot(cameraMatrix, 0);
    if (uint32_t(state[gs::CurrentRenderTarget]) == 0u) {
        Game_SetError(kErrorStartup, img::MessageNoBoundTarget, 0);
    } else if (const Layer* current = Layer_At(state[gs::CurrentLayer]);
               current != nullptr && current->RenderTarget != 0u) {
        Render_ResolveToTexture(current->RenderTarget);
    }
    // Reached with or without a bound target, so the error case also ends on the back buffer.
    Render_RestoreBackBuffer();
}
