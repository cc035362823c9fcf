// A running world (set up by one frame) with a player, a score factor of 1 and
// the live spawn record at its defaults: for the tests of the target types,
// scoring, projectiles and pickups.
#pragma once

#include <string>

#include "game/core/phase_globals.h"
#include "game/services/player_view.h"
#include "game/world/level_script.h"
#include "game/world/world_vec.h"
#include "tests/game/world/frame_fixture.h"

namespace world_test {

struct PlayFixture : FrameFixture {
    PlayFixture()
    {
        Run();
        phases::Phase_Globals().scoreFactor = 1.0f;
        phases::Phase_Globals().announcedEvents = 0u;
        state[gs::Score] = 0;
        state[gs::Lives] = 3;
        state[gs::Multiplier] = 1;
        state[gs::PlayerHitState] = 0;
        Player_ResetView();
        Avatar()->displayed = {0.5f, 0.0f, 0.0f};
        // The points at lane centres, where crawlers snap to.
        Avatar()->gunPosition[0] = {4.5f / 16.0f, 0.0f, 0.0f};
        Avatar()->gunPosition[1] = {11.5f / 16.0f, 0.0f, 0.0f};
        Avatar()->spawnProtection = 0;
        Avatar()->levelEndWord = 0; // the empty first level counted as cleared
    }

    SpawnRecord& Live() { return *World_LiveSpawnRecord(); }

    // A live target of `type` at (x, y), contact position there too, health 5.
    WorldObject& Target(int32_t type, float x, float y)
    {
        WorldObject& t = Take(&WorldHeader::targetsFree, &WorldHeader::targetsActive);
        t.type = type;
        t.health = 5;
        t.speedScale = 1.0f;
        World_Store(t.position, {x, y, 0.0f});
        World_Store(t.contactPosition, {x, y, 0.0f});
        return t;
    }
    GuestAddr Addr(const WorldObject& o)
    {
        return GuestAddr(reinterpret_cast<const uint8_t*>(&o) - memory.base());
    }

    // The text of the floating number in score slot s.
    std::string ScoreText(int32_t s)
    {
        const ScoreTextSlot& slot = World_Globals().scoreTexts[s];
        return std::string(slot.digits +
                           (uint32_t(slot.lines[0]) - WorldBlock::AddressOf(slot.digits)));
    }
};

} // namespace world_test
