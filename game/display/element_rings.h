// Element type 19: a ring of quad segments that fades in from an inner radius
// to a middle one and out again to an outer one, turned about three axes.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

using vell::GuestAddr;

// view: the layer pass's view matrix (a copy, by guest address).
void Element19_Run(GuestAddr element, GuestAddr view, int32_t alphaScale);
void Element19_Draw(int32_t segments, float innerRadius, float middleRadius, float outerRadius,
                    int32_t startAngle, int32_t alpha, int32_t uSpan, float depthBase, int32_t blue,
                    GuestAddr element);
