/*
 * Keeps the score, lives and multiplier, and applies what touching a token or being hit does to
 * the player. World_TouchToken leads either to World_MultiplierUp, which fills a gauge and turns
 * full gauges into multiplier steps, then a life and bonus points, or to World_RumbleHit. Points
 * go through World_AddScore, which also shows them as a floating text. Milestones met on these
 * paths go to World_AnnounceEvent, where a bit for each event in the phase globals stops repeats,
 * so callers may report the same event again. The score texts live in a ring of slots in the world
 * globals.
 */
#include "game/world/scoring.h"

#include <cstring>

#include "game/core/front_end_context.h"
#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/core/phase_globals.h"
#include "game/core/random.h"
#include "game/services/rumble.h"
#include "game/sound/sound.h"
#include "game/text/floating_text.h"
#include "game/world/effects.h"
#include "game/world/image_layout_world.h"
#include "game/world/particles.h"
#include "game/world/world_globals.h"
#include "game/world/world_player.h"
#include "game/world/world_records.h"
#include "platform/crt/crt.h"
#include "platform/crt/format.h"

using vell::GuestAddr;

namespace {

constexpr int32_t kMaxLives = 9;
constexpr int32_t kMaxMultiplier = 9;
constexpr int32_t kScoreTextKind = 3;
constexpr int32_t kAnnounceKind = 5;
constexpr int32_t kTokenGaugeStep = 20;
constexpr int32_t kTokenGaugeLimit = 60;
constexpr int32_t kChainWindow = 60;
constexpr int32_t kMaxMultiplierTextCooldown = 200;
constexpr int32_t kBigScore = 10000000;
constexpr int32_t kLastEvent = 12;
// Word 7 of a floating-text definition: the size of a score text.
constexpr uint32_t kScoreTextSizeWord = 6;
// Word 5: the size of an announcement.
constexpr uint32_t kAnnounceSizeWord = 4;

// Adding as unsigned gives a defined wrap where signed overflow would be undefined.
int32_t WrapAdd(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) + uint32_t(b));
}

// Awards are available while the active user is signed in.
bool AwardsEnabled(const FrontEndContext& fe)
{
    const int32_t user = fe.activeUser;
    // The range test must come first, because the user number indexes signinStates.
    return user >= 0 && user < 4 && fe.signinStates[user] != 0;
}

} // namespace

void World_AddScore(int32_t points)
{
    vell::GuestBlock state = Game_State();
    if (!state)
        return;
    // With a multiplier of 3, 250 points and a score factor of 1.5, the product is 750 and the
    // award 1125.
    const int32_t product = int32_t(uint32_t(int32_t(state[gs::Multiplier])) * uint32_t(points));
    const int32_t award =
        crt::trunc_sat(float(product) * float(phases::Phase_Globals().scoreFactor));
    const int32_t old = state[gs::Score];
    const int32_t score = WrapAdd(old, award);
    state[gs::Score] = score;
    // Comparing the old and new score catches the crossing itself, not every award above the mark.
    if (state[gs::LevelTimer] >= 0 && old < kBigScore && score >= kBigScore)
        World_AnnounceEvent(5);

    WorldGlobals& g = World_Globals();
    // The mask works as a remainder only while kScoreTextSlots is a power of two.
    const int32_t s = g.scoreTextIndex & (world::kScoreTextSlots - 1);
    ScoreTextSlot& slot = g.scoreTexts[s];
    int32_t start = 15;
    slot.digits[15] = 0;
    // Digits are written backwards from index 14: 1125 fills 11 to 14 and start ends at 11. The
    // largest award has ten digits, so it fits. Zero or a negative award leaves start at 15, an
    // empty text.
    for (uint32_t v = award > 0 ? uint32_t(award) : 0u; v != 0u; v /= 10u)
        slot.digits[--start] = char('0' + v % 10u);
    std::memcpy(slot.record, vell::Memory().translate(img::ScoreTextTemplate), sizeof(slot.record));
    auto* words = reinterpret_cast<vell::be<uint32_t>*>(slot.record);
    // These words are set after the template copy, which would overwrite them. They point into the
    // slot itself, so each slot keeps its own digits and line list until the ring comes round.
    words[0] = WorldBlock::AddressOf(slot.lines);
    slot.lines[0] = WorldBlock::AddressOf(slot.digits) + uint32_t(start);
    slot.lines[1] = 0u;
    // The size follows the points before the multiplier, while the digits show the final award.
    float size = float(points) * img::ScoreTextSizeStep();
    if (size > img::ScoreTextSizeLimit())
        size = img::ScoreTextSizeLimit();
    reinterpret_cast<vell::be<float>*>(slot.record)[kScoreTextSizeWord] = size;
    UpdateFloatingTexts(WorldBlock::AddressOf(slot.record), kScoreTextKind, 1);
    g.scoreTextIndex = (s + 1) & (world::kScoreTextSlots - 1);
}

