// The display engine's module globals in guest memory: the view matrix of the
// layer pass and the matrices and vectors it hands the matrix calls by address.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/display/image_layout_display.h"
#include "game/display/layer_records.h"
#include "runtime/memory/be.h"
#include "runtime/memory/guest_globals.h"

namespace display {

using vell::be;

struct DisplayGlobals {
    be<float> layerViewMatrix[16];  // LayerViewMatrix
    be<float> viewCopy[16];         // the copy handed to handlers that take one
    be<float> passProjection[16];   // local projection of a pass (modes other than 0)
    be<float> layerProjection[16];  // Layer_SetProjection's
    be<float> cameraProjection[16]; // the camera element's
    be<float> cameraView[16];       // the camera element's look-at
    be<float> eye[4];
    be<float> up[4];
    be<float> target[4];
    ClockPhase clockIo; // the phase handed along the oscillator chain
};
static_assert(sizeof(DisplayGlobals) <= img::display_layout::kGlobalsSize);
static_assert(offsetof(DisplayGlobals, eye) % 16 == 0);

using DisplayBlock = vell::GuestGlobals<DisplayGlobals, img::display_layout::kGlobals>;
inline DisplayGlobals& Globals()
{
    return DisplayBlock::Get();
}

inline constexpr vell::GuestAddr kLayerViewMatrixAddr =
    VELL_GLOBAL_ADDR(DisplayBlock, layerViewMatrix);
inline constexpr vell::GuestAddr kViewCopyAddr = VELL_GLOBAL_ADDR(DisplayBlock, viewCopy);
inline constexpr vell::GuestAddr kPassProjectionAddr =
    VELL_GLOBAL_ADDR(DisplayBlock, passProjection);
inline constexpr vell::GuestAddr kLayerProjectionAddr =
    VELL_GLOBAL_ADDR(DisplayBlock, layerProjection);
inline constexpr vell::GuestAddr kCameraProjectionAddr =
    VELL_GLOBAL_ADDR(DisplayBlock, cameraProjection);
inline constexpr vell::GuestAddr kCameraViewAddr = VELL_GLOBAL_ADDR(DisplayBlock, cameraView);
inline constexpr vell::GuestAddr kEyeAddr = VELL_GLOBAL_ADDR(DisplayBlock, eye);
inline constexpr vell::GuestAddr kUpAddr = VELL_GLOBAL_ADDR(DisplayBlock, up);
inline constexpr vell::GuestAddr kTargetAddr = VELL_GLOBAL_ADDR(DisplayBlock, target);
inline constexpr vell::GuestAddr kClockIoAddr = VELL_GLOBAL_ADDR(DisplayBlock, clockIo);

} // namespace display
