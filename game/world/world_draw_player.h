// The player's side of the world draw pass: the overlay on the playfield's 16
// lanes, the player's beam and streamer trails, the world's line list, the
// trail-end points, and the player's pieces with the trails hanging from them.
// The steps run inside WorldDraw_Run at their fixed places, in the batches the
// pass opens around them.
#pragma once

#include <cstdint>

#include "game/world/world_vec.h"
#include "runtime/memory/be.h"

struct PlayerAvatar;

// What the player-side steps of one pass share.
struct WorldDrawPlayerSide {
    PlayerAvatar* player = nullptr; // the registered player's record, or null
    vell::GuestAddr playerAddr = 0;
    vell::GuestAddr vertices = 0; // the surface grid
    vell::GuestAddr record = 0;   // the surface record
    int32_t flags = 0;            // the pass's flags word (reduced in phase 3)
    int32_t lineCount = 0;        // the line-list count, as taken at the start of the pass
};

// What each player-side step drew since the counts were last cleared, for
// diagnostics: the batches of the lane lines, beam, line list, lane quads,
// overlay and charge marker, the links of the streamer trails, the lane points
// and the player's pieces.
enum class WorldDrawStep : int32_t {
    LaneLines,
    Trails,
    Beam,
    LineList,
    LanePoints,
    LaneQuads,
    Overlay,
    ChargeMarker,
    ChargeDots,
    Pieces,
    Count
};
int32_t WorldDraw_StepCount(WorldDrawStep step);
void WorldDraw_ClearStepCounts();
void WorldDraw_CountStep(WorldDrawStep step);

// The start of the pass: the line-list count it draws (at most the list's
// capacity), and the player's charge as the phases 1 and 3 show it.
int32_t WorldDraw_LineCountCopy();
void WorldDraw_PhaseCharge(PlayerAvatar* player);

// Segment batch: the lane lines and the streamer trails (bit 16), then the beam
// lines and the line list as lines, each in a batch of its own. Advances the
// beam countdown. Sets the lane line width whether or not bit 16 is set.
void WorldDraw_LineSteps(const WorldDrawPlayerSide& side);
// Inside the point batch: the lane points (bits 8 and 11).
void WorldDraw_LanePoints(const WorldDrawPlayerSide& side);
// Inside the point batch, after the model points: the dotted beam and line list.
void WorldDraw_DottedLines(const WorldDrawPlayerSide& side);
// The quad batch of the lane walls (bit 12), the beam's spark quad (bit 14) and
// the lane strips (bit 13), opened only when one of them is asked for.
void WorldDraw_LaneQuads(const WorldDrawPlayerSide& side);
// The fixed overlay square (bit 17) and the charge marker (bit 18).
void WorldDraw_OverlayQuad(const WorldDrawPlayerSide& side);
void WorldDraw_ChargeMarker(const WorldDrawPlayerSide& side);

// The player's two side pieces and its body on the surface, their breaking away,
// and the nine trails: made on the first drawn frame, warmed up on the second,
// their pinned points placed on every drawn frame.
void WorldDraw_Player(vell::GuestAddr player, vell::GuestAddr vertices, vell::GuestAddr record,
                      vell::GuestAddr view, int32_t sideSlot);
