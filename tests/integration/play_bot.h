// A small player for runs driven by the controller alone: it reads what the
// screen shows (the game's state) and never writes it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "game/core/game_state_fields.h"
#include "game/elements/player_avatar.h"
#include "game/elements/set_piece/image_layout_set_piece.h"
#include "game/flow/game_mode.h"
#include "game/flow/phase_machine.h"
#include "game/world/world_globals.h"
#include "game/world/world_records.h"
#include "tests/integration/scripted_play.h"

namespace vell::test {

// The level's script has brought in its last target: it stands at its end
// mark with no spawn pending and no incoming object left.
inline bool LastWave(uint32_t header)
{
    const WorldGlobals& g = World_Globals();
    const uint32_t script = g.levelScriptPointer;
    return script != 0 &&
           Memory().read<uint8_t>(script + uint32_t(int32_t(g.scriptPosition))) == ':' &&
           g.pendingSpawns == 0 && Memory().as<WorldHeader>(header)->incomingActive == 0u &&
           Memory().as<WorldHeader>(header)->targetsActive != 0u;
}

// What a bot does beside steering and shooting.
struct BotPlan {
    // Steers under a pickup coming down the lanes before any target, and pulls
    // the right trigger every few frames (not every ten seconds), so that the
    // special a pickup gives is used at once.
    bool fetchPickups = false;
    // Keeps the charge weapon for the level's last wave and starts it once no
    // target is left to come in, so that its last charges are spent while the
    // level ends.
    bool chargeAtLastWave = false;
    // As README teaches a new player: steers under a pickup coming down the
    // lanes when nothing threatens the ship (a target crawling along the near
    // edge, a shot coming down next to it keep their wider berth), and pulls
    // the right trigger while the ship holds a special (each shows as one of
    // its streamer trails).
    bool takePickups = false;
};

// A small player: steers under the lowest target still coming down the lanes
// (keeping off the playfield's edges), steps aside from a target that reached
// the near edge next to it, from a target's shot or a charged spike coming
// down next to it and from the lane of a beam,
// presses A now and then for the charge weapon and the right trigger every ten
// seconds for the special. The guns fire by themselves. It reads what the screen shows and writes
// nothing.
inline PadInput PlayBot(PlaySession& play, const BotPlan& plan)
{
    GuestBlock state = play.State();
    const uint32_t avatar = state[gs::PlayerAvatarPtr];
    const uint32_t header = state[gs::WorldHeaderPtr];
    if (avatar == 0 || header == 0 || state[gs::GameMode] != kModeInGame ||
        state[gs::GamePhase] != PhasePlaying)
        return {};
    const PlayerAvatar& player = *Memory().as<PlayerAvatar>(avatar);
    const bool pull = plan.takePickups ? player.specialCount > 0 && play.FrameCount() % 8 < 4
                                       : play.FrameCount() % (plan.fetchPickups ? 8 : 600) < 4;
    const uint8_t special = pull ? uint8_t(255) : uint8_t(0);
    const uint16_t fire = (plan.chargeAtLastWave ? LastWave(header) && play.FrameCount() % 2 == 0
                                                 : play.FrameCount() % 40 == 0)
                              ? uint16_t(input::kButtonA)
                              : uint16_t(0);
    const float x = player.displayed.x;
    float aim = 1e9f, aimDx = 0, near = 1e9f, nearDx = 0;
    for (uint32_t o = Memory().as<WorldHeader>(header)->targetsActive; o != 0;
         o = Memory().as<WorldObject>(o)->next) {
        const WorldObject& t = *Memory().as<WorldObject>(o);
        const float dx = float(t.contactPosition[0]) - x;
        const float y = t.position[1];
        if (y < 0.08f) {
            if (std::fabs(dx) < near)
                near = std::fabs(dx), nearDx = dx;
            continue;
        }
        // A charged spike (type 5) and the spike that struck (6) take no
        // hits: the player keeps out of a spike's way as it comes down, and
        // out of a beam's lane (11).
        if (t.type == 5 || t.type == 11) {
            if ((t.type == 11 || y < 0.35f) && std::fabs(dx) < near)
                near = std::fabs(dx), nearDx = dx;
            continue;
        }
        if (t.type == 6)
            continue;
        if (y + 0.2f * std::fabs(dx) < aim)
            aim = y + 0.2f * std::fabs(dx), aimDx = dx;
    }
    // A target's shot coming down next to the player is stepped away from too.
    for (uint32_t o = Memory().as<WorldHeader>(header)->projectilesActive; o != 0;
         o = Memory().as<WorldObject>(o)->next) {
        const WorldObject& p = *Memory().as<WorldObject>(o);
        const float dx = float(p.contactPosition[0]) - x;
        if (p.velocity[1] <= 0.0f && p.position[1] < 0.3f && std::fabs(dx) < near)
            near = std::fabs(dx), nearDx = dx;
    }
    // A pickup coming down is worth more than any target: the bot goes under
    // it wherever it falls, even near the playfield's edges.
    bool pickup = false;
    for (uint32_t o = plan.fetchPickups || plan.takePickups
                          ? uint32_t(Memory().as<WorldHeader>(header)->bonusesActive)
                          : 0u;
         o != 0; o = Memory().as<WorldObject>(o)->next) {
        const WorldObject& b = *Memory().as<WorldObject>(o);
        if (b.type == 0)
            pickup = true, aim = 0.0f, aimDx = float(b.contactPosition[0]) - x;
    }
    constexpr int16_t kRight = 32767, kLeft = -32768;
    if (near < (pickup && !plan.takePickups ? 0.1f : 0.15f)) {
        const bool right = x < 0.08f || (x <= 0.92f && nearDx < 0);
        return {0, right ? kRight : kLeft, special};
    }
    if (!pickup)
        aimDx = std::clamp(aimDx, 0.12f - x, 0.88f - x);
    if (aim > 1e8f || std::fabs(aimDx) < (pickup ? 0.01f : 0.02f))
        return {fire, 0, special};
    return {fire, aimDx > 0 ? kRight : kLeft, special};
}

inline PadInput Bot(PlaySession& play)
{
    return PlayBot(play, {});
}

// The careful beginner of the soak: the same player, who also takes the
// pickups and spends the specials as README teaches.
inline PadInput CarefulBeginner(PlaySession& play)
{
    BotPlan plan;
    plan.takePickups = true;
    return PlayBot(play, plan);
}

// The same player, who after a game over takes the results' continue (A) and
// plays on from the level the run reached: for checks of a situation that a
// run reaches sooner or later, whichever lives the draws of the game's random
// generator cost on the way.
inline PadInput ContinuingPlayBot(PlaySession& play, const BotPlan& plan = {})
{
    if (InPhase(play, PhaseGameOver))
        return {play.FrameCount() % 8 == 0 ? uint16_t(input::kButtonA) : uint16_t(0)};
    return PlayBot(play, plan);
}

// The interlude's creature as a player steers it.
namespace interlude {

constexpr int32_t kRim = 1024;
constexpr int32_t kCatchSlot = 48; // the lane position where a claw catches

// The point of the rim nearest a claw's tip: the arms hang from the body
// toward the claws' places on the rim, and their tips fall short of them.
inline int32_t RimPointNear(const set_piece::SetPieceState& s, const vell::be<float> (&tip)[3])
{
    const auto* track = Memory().as<set_piece::TrackPoint>(s.trackBlock);
    int32_t best = 0;
    float bestDistance = 1e30f;
    for (int32_t i = 0; i < kRim; ++i) {
        const float dx = float(track[i].x) - float(tip[0]), dy = float(track[i].y) - float(tip[1]);
        if (dx * dx + dy * dy < bestDistance)
            bestDistance = dx * dx + dy * dy, best = i;
    }
    return best;
}

// The stick that brings a point of the creature (its claw's tip at rim point
// `from`) to rest nearest rim point `to`. Any push beyond the dead zone turns
// the creature at full speed, and let go it drifts on by its velocity, damped
// every frame: of letting go, pushing one way and pushing the other, this
// takes the one whose drift ends nearest `to`, and lets go when that drift
// ends within the tolerance (the stick to the right turns the rim position
// down).
inline PadInput Turn(const set_piece::SetPieceState& s, int32_t from, int32_t to, int32_t tolerance)
{
    namespace k = img::set_piece_layout;
    const float length = k::TrackLength(), damping = k::Damping();
    const float coast = damping / (1.0f - damping);
    auto offBy = [&](float moved) {
        int32_t d = (to - from - int32_t(moved)) & (kRim - 1);
        return std::abs(d > kRim / 2 ? d - kRim : d);
    };
    const float velocity = float(s.claws[0].velocity) * length;
    const float full = k::VelocityMax() * length;
    const int32_t released = offBy(velocity * coast);
    const int32_t up = offBy(full * (1.0f + coast)), down = offBy(-full * (1.0f + coast));
    if (released < tolerance || (released <= up && released <= down))
        return {};
    return {0, up < down ? int16_t(-32768) : int16_t(32767), 0};
}

inline const set_piece::SetPieceCreature* Creature(PlaySession& play)
{
    if (!play.State())
        return nullptr;
    const set_piece::SetPieceState& s = set_piece::State();
    if (s.creatureBlock == 0u || s.trackBlock == 0u)
        return nullptr;
    return Memory().as<set_piece::SetPieceCreature>(s.creatureBlock);
}

} // namespace interlude

// A player of the interlude who stays about one place: holds the tip of the
// creature's first claw over the rim where the lit lanes' items pass on average
// (the lanes wave about that place), steering whenever the creature's drift
// would leave it more than a few rim steps off. With an offset (in rim steps of
// 1,024) the tip is held that far from that place.
inline PadInput InterludeBotAt(PlaySession& play, int32_t offset)
{
    const set_piece::SetPieceCreature* creature = interlude::Creature(play);
    if (creature == nullptr)
        return {};
    const set_piece::SetPieceState& s = set_piece::State();
    int32_t sum = 0;
    for (int32_t lane = 0; lane < set_piece::kLanes; ++lane)
        sum += s.laneVertices[lane * set_piece::kLaneSlots + interlude::kCatchSlot].trackIndex;
    const int32_t spot = sum / set_piece::kLanes + offset;
    return interlude::Turn(s, interlude::RimPointNear(s, creature->tipA), spot, 6);
}

inline PadInput InterludeBot(PlaySession& play)
{
    return InterludeBotAt(play, 0);
}

} // namespace vell::test
