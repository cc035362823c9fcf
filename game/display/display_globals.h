// The display engine's module globals in guest memory: the view matrix of the
// layer pass and the matrices and vectors it hands the matrix calls by address.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/display/image_layout_display.h"
#include "game/display/layer_records.h"
#include "runtime/memory/be.h"

namespace display {

using vell::be;

struct DisplayGlobals {
    be<float> layerViewMatrix[16]; // LayerViewMatrix
    be<float> viewCopy[16];        // the copy handed to handlers that take one
    be<float> passProjection[16];  // local projection of a pass (modes other than 0)
    be<float> layerProjection[16]; // Layer_SetProjection's
    be<float> cameraProjection[16]; // the camera element's
    be<float> cameraView[16];       // the camera element's look-at
    be<float> eye[4];
    be<float> up[4];
    be<float> target[4];
    ClockPhase clockIo; // the phase handed along the oscillator chain
};
static_assert(sizeof(DisplayGlobals) <= img::display_layout::kGlobalsSize);
static_assert(offsetof(DisplayGlobals, eye) % 16 == 0);

inline constexpr vell::GuestAddr kGlobalsBase = img::display_layout::kGlobals;
inline constexpr vell::GuestAddr kLayerViewMatrixAddr =
    kGlobalsBase + offsetof(DisplayGlobals, layerViewMatrix);
inline constexpr vell::GuestAddr kViewCopyAddr = kGlobalsBase + offsetof(DisplayGlobals, viewCopy);
inline constexpr vell::GuestAddr kPassProjectionAddr =
    kGlobalsBase + offsetof(DisplayGlobals, passProjection);
inline constexpr vell::GuestAddr kLayerProjectionAddr =
    kGlobalsBase + offsetof(DisplayGlobals, layerProjection);
inline constexpr vell::GuestAddr kCameraProjectionAddr =
    kGlobalsBase + offsetof(DisplayGlobals, cameraProjection);
inline constexpr vell::GuestAddr kCameraViewAddr = kGlobalsBase + offsetof(DisplayGlobals, cameraView);
inline constexpr vell::GuestAddr kEyeAddr = kGlobalsBase + offsetof(DisplayGlobals, eye);
inline constexpr vell::GuestAddr kUpAddr = kGlobalsBase + offsetof(DisplayGlobals, up);
inline constexpr vell::GuestAddr kTargetAddr = kGlobalsBase + offsetof(DisplayGlobals, target);
inline constexpr vell::GuestAddr kClockIoAddr = kGlobalsBase + offsetof(DisplayGlobals, clockIo);

DisplayGlobals& Globals();

} // namespace display
