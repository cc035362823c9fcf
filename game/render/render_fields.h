// GameState fields of the rendering layer: the batcher, render set-up and
// states, shader numbers and constants, and the fields of other subsystems that
// the drawing modes read.
#pragma once

#include <cstdint>

#include "game/render/batch_records.h"
#include "runtime/memory/guest_memory.h"

namespace gs {

using vell::Array;
using vell::Bytes;
using vell::Field;

// Batcher (BatchState).
inline constexpr Field<uint32_t> BatchLayout{0x1524E8};
inline constexpr Field<uint32_t> PointLayout{0x1524EC};
inline constexpr Field<uint32_t> DefaultVertexShader{0x1524F0};
inline constexpr Field<uint32_t> DefaultPixelShader{0x1524F8};
// A plain offset rather than a Field, because render::Ring casts the host address here to a whole
// BatchRing.
inline constexpr uint32_t BatchRingOffset = 0x1524FC; // BatchRing
inline constexpr uint32_t PointRingOffset = 0x15250C; // BatchRing
// Lies 12 bytes past BatchRingOffset, the same distance as PointRingCurrent from PointRingOffset.
// Keep the pairs in step if either offset changes.
inline constexpr Field<int32_t> BatchRingCurrent{0x152508};
inline constexpr Field<int32_t> PointRingCurrent{0x152518};
// Guest address of the staging vertices. Zero means there is no buffer yet, and StagedVertex then
// returns null.
inline constexpr Field<uint32_t> BatchStaging{0x152520};
// Follows the same zero rule through StagedPoint, which has its own vertex limit.
inline constexpr Field<uint32_t> PointStaging{0x152524};
inline constexpr Field<int32_t> PrimitiveType{0x152764};
inline constexpr Field<int32_t> BeginCount{0x152768};
inline constexpr Field<int32_t> PositionCount{0x15276C};
inline constexpr Field<int32_t> ColourCount{0x152770};
inline constexpr Field<int32_t> TexCoordCount{0x152774};
inline constexpr Field<int32_t> BatchOpen{0x152778};
inline constexpr Field<int32_t> TexCoordSet{0x15277C};
inline constexpr Field<float> SpriteHalfSize{0x15278C};
inline constexpr Field<int32_t> LastIndex{0x152790};
inline constexpr Field<int32_t> VerticesPerPrimitive{0x152794};
inline constexpr Field<float> SegmentWidth{0x152798};
inline constexpr Field<int32_t> SegmentPointCount{0x15279C};
inline constexpr Field<int32_t> BatchKindWord{0x1527A0};
// The gap to SegmentEndsOffset is 0x130, or 304 bytes, which leaves 76 bytes for each of the four
// vertices. A larger BatchVertex would make the corners overwrite the ends.
inline constexpr uint32_t SegmentCornersOffset = 0x1527A4; // 4 BatchVertex
inline constexpr uint32_t SegmentEndsOffset = 0x1528D4;    // 2 BatchVertex
// The three retained arrays take 64 bytes each and lie back to back, ending exactly at RecordSlot
// (0x155CA8 + 0x40 = 0x155CE8). None can grow without running into its neighbour.
inline constexpr Array<uint32_t, 16> RetainedBuffers{0x155C28};
inline constexpr Array<int32_t, 16> RetainedCounts{0x155C68};
inline constexpr Array<int32_t, 16> RetainedTypes{0x155CA8};
inline constexpr Field<int32_t> RecordSlot{0x155CE8};
// The highest offset declared here; the word ends 12 bytes before kGameStateSize, the size given
// to the block by render::State.
inline constexpr Field<uint32_t> TextStatePointer{0x155CF0};

// Render set-up and states.
inline constexpr Field<uint32_t> CurrentRenderTarget{0x15251C};
inline constexpr Field<uint32_t> BackBufferSurface{0x152528};
inline constexpr Field<uint32_t> DeviceSurface{0x15252C};
inline constexpr Field<uint32_t> GraphicsDevice{0x152530};
inline constexpr Field<int32_t> OwnTargetWidth{0x152534};
inline constexpr Field<int32_t> OwnTargetHeight{0x152538};
inline constexpr Field<uint32_t> OwnTarget{0x15253C};
inline constexpr Field<int32_t> PerFrameWord{0x152780};
inline constexpr Field<float> Aspect{0x152784};
// A single byte, unlike the four-byte fields around it, so it must be accessed with its own width.
inline constexpr Field<uint8_t> DirectToBackBuffer{0x152788};
inline constexpr Field<int32_t> RenderSetupWord{0x152A14};
// StateConstantBlock begins directly after this word, at 0x155BD4.
inline constexpr Field<uint32_t> RenderStateFlags{0x155BD0};

// Shader numbers and constants.
inline constexpr Field<int32_t> CurrentDrawingMode{0x152A08};
inline constexpr Field<int32_t> CurrentPointShader{0x152A0C};
inline constexpr Field<int32_t> CurrentVertexShader{0x152A10};
inline constexpr Array<float, 16> ShaderParamGroups{0x152A18};
// Room for ten matrices of 16 floats. The 640 bytes end exactly at SlotRecords, since 0x152A60 +
// 0x280 = 0x152CE0.
inline constexpr Array<float, 160> ShaderMatrixSlots{0x152A60};
inline constexpr Array<uint32_t, 8> SlotRecords{0x152CE0};
inline constexpr Array<float, 16> StateConstantBlock{0x155BD4};

// Read by the drawing modes.
inline constexpr Field<float> ModeFrameSeconds{0x4A4};
// The fields in this group are scattered over the block and not listed in offset order, so an
// offset cannot be checked against the line before it.
inline constexpr Field<float> PlayerColourScale3{0x151F8C};
inline constexpr Field<int32_t> ModeColourCycle{0x143C98};
inline constexpr Field<uint32_t> ModeCurrentLayer{0x79160};
inline constexpr Field<int32_t> LastElementInt{0x143ACC};
inline constexpr Field<float> LastElementFloatA{0x143AD0};
inline constexpr Field<float> LastElementFloatB{0x143AD4};
inline constexpr Field<uint32_t> LastElement{0x143ADC};
inline constexpr Field<uint32_t> LastElementSecond{0x143AFC};

} // namespace gs
