// The player's record: allocation, initialisation with the slot layout,
// registration and release.
#include <algorithm>

#include "game/core/front_end_context.h"
#include "game/core/game_phase.h"
#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/display/element_frame.h"
#include "game/elements/player/player.h"
#include "game/elements/player/player_internal.h"
#include "game/services/game_mem.h"

namespace {

namespace k = img::player_layout;

// The arrival pre-roll stops after this many steps whatever the constants say.
constexpr int32_t kMaxArrivalSteps = 4096;
// Counted in calls of CentreShotCountdown and stored unscaled; FireInterval, the fire boost and
// GameSpeed are applied at each reload.
constexpr int32_t kCentreShotInterval = 6;
// The value GunPairInterval gives when power takes nothing off and FireInterval is 1: 16 - 0.
constexpr int32_t kGunPairInterval = 16;
// BelowShotLimit compares with a strict less-than, so a value of 119 still lets shots out and 120
// holds them.
constexpr int32_t kLiveShotLimit = 120;
constexpr int32_t kSpawnProtection = 120;
constexpr int32_t kChargeCount = 15;
constexpr int32_t kTrailFeedMask = 3;
constexpr int32_t kNoReset = 0;

PlayerAvatar* Record(GuestAddr addr)
{
    return addr == 0 ? nullptr : vell::Memory().as<PlayerAvatar>(addr);
}

// Frees the trail buffers, then the record; the registrations are left alone.
void ReleaseRecord(Element& element)
{
    // The trail buffers go first because their addresses are stored in the record itself. An
    // element without a record skips this part.
    if (PlayerAvatar* p = Record(element.Private[0])) {
        for (PlayerTrailSlot& trail : p->trails) {
            if (trail.points != 0u) {
                GameMem_Free(trail.points);
                trail.points = 0u;
            }
        }
    }
    Element_FreePrivate(element, 0);
}

// Slot kind of a 4-bit field: the lowest set bit wins.
int32_t SlotKind(int32_t field)
{
    // An empty field is told apart from kind 0, which only the top bit selects. Fields 1, 2, 4 and
    // 8 give kinds 3, 2, 1 and 0; field 6 gives 2, because bit 1 is tested before bit 2.
    if (field == 0)
        return kPlayerSlotNone;
    if (field & 1)
        return 3;
    if (field & 2)
        return 2;
    if (field & 4)
        return 1;
    return 0;
}

// Slot i takes bits 4i to 4i+3 of the layout. For example, 0x21 gives slot 0 field 1, so kind 3
// with variant 1, and slot 1 field 2, so kind 2 with variant 0. With 0x11 both slots are kind 3,
// and the second gets variant 3.
void LayOutSlots(PlayerAvatar& p, int32_t layout)
{
    const float base = img::RestValue(), unit = img::UnitValue(), b = k::SlotOffset();
    for (uint32_t i = 0; i < kPlayerSlotCount; ++i) {
        const int32_t kind = SlotKind((layout >> (4 * i)) & 0xF);
        if (kind != kPlayerSlotNone) {
            int32_t variant = (kind == 1 || kind == 3) ? 1 : 0;
            // Only earlier slots are searched, so the first slot of a kind keeps variant 0 or 1
            // and a repeat gets 2 or 3. This relies on slotKind being stored at the end of each
            // pass.
            for (uint32_t j = 0; j < i; ++j)
                if (p.slotKind[j] == kind)
                    variant = (kind == 1 || kind == 3) ? 3 : 2;
            p.slotVariant[i] = variant;
            PlayerVec3& s = p.slotPosition[i];
            // Kinds 0 and 2 share an x of b and sit at the base and unit ends of y; kinds 1 and 3
            // do the same with x and y exchanged.
            switch (kind) {
            case 0:
                s.x = b, s.y = base;
                break;
            case 1:
                s.x = base, s.y = b;
                break;
            case 2:
                s.x = b, s.y = unit;
                break;
            default:
                s.x = unit, s.y = b;
                break;
            }
        }
        // An empty slot gets only its kind, z and countdown here. Its x, y and variant stay as
        // they were, so test the kind before reading them.
        p.slotKind[i] = kind;
        p.slotPosition[i].z = base;
        p.slotCountdown[i] = 0;
    }
}

void SetVec(PlayerVec3& v, float value)
{
    v.x = value, v.y = value, v.z = value;
}

} // namespace

// The address is the distance from the start of guest memory, so p must be the record itself; a
// local copy would give a meaningless address.
GuestAddr player::RecordAddr(const PlayerAvatar& p)
{
    // Records live in the heap or the pools, below the 0xE0000000 boundary.
    return GuestAddr(reinterpret_cast<const uint8_t*>(&p) - vell::Memory().base());
}

// Replaces the element's record: the old one is released, a new one allocated and then set up by
// Element13_InitPlayer. The old address is read before the release so that a failed allocation can
// still tell whether the game state points at it.
void Element13_Alloc(GuestAddr addr)
{
    Element* element = Element_At(addr);
    if (!element)
        return;
    vell::GuestBlock state = Game_State();
    const GuestAddr old = element->Private[0];
    ReleaseRecord(*element);
    PlayerAvatar* p =
        Record(Element_AllocPrivate(*element, 0, int32_t(sizeof(PlayerAvatar)), 0, 0));
    if (p == nullptr) {
        // No record: nobody may keep reading the freed one.
        if (old != 0 && uint32_t(state[gs::PlayerAvatarPtr]) == old)
            state[gs::PlayerAvatarPtr] = 0u;
        // The registration is withdrawn only when it names this element; one held by another
        // element stays.
        if (uint32_t(state[gs::RegisteredType13Element]) == addr)
            state[gs::RegisteredType13Element] = 0u;
        return;
    }
    // The new memory is not cleared, and ReleaseRecord frees every trail address that is not 0, so
    // a leftover value here would be handed to GameMem_Free.
    for (PlayerTrailSlot& trail : p->trails)
        trail.points = 0u;
    Element13_InitPlayer(addr);
}

