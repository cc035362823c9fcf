// Projection and view around a layer pass, and the camera element (type 12).
#pragma once

#include <cstdint>

#include "game/display/element_types.h"

// The layer's own off-centre perspective projection, sized by its pixel size,
// as the screen matrix.
namespace layer_camera {
// Float parameters (Element.FloatValue) of the camera element.
namespace param {
inline constexpr int kWidth = 2,
                     kHeight = 3; // sizes: half extents (one + value) x the camera scale
inline constexpr int kNear = 4, kFar = 5;
inline constexpr int kEyeX = 7, kEyeY = 8, kEyeZ = 9;
} // namespace param
} // namespace layer_camera

void Layer_SetProjection(GuestAddr layer);
// The game camera's projection (screen matrix) and view (into out) from a
// CameraData record: eye, target, up, near, far, half width, half height.
void Layer_SetCameraMatrix(GuestAddr camera, GuestAddr out);
// Type 12: sets the projection from the element's size and planes, and
// multiplies the look-at from its eye along CameraLookDirection onto the view.
void Element12_Run(GuestAddr element, GuestAddr view);
// The type-12 handler as the dispatcher calls it.
void Element12_Dispatch(const ElementCall& call);
