// Items of the game image that the parametric surface element (type 3) reads:
// its shared grid, jitter table and words, the shape table and the constants of
// sampling, normals and the seventeen surface formulas.
#pragma once

#include <cstdint>

#include "game/core/image_layout.h"

namespace img {

namespace surface3_layout {
inline constexpr GuestAddr kGrid = region::kElements + 0x20000;        // Element03Grid
inline constexpr GuestAddr kJitterTable = region::kElements + 0x27000; // Element03JitterTable
inline constexpr GuestAddr kShapeParam = region::kElements + 0x28000;  // Element03ShapeParam
inline constexpr GuestAddr kJitterFlag = region::kElements + 0x28004;  // Element03JitterFlag
inline constexpr GuestAddr kConstants = region::kElements + 0x28100;
inline constexpr GuestAddr kMatrices = region::kElements + 0x28400;   // 7 scratch matrices
inline constexpr GuestAddr kShapeTable = region::kElements + 0x29000; // Element03ShapeTable
} // namespace surface3_layout

inline constexpr uint32_t kSurfaceShapeKinds = 17;
inline constexpr uint32_t kShapeRecordSize = 160;

// Constants of sampling and drawing, then those of the formulas. f64 where the
// formulas take them in double precision.
namespace surface3 {
inline constexpr GuestAddr k = surface3_layout::kConstants;
inline constexpr ImageValue<float> Ks{k + 0x00};    // shape-selector scale
inline constexpr ImageValue<double> Pb{k + 0x08};   // shape parameter offset; saddle factor
inline constexpr ImageValue<double> Pc{k + 0x10};   // shape parameter factor
inline constexpr ImageValue<float> G0{k + 0x18};    // first normalised grid coordinate
inline constexpr ImageValue<float> Gd{k + 0x1C};    // its step
inline constexpr ImageValue<float> Jk{k + 0x20};    // jitter scale
inline constexpr ImageValue<float> Kc{k + 0x24};    // corner sum to cell centre
inline constexpr ImageValue<float> Td{k + 0x28};    // texture-coordinate step per cell
inline constexpr ImageValue<float> Nt0{k + 0x2C};   // first curve parameter of a chord search
inline constexpr ImageValue<double> Ndt{k + 0x30};  // its step
inline constexpr ImageValue<double> Nmin{k + 0x38}; // chord length to reach
inline constexpr ImageValue<float> Ca{k + 0x40};
inline constexpr ImageValue<float> Cb{k + 0x44};
inline constexpr ImageValue<float> Cc{k + 0x48};
inline constexpr ImageValue<float> Cd{k + 0x4C};
inline constexpr ImageValue<double> Ce{k + 0x50};
inline constexpr ImageValue<float> Cf{k + 0x58};
inline constexpr ImageValue<float> Cg{k + 0x5C};
inline constexpr ImageValue<float> Ch{k + 0x60};
inline constexpr ImageValue<float> Ci{k + 0x64};
inline constexpr ImageValue<float> Cj{k + 0x68};
inline constexpr ImageValue<float> Ck{k + 0x6C};
inline constexpr ImageValue<float> Cl{k + 0x70};
inline constexpr ImageValue<double> Cm{k + 0x78};
inline constexpr ImageValue<float> Cn{k + 0x80};
inline constexpr ImageValue<float> Co{k + 0x84};
inline constexpr ImageValue<float> Cp{k + 0x88};
inline constexpr ImageValue<double> Cq{k + 0x90};
inline constexpr ImageValue<double> Cr{k + 0x98};
inline constexpr ImageValue<float> Cs{k + 0xA0};
inline constexpr ImageValue<double> Ct{k + 0xA8};
inline constexpr ImageValue<float> Cu{k + 0xB0};
inline constexpr ImageValue<float> Cv{k + 0xB4};
inline constexpr ImageValue<float> Cw{k + 0xB8};
inline constexpr ImageValue<float> Cx{k + 0xBC};
inline constexpr ImageValue<double> Cy{k + 0xC0};
} // namespace surface3

} // namespace img
