// Matrix slots and transforms. A matrix is 16 big-endian floats in guest memory,
// row-major (element (r, c) at index 4r + c), 16-byte aligned. Points are row
// vectors multiplied on the left (p' = p x M), so the translation lives in row 3
// and a product a x b applies a first, then b. View and projection matrices are
// left-handed (the viewer looks along +z).
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

using vell::GuestAddr;

// MatrixSlots of the GameState: ten model matrices, the current slot and the
// screen matrix. Slots above 9 (taken unsigned, so negative ones too) are ignored.
void Mat_SetSlot(GuestAddr source, int32_t slot);
void Mat_SelectSlot(int32_t slot);
void Mat_SetScreenMatrix(GuestAddr source);

// out = a x b; out may be a or b.
void Mat_Multiply(GuestAddr a, GuestAddr b, GuestAddr out);
void Mat_Copy(GuestAddr source, GuestAddr destination);
void Mat_Identity(GuestAddr out);
// Identity rows 0..2; row 3 = (x, y, z, EdgeHigh).
void Mat_Translation(GuestAddr out, float x, float y, float z);
void Mat_Scaling(GuestAddr out, float x, float y, float z);
// Rotation about X, Y or Z by the letter (either case); any other letter gives
// the identity.
void Mat_RotationAxis(GuestAddr out, uint8_t axis, float angle);
// Rotation about an arbitrary axis (three floats); a zero axis leaves c on the
// diagonal and 0 elsewhere in the 3x3 part.
void Mat_RotationFromVector(GuestAddr out, GuestAddr axis, float angle);
// Left-handed view from eye towards target; the up vector comes before the target.
void Mat_LookAt(GuestAddr out, GuestAddr eye, GuestAddr up, GuestAddr target);
// Left-handed off-centre projection; extents narrower than MinProjectionExtent
// are widened by it on both sides.
void Mat_PerspectiveOffCenter(GuestAddr out, float top, float bottom, float left, float right,
                              float near, float far);
// out (three floats) = the first three components of (x, y, z, 1) x matrix, not
// divided by w.
void Vec_TransformCoord(GuestAddr matrix, GuestAddr in, GuestAddr out);