void World_AnnounceEvent(int32_t n)
{
    if (n < 1 || n > kLastEvent)
        return;
    phases::PhaseGlobals& phase = phases::Phase_Globals();
    // Events 1 to 12 use bits 1 to 12, so event 5 is 0x20; bit 0 stays unused.
    const uint32_t mask = 1u << n;
    if ((uint32_t(phase.announcedEvents) & mask) != 0u)
        return;
    Sound_PlayCue(cue::kEventAnnounced);
    WorldGlobals& g = World_Globals();
    crt::sprintf(WorldBlock::AddressOf(g.worldTextBuffer), sizeof(g.worldTextBuffer),
                 img::EventNumberFormat.addr, n);
    phase.announcedEvents = uint32_t(phase.announcedEvents) | mask;
    FloatText_ResetState();

    FrontEndContext* fe = FrontEnd_Context();
    const uint32_t list = fe != nullptr && AwardsEnabled(*fe) ? 1u : 0u;
    vell::GuestMemory& memory = vell::Memory();
    // The two line lists lie three entries apart. The write at offset 4 puts the event's text in
    // the second word of the chosen list, replacing that of the last announcement.
    const GuestAddr lines = img::AnnounceLines.at(3 * list);
    memory.write<uint32_t>(lines + 4, img::EventTexts[uint32_t(n)]);
    memory.write<uint32_t>(img::AnnounceTextRecord, lines);
    memory.write<float>(img::AnnounceTextRecord + 4 * kAnnounceSizeWord, img::AnnounceSizes[list]);
    UpdateFloatingTexts(img::AnnounceTextRecord, kAnnounceKind, 1);

    g.announceOverlayEvent = n;
    g.announceOverlayTimer = img::RestValue();
    if (fe != nullptr) {
        AwardEntry& entry = fe->awardQueue[n - 1];
        entry.controller = int32_t(fe->activeUser);
        entry.award = n;
        fe->awardCount = fe->awardCount + 1;
    }
}

void World_StepBonusCounter()
{
    vell::GuestBlock state = Game_State();
    // At nine lives nothing happens at all, not even the burst.
    if (!state || state[gs::Lives] >= kMaxLives)
        return;
    state[gs::Lives] += 1;
    // Event 12 needs lives and multiplier both at nine, and either may get there last, so
    // World_MultiplierUp makes the same test.
    if (state[gs::Lives] == kMaxLives && state[gs::Multiplier] == kMaxMultiplier)
        World_AnnounceEvent(12);
    World_EmitParticlesAt({img::RestValue(), img::RestValue(), img::ScreenBurstDepth()}, 6, 0, 8);
}

