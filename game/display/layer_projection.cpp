/*
 * Builds the projection and view matrices for a layer pass, for the game camera and for the camera
 * element. Each routine first makes an off-centre perspective matrix and sets it as the screen
 * matrix; the two camera routines then add a look-at view. They work in the shared display globals
 * or the caller's matrix, so a later call replaces the earlier screen matrix.
 */
#include "game/display/layer_projection.h"

#include "game/core/game_state.h"
#include "game/display/display_globals.h"
#include "game/display/element_record.h"
#include "game/display/image_layout_display.h"
#include "game/display/layer_records.h"
#include "game/render/matrix.h"
#include "game/services/vector.h"
#include "platform/crt/crt.h"

namespace {

// CameraData fields, in floats from its start.
constexpr uint32_t kCameraEye = 0, kCameraTarget = 3, kCameraUp = 6, kCameraNear = 9,
                   kCameraFar = 10, kCameraHalfWidth = 11, kCameraHalfHeight = 12;

void SetVector(vell::be<float>* v, float x, float y, float z)
{
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

} // namespace

void Layer_SetProjection(GuestAddr layerAddr)
{
    const Layer* layer = Layer_At(layerAddr);
    if (layer == nullptr)
        return;
    int32_t w = crt::trunc_sat(float(layer->Width));
    // Height is negated before halving, so h is negative: 640 x 480 gives right 320, left -320,
    // bottom -240 and top 240. Unlike the pass projection, odd sizes stay symmetric.
    int32_t h = crt::trunc_sat(-float(layer->Height));
    float right = float(w >> 1), left = float(-(w >> 1));
    float bottom = float(h >> 1), top = float(-(h >> 1));
    Mat_PerspectiveOffCenter(display::kLayerProjectionAddr, top, bottom, left, right,
                             img::LayerNear(), img::LayerProjectionFar());
    Mat_SetScreenMatrix(display::kLayerProjectionAddr);
}

void Layer_SetCameraMatrix(GuestAddr camera, GuestAddr out)
{
    // Turns a float index into a byte address: the near plane, index 9, lies 36 bytes in.
    auto field = [camera](uint32_t index) { return camera + 4 * index; };
    vell::GuestMemory& memory = vell::Memory();
    float halfWidth = memory.read<float>(field(kCameraHalfWidth));
    float halfHeight = memory.read<float>(field(kCameraHalfHeight));
    Mat_PerspectiveOffCenter(out, halfHeight, -halfHeight, -halfWidth, halfWidth,
                             memory.read<float>(field(kCameraNear)),
                             memory.read<float>(field(kCameraFar)));
    // The projection must be set before Mat_LookAt, which writes the view into the same matrix.
    Mat_SetScreenMatrix(out);
    Mat_LookAt(out, field(kCameraEye), field(kCameraUp), field(kCameraTarget));
}

void Element12_Run(GuestAddr elementAddr, GuestAddr view)
{
    const Element* element = Element_At(elementAddr);
    if (element == nullptr)
        return;
    namespace p = layer_camera::param;
    display::DisplayGlobals& g = display::Globals();
    float zero = img::ImageZero(), one = img::ImageOne();
    SetVector(g.up, zero, one, zero);
    float scale = img::CameraElementScale();
    float sx = (one + float(element->FloatValue[p::kWidth])) * scale;
    float sy = (one + float(element->FloatValue[p::kHeight])) * scale;
    Mat_PerspectiveOffCenter(display::kCameraProjectionAddr, -sy, sy, -sx, sx,
                             element->FloatValue[p::kNear], element->FloatValue[p::kFar]);
    Mat_SetScreenMatrix(display::kCameraProjectionAddr);
    SetVector(g.eye, element->FloatValue[p::kEyeX], element->FloatValue[p::kEyeY],
              element->FloatValue[p::kEyeZ]);
    // The target is the eye plus the look direction, so moving the eye shifts the view without
    // turning it.
    Vec3_Add(display::kEyeAddr, Game_State().addressOf(gs::CameraLookDirection),
             display::kTargetAddr);
    Mat_LookAt(display::kCameraViewAddr, display::kEyeAddr, display::kUpAddr, display::kTargetAddr);
    // The view is both input and result: the look-at is combined with what was there, and slot 0
    // must be set again afterwards to match.
    Mat_Multiply(display::kCameraViewAddr, view, view);
    Mat_SetSlot(view, 0);
}

void Element12_Dispatch(const ElementCall& call)
{
    Element12_Run(call.element, call.view);
}