// Puts an existing record into its starting state and registers it. It returns before touching the
// game state when the element has no record, and it writes no trail address itself, so
// Element13_Alloc must have zeroed those first.
void Element13_InitPlayer(GuestAddr addr)
{
    Element* element = Element_At(addr);
    if (!element)
        return;
    PlayerAvatar* p = Record(element->Private[0]);
    if (p == nullptr)
        return;
    vell::GuestBlock state = Game_State();
    const float base = img::RestValue(), unit = img::UnitValue();
    const float speed = player::GameSpeed();

    for (uint32_t i = 0; i < kPlayerSlotCount; ++i) {
        p->slotKind[i] = kPlayerSlotNone;
        SetVec(p->gunPosition[i], base);
    }
    p->firingDelay = base;
    p->shotSpeedFactor = k::ShotSpeedFactor();
    SetVec(p->displayed, base);
    p->multiplierProgress = 0;
    state[gs::Multiplier] = 1;

    LayOutSlots(*p, element->IntValue[player_param::kSlotLayout]);

    Element_CompleteSetup(*element);
    p->centreShotInterval = kCentreShotInterval;
    p->gunPairInterval = kGunPairInterval;
    // Every lane glow value starts dark (the record is not cleared at allocation).
    for (auto& row : p->laneGlow)
        for (auto& glow : row)
            glow = base;
    p->formationGauge = unit;
    p->gaugeFallSpeed = base;
    p->chargeHitCountdown = 0;
    p->liveShotLimit = kLiveShotLimit;
    for (auto& knock : p->knockBack)
        knock = 0.0f;

    // The player initialised last takes over both registrations, whoever held them.
    // Element13_SpawnShot finds the record through the second one.
    state[gs::RegisteredType13Element] = addr;
    state[gs::PlayerAvatarPtr] = player::RecordAddr(*p);

    p->power = k::InitialPower();
    p->dotsAmount = p->power;
    p->downTimer = base;
    p->downRate = base;
    p->trailFeedMask = kTrailFeedMask;
    for (auto& hold : p->knockHold)
        hold = 0;
    for (auto& flag : p->drawFlags)
        flag = 0;
    for (auto& flag : p->clearedWords)
        flag = 0;
    for (auto& flag : p->drawFlagsA)
        flag = 0;
    for (auto& flag : p->drawFlagsB)
        flag = 0;

    state[gs::PlayerLock] = 0;
    state[gs::PlayerInitFlag] = 1;
    p->tilt = base;
    p->spawnProtection = kSpawnProtection;
    p->chargeTimer = base;
    p->chargeCount = kChargeCount;
    p->chargeRate = k::ChargeRate();
    p->chargeState = 0;
    p->transitionOffset = base;
    p->transitionSpeed = base;
    p->transitionAccel = k::TransitionAccel();
    p->levelEndFlag = 0;
    p->levelEndWord = 0;
    p->specialCount = 0;
    p->specialActive = 0;
    p->specialTimer = 0;
    p->levelEndTimer = 0;
    p->timeScale = speed;

    // Arrival pre-roll: the player starts as far back as the transition would
    // have carried it. Bounded, so constants that never pass the threshold end.
    if (int32_t(state[gs::FadeDone]) != kNoReset && Game_Phase(state) != PhaseLevelSelect) {
        const float threshold = k::ArrivalThreshold();
        float offset = p->transitionOffset, v = p->transitionSpeed;
        const float accel = p->transitionAccel;
        int32_t steps = 0;
        // The offset moves before the speed rises, and the body runs at least once. From offset 0,
        // speed 0 and acceleration 1 the offsets are 0, -1, -3, -6, so a threshold of -5 ends the
        // loop on the fourth pass.
        do {
            offset = offset - v;
            v = v + accel;
        } while (offset > threshold && ++steps < kMaxArrivalSteps);
        p->transitionOffset = offset;
        p->transitionSpeed = v;
    }
}

void Element13_Destroy(GuestAddr addr)
{
    if (Element* element = Element_At(addr))
        ReleaseRecord(*element);
    vell::GuestBlock state = Game_State();
    // The game state may be absent here; the record has been released by then in either case.
    if (!state)
        return;
    state[gs::RegisteredType13Element] = 0u;
    state[gs::PlayerAvatarPtr] = 0u;
}

// Multiplies both the shot speed and, through Reload, the countdown, so a larger option gives
// faster shots with longer waits between them. Without a front-end context the unit value is used.
float player::GameSpeed()
{
    const FrontEndContext* context = FrontEnd_Context();
    return context ? float(context->speedOption) : img::UnitValue();
}

// A factor on the waiting time, not a rate: a larger ratio means fewer shots. It has the same
// fallback as GameSpeed.
float player::FireInterval()
{
    const FrontEndContext* context = FrontEnd_Context();
    return context ? float(context->speedRatio) : img::UnitValue();
}
