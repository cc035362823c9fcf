// The set piece (types 24 and 34): a stage inside a closed tube. The active
// player steers a creature around the rim; its claws catch items travelling
// down four lanes; caught items score and fly into the creature; when fewer
// than two lanes stay lit the creature falls and the stage reports its end in
// SetPieceStatus. One handler serves both types: each call runs the next pass
// of the stage from its shared state (type 34 is called without an element).
#pragma once

#include <cstdint>

#include "game/elements/set_piece/image_layout_set_piece.h"

// The handler of types 24 (element given) and 34 (element 0); view is the
// layer's view matrix.
void Element24_Run(vell::GuestAddr element, vell::GuestAddr view);
// Builds the private blocks (the track at private pointer 1, the creature at 2)
// and the track from the element's shape parameters; false when a block could
// not be allocated (the element then keeps no block and the stage does not run).
bool Element24_Setup(vell::GuestAddr element);
// Moves claw record 0's rim position by one frame from the steering input.
void Element24_Step(vell::GuestAddr clawRecord, float input);
// Destroy routines of types 24 and 34.
void Element24_Destroy(vell::GuestAddr element);
void Element34_Destroy(vell::GuestAddr element);

// Registers types 24 and 34 in the element-type table.
void SetPiece_RegisterElementTypes();

namespace set_piece {

// Parameter numbers of the type-24 element read at set-up: int parameters
// (Element.IntValue) and float parameters (Element.FloatValue).
namespace param {
inline constexpr int kShape = 0;              // entry of the image's shape table
inline constexpr int kOptions = 8;            // kMirrorShape
inline constexpr int kWidth = 0, kHeight = 1; // float parameters: factors of the shape
inline constexpr int kStartHeading = 4;
inline constexpr int kSize = 12; // scales the heading values and the step length
} // namespace param
inline constexpr int32_t kMirrorShape = 0x40; // the shape turns the other way
// Pass bodies, by their number (the model pass is any other).
void CountHotLanes();
void PassLanes(GuestAddr view);      // pass 1
void PassItems(GuestAddr view);      // pass 2
void PassPieces(GuestAddr view);     // pass 3
void PassModels(GuestAddr view);     // model pass
void DrawPointField(GuestAddr view); // pass 0
void DrawLaneBands(GuestAddr view);
void DrawItem(const LaneVertex& vertex, GuestAddr view, float size);
void DrawPiece(const FlyingPiece& piece, GuestAddr view);
void DrawCreature(const SetPieceCreature& creature, GuestAddr view);
// Draws a retained model unless no element has recorded it.
void DrawModel(int32_t slot);
SetPieceCreature* Creature();
TrackPoint* Track();
GuestAddr MatrixAddr(int32_t i);
GuestAddr VectorAddr(int32_t i);
} // namespace set_piece