void World_MultiplierUp(WorldObject& token)
{
    if (World_CheckPlayerContact(token, 1) == 0)
        return;
    // The token is spent before the player and state are looked up, so it is used up even if
    // either is absent.
    token.health = 0;
    token.hitFlag = 1;
    PlayerAvatar* p = World_Player();
    vell::GuestBlock state = Game_State();
    if (p == nullptr || !state)
        return;
    avatar::TokenGauge(*p) += kTokenGaugeStep;
    // The limit itself does not trigger: from an empty gauge, three tokens give 60 and return, and
    // the fourth gives 80, which pays out and empties the gauge.
    if (avatar::TokenGauge(*p) <= kTokenGaugeLimit)
        return;
    Sound_PlayCue(cue::kTokenGaugeFull);
    World_SpawnPoolG6(World_Load(token.position), 11, 1, 0xFF88FFFFu, 0x0000FF00u);
    avatar::TokenGauge(*p) = 0;
    WorldGlobals& g = World_Globals();
    g.multiplierChainCount += 1;
    g.multiplierChainWindow = kChainWindow;
    Input_RumbleMixed(float(int32_t(g.multiplierChainCount)) * img::ChainRumbleStep() +
                      img::ChainRumbleBase());
    if (state[gs::Multiplier] < kMaxMultiplier) {
        state[gs::Multiplier] += 1;
        state[gs::MultiplierTimer] = img::UnitValue();
        if (state[gs::Lives] == kMaxLives && state[gs::Multiplier] == kMaxMultiplier)
            World_AnnounceEvent(12);
        // Reaching nine ends here, so the life and bonus points below start with the next full
        // gauge.
        return;
    }
    // tokenLifeGiven is set only when a life is really given, so with full lives the chance
    // remains for a later gauge.
    if (g.tokenLifeGiven == 0) {
        if (state[gs::Lives] < kMaxLives) {
            if (g.multiplierChainCount >= 8)
                World_AnnounceEvent(11);
            g.tokenLifeGiven = 1;
            World_StepBonusCounter();
        } else if (state[gs::Lives] == kMaxLives && state[gs::Multiplier] == kMaxMultiplier) {
            World_AnnounceEvent(12);
        }
    }
    g.bonusScoreCount += 1;
    // The bonus grows by 1000 each time, and World_AddScore still multiplies it: at multiplier 9
    // the first 1000 becomes 9000 before the score factor.
    World_AddScore(int32_t(uint32_t(int32_t(g.bonusScoreCount)) * 1000u));
    if (g.maxMultiplierTextCooldown == 0) {
        UpdateFloatingTexts(img::MaxMultiplierTextRecord, 2, 1);
        g.maxMultiplierTextCooldown = kMaxMultiplierTextCooldown;
    }
}

void World_TouchToken(WorldObject& token)
{
    const float charge = World_PlayerCharge();
    // Any charge other than the rest value collects the token; without charge, touching it counts
    // as a hit on the player.
    if (charge != img::RestValue()) { // also a charge that is not a number
        World_MultiplierUp(token);
        return;
    }
    if (World_CheckPlayerHit(token) != 0) {
        WorldVec player;
        World_PlayerPosition(player);
        World_SpawnPoolG4(player, 10, 1);
        World_RumbleHit();
    }
}

// Besides the rumble this applies the whole hit: it clears the lane marks, sets the hit state and
// starts the tumble. An invulnerable player skips all of it. The state changes come before the
// avatar lookup, so they hold without an avatar.
void World_RumbleHit()
{
    WorldGlobals& g = World_Globals();
    if (g.playerInvulnerable != 0)
        return;
    vell::GuestBlock state = Game_State();
    if (!state)
        return;
    Input_RumbleBoth(img::HitRumble());
    g.playerHitThisLevel = 1;
    for (uint32_t lane = 0; lane < 16; ++lane) {
        state[gs::LaneMarksA][lane] = 0;
        state[gs::LaneMarksB][lane] = 0;
    }
    state[gs::PlayerHitState] = 2;
    g.trailResetFrames = 0;
    PlayerAvatar* p = World_Player();
    if (p == nullptr)
        return;
    avatar::TetherFlags(*p) = 0;
    // Progress under way has its speed reversed, so it runs back from where it stands instead of
    // jumping to the start.
    if (float(avatar::Progress(*p)) > img::RestValue())
        avatar::ProgressSpeed(*p) = -float(avatar::ProgressSpeed(*p));
    avatar::LostSpin(*p) = img::HitRecovery();
    for (int32_t k = 0; k < 2; ++k) {
        PlayerVec3& v = avatar::Tumble(*p, k);
        // The offset shifts the random draw so that it can fall on both sides of zero: with a
        // spread of 2 and an offset of 1, a draw of 0.5 gives -0.5.
        v.x = Rand_Float(img::HitSpread()) - img::HitOffset();
        v.y = Rand_Float(img::HitSpread()) - img::HitOffset();
        v.z = img::HitDepth();
    }
}
