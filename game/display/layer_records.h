// The display engine's records: LayerSet, Layer, the layer's shape and the
// layer clock with its oscillators. Byte layouts are those of the game: other
// subsystems and stored data read these records by offset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/memory/be.h"
#include "runtime/memory/guest_memory.h"

using vell::be;
using vell::GuestAddr;

// Parameters the display engine reads from a layer's first and last elements,
// whatever their types: the first element's float parameter 0 is the layer's
// tempo; the last element's int parameter 8 is the layer's projection mode,
// and its int parameter 2 and float parameters 0 and 1 are published for the
// drawing-mode selection.
namespace layer_param {
inline constexpr int kTempo = 0;                       // float, first element
inline constexpr int kProjectionMode = 8;              // int, last element
inline constexpr int kLastInt = 2;                     // int, last element
inline constexpr int kLastFloatA = 0, kLastFloatB = 1; // floats, last element
} // namespace layer_param

inline constexpr int32_t kLayerSlotCount = 16;
inline constexpr int32_t kLayerElementCapacity = 8;
// The per-frame scans of the main set (the player source scan of a rebuild, the
// particle draw's geometry sets) read its first eight layer slots only.
inline constexpr uint32_t kScannedLayers = 8;
inline constexpr uint32_t kLayerSize = 936;
// A LayerSet record with its 16 points; the GameState places the eight records
// so that none reaches another (gs::LayerSetOffset).
inline constexpr uint32_t kLayerSetSizeBytes = 328;
inline constexpr int32_t kLayerSetPointCount = 16;

// Registered elements of LayerSet.RegisteredElements.
inline constexpr int32_t kRegisteredSurface = 0; // element_type::kPlayfieldSurface
inline constexpr int32_t kRegisteredWorld = 1;   // element_type::kGameWorld
inline constexpr int32_t kRegisteredPlayer = 2;  // element_type::kPlayer

struct LayerSet {
    be<int32_t> LayerCount;               // slots in use, empty ones included; 0 or less: inactive
    be<int32_t> KeptLayer;                // layer whose image a scene transition keeps
    be<uint32_t> Layers[kLayerSlotCount]; // Layer pointers, null = empty slot
    be<uint32_t> RegisteredElements[kLayerSlotCount]; // Element pointers
    be<float> Points[kLayerSetPointCount][3];
};
static_assert(sizeof(LayerSet) == kLayerSetSizeBytes);
static_assert(offsetof(LayerSet, Layers) == 0x08);
static_assert(offsetof(LayerSet, RegisteredElements) == 0x48);
static_assert(offsetof(LayerSet, Points) == 0x88);

// The layer clock: a phase in [0, 1) and whether it wrapped in the last step.
struct ClockPhase {
    be<float> Phase;
    be<int32_t> Wrapped;
};
static_assert(sizeof(ClockPhase) == 8);

struct Layer {
    be<int32_t> ElementCount; // 1..8 for a built layer
    be<uint32_t> Elements[kLayerElementCapacity];
    uint8_t Unused024[4];
    be<uint32_t> AuxBuffer;    // block owned by the layer, freed with it
    be<uint32_t> RenderTarget; // RenderTargetRecord (a TextureRecord), made on the first pass
    // Render-target options written by the set-up of a type-7 element.
    be<int32_t> TargetOptionsSet; // 1 once set
    be<int32_t> TargetOptionA;    // 2 or 1
    be<int32_t> TargetOptionB;    // 2 or 1
    uint8_t Unused03C[0x20];
    be<float> Width; // size of the render target in pixels
    be<float> Height;
    uint8_t Unused064[0xB4];
    be<uint32_t> Shape; // LayerShape made by a type-32 element
    uint8_t Unused11C[0x20];
    be<uint32_t> PaletteSource; // colour banks read by type 4; null at each pass start
    uint8_t Unused140[0x1C];
    be<int32_t> ShapeHold; // passes left that rebuild the shape
    ClockPhase Clock;
    uint8_t ClockTable[256];
    uint8_t Unused268[0x140];
};
static_assert(sizeof(Layer) == kLayerSize);
static_assert(offsetof(Layer, Elements) == 0x04);
static_assert(offsetof(Layer, AuxBuffer) == 0x28);
static_assert(offsetof(Layer, RenderTarget) == 0x2C);
static_assert(offsetof(Layer, TargetOptionsSet) == 0x30);
static_assert(offsetof(Layer, Width) == 0x5C);
static_assert(offsetof(Layer, Height) == 0x60);
static_assert(offsetof(Layer, Shape) == 0x118);
static_assert(offsetof(Layer, PaletteSource) == 0x13C);
static_assert(offsetof(Layer, ShapeHold) == 0x15C);
static_assert(offsetof(Layer, Clock) == 0x160);
static_assert(offsetof(Layer, ClockTable) == 0x168);

// The shape of a layer (24 bytes): faces over a vertex array, drawn by types 7
// and 31. Face kind 0 takes four corners, kind 1 three.
struct LayerShape {
    be<uint32_t> Vertices;      // ShapeVertex array
    be<uint32_t> CornerIndices; // u32 per face corner
    be<uint32_t> FaceKinds;     // u32 per face
    be<uint32_t> TexCoords;     // (u, v) float pair per face corner
    be<int32_t> CornerCount;
    be<int32_t> FaceCount;
};
static_assert(sizeof(LayerShape) == 24);

struct ShapeVertex {
    be<float> Position[3];
    be<float> Colour[4];
};
static_assert(sizeof(ShapeVertex) == 28);

// One of the four oscillators in the layer clock element's private buffer.
struct Oscillator {
    be<int32_t> Divisions; // input periods per output period
    uint8_t Pattern[16];   // '*' closes the gate for that count
    be<int32_t> Counter;
    be<int32_t> Wrapped;
    be<int32_t> InputWrapped;
    be<float> Phase;
    be<float> PreviousPhase;
    be<float> PhaseStep;
    be<float> Output;
    be<int32_t> PatternGate;
};
static_assert(sizeof(Oscillator) == 52);
static_assert(offsetof(Oscillator, Counter) == 20);
static_assert(offsetof(Oscillator, Phase) == 32);
static_assert(offsetof(Oscillator, PhaseStep) == 40);
static_assert(offsetof(Oscillator, PatternGate) == 48);

inline constexpr int32_t kOscillatorCount = 4;
inline constexpr uint32_t kOscillatorBufferSize = kOscillatorCount * sizeof(Oscillator); // 208

// One track of the layer clock's sequencer (116 bytes); track t serves player t.
struct SequencerTrack {
    be<uint32_t> SequenceTable; // 32 words per voice: (control word, pattern number) pairs
    be<int32_t> Control[4];
    be<int32_t> SequenceIndex[4];
    be<int32_t> Pattern[4];
    be<int32_t> Position[4];
    be<int32_t> Unused44[4];
    be<float> Progress[4];
    be<float> Rate[4];
};
static_assert(sizeof(SequencerTrack) == 116);
static_assert(offsetof(SequencerTrack, Progress) == 84);

// Host views of the records behind guest pointers; null for 0 or memory that
// does not hold the whole record.
LayerSet* LayerSet_At(GuestAddr addr);
Layer* Layer_At(GuestAddr addr);
