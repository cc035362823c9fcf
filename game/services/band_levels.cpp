/*
 * Turns twenty band levels into four smoothed track levels, their normalised and ringing values,
 * an overall level and three derived outputs. Each update runs in a fixed order: a requested
 * reset, an optional synthetic spectrum, the history snapshot, the four tracks, then the combined
 * values. All state lives in the GameState and carries over between calls, so the results depend
 * on earlier updates. One tracking counter picks the row in every ring and advances only at the
 * end.
 */
#include "game/services/band_levels.h"

#include <cmath>
#include <cstring>

#include "game/core/game_state.h"
#include "game/services/image_layout_services.h"
#include "game/services/vector.h"
#include "platform/crt/crt.h"

namespace {

// The band each track follows and the mask of its averaging window.
struct Track {
    uint32_t band;
    // A power of two minus one: counter & windowMask wraps within the window, and windowMask + 1
    // is its number of rows, 16 for a mask of 15.
    uint32_t windowMask;
};
constexpr Track kTracks[4] = {{9, 15}, {16, 3}, {17, 15}, {18, 7}};

// The reset request and the words the reset of the GameState arms: the request
// word, the clip counts and, in the first four entries, the gains.
constexpr auto ResetRequest = gs::BandTrackingEnable;
constexpr auto ClipCounts = gs::BandTrackingCounters;
constexpr auto Gains = gs::BandTrackingRanges;

// Gains, clip counts, normalised levels and the tracking counter are left as they are.
void ResetTracking(vell::GuestBlock& state, float rest, float unit)
{
    std::memset(state[gs::LevelRings].data(), 0, gs::LevelRings.bytes());
    auto overall = state[gs::OverallRing];
    for (uint32_t i = 0; i < overall.size(); ++i)
        overall[i] = rest;
    for (uint32_t i = 0; i < 4; ++i) {
        state[gs::RangeMinimum][i] = rest;
        state[gs::RangeMaximum][i] = unit;
        state[gs::RangeHolds][i] = 0;
        state[gs::TrackLevels][i] = rest;
        state[gs::RingingTimers][i] = rest;
        state[gs::RiseVelocities][i] = rest;
        state[gs::FallVelocities][i] = rest;
        state[gs::PreviousMeans][i] = rest;
    }
    std::memset(state[gs::PlayerValueHistory].data(), 0, kValueHistoryRows * kValueHistoryRowSize);
    // Clearing the request makes the reset run once per request.
    state[ResetRequest] = 0;
}

// Band levels 0..19 from the sine table, each band at its own rate.
void SynthesiseSpectrum(vell::GuestBlock& state, float unit)
{
    // Band k steps 32 + k entries a frame through 16384 sine entries, so band 0 repeats every 512
    // frames. Cutting the counter to 16 bits causes no jump, because 65536 is a multiple of 16384.
    const uint32_t f = uint32_t(state[gs::FrameCounter]) & 0xFFFF;
    const float half = img::BandHalf();
    auto sine = state[gs::SineTable];
    for (uint32_t k = 0; k < 20; ++k)
        state[gs::BandLevels][k] = (sine[(f * (32 + k)) & 0x3FFF] + unit) * half;
}

// The velocity of the follower from the change of the window mean.
float FollowerVelocity(vell::GuestBlock& state, uint32_t i, float level, float mean)
{
    const float rest = img::RestValue();
    const float threshold = img::BandChangeThreshold();
    const float d = state[gs::PreviousMeans][i] - mean;
    // Written as a negated test so that a NaN also counts as no change. The stored velocities stay
    // untouched here, so a later move in the same direction goes on from them.
    if (!(std::fabs(d) > threshold))
        return img::BandIdleVelocity();
    if (d > rest) {
        // Falling.
        const float multiplier = img::BandFallMultiplier();
        float j = multiplier * level;
        // A step beyond a limit is replaced by the multiplier or the threshold, not by the limit
        // itself.
        if (double(j) > img::BandFallUpperLimit())
            j = multiplier;
        if (double(j) < img::BandFallLowerLimit())
            j = threshold;
        const float fall = state[gs::FallVelocities][i] - j;
        state[gs::FallVelocities][i] = fall;
        // Each direction builds up its own velocity over successive calls; resetting the opposite
        // one makes a turn start from rest.
        state[gs::RiseVelocities][i] = rest;
        return fall;
    }
    const float multiplier = img::BandRiseMultiplier();
    // The gain acts only on rises: a lower gain makes the level climb more slowly, within the
    // threshold and the multiplier.
    float j = (level * float(state[Gains][i])) * multiplier;
    if (j > multiplier)
        j = multiplier;
    else if (j < threshold)
        j = threshold;
    const float rise = state[gs::RiseVelocities][i] + j;
    state[gs::RiseVelocities][i] = rise;
    state[gs::FallVelocities][i] = rest;
    return rise;
}

// Moves the range around v, closing it in once the hold has run out.
void UpdateRange(vell::GuestBlock& state, uint32_t i, float v)
{
    auto minimum = state[gs::RangeMinimum];
    auto maximum = state[gs::RangeMaximum];
    auto hold = state[gs::RangeHolds];
    if (v > maximum[i]) {
        maximum[i] = v;
        hold[i] = 10;
    }
    if (v < minimum[i]) {
        minimum[i] = v;
        hold[i] = 10;
    }
    // A new extreme sets the hold to 10 and this line takes it to 9 in the same call, so the range
    // first closes in on the tenth call after it.
    hold[i] = hold[i] - 1;
    if (hold[i] < 0) {
        if (v < maximum[i])
            maximum[i] = maximum[i] - img::BandRangeDecay();
        if (double(float(maximum[i])) < img::BandRangeFloor())
            maximum[i] = img::BandGainStep();
        if (minimum[i] < v)
            minimum[i] = minimum[i] + img::BandRangeRise();
        // Back to 0, so the next call goes negative again and the range keeps closing until v sets
        // a new extreme.
        hold[i] = 0;
    }
}

void UpdateTrack(vell::GuestBlock& state, uint32_t i, uint32_t counter)
{
    const float rest = img::RestValue();
    const float unit = img::UnitValue();
    const Track& track = kTracks[i];
    auto rings = state[gs::LevelRings];

    const float level = state[gs::BandLevels][track.band];
    // Each ring row holds one entry per track. With counter 21, track 0 writes row 5 (entry 20)
    // and track 1, with mask 3, writes row 1 (entry 5).
    rings[4 * (counter & track.windowMask) + i] = level;
    float sum = rest;
    // After a reset the rows not yet written count as zero and pull the mean down until the window
    // has filled.
    for (uint32_t row = 0; row <= track.windowMask; ++row)
        sum += rings[4 * row + i];
    const float mean = sum / float(track.windowMask + 1);

    // Must run before PreviousMeans is overwritten, since the velocity comes from the difference
    // between the two means.
    const float velocity = FollowerVelocity(state, i, level, mean);
    state[gs::PreviousMeans][i] = mean;

    auto gains = state[Gains];
    auto clips = state[ClipCounts];
    float v = velocity + state[gs::TrackLevels][i];
    bool settleGain = true;
    if (v < rest) {
        v = rest;
        if (gains[i] < unit)
            gains[i] = gains[i] + img::BandGainStep();
    } else if (v > unit) {
        v = unit;
        clips[i] = clips[i] + 1;
        settleGain = false;
    }
    // Frames spent clipped lower the gain all at once when the level comes back.
    if (settleGain && clips[i] > 0) {
        // Three clipped calls take three decrements off the gain here, but never below one gain
        // step.
        float gain =
            std::fma(-float(int32_t(clips[i])), float(img::BandGainDecrement()), float(gains[i]));
        if (gain < img::BandGainStep())
            gain = img::BandGainStep();
        gains[i] = gain;
        clips[i] = 0;
    }
    state[gs::TrackLevels][i] = v;

    // Closing in can carry a limit past v within this call, which is why the normalised value
    // below is clamped.
    UpdateRange(state, i, v);

    // A closed range (maximum equal to minimum) gives 0 / 0; the level then
    // reads as rest instead of carrying a NaN into the history and the ringing.
    float n = (v - state[gs::RangeMinimum][i]) /
              (state[gs::RangeMaximum][i] - state[gs::RangeMinimum][i]);
    if (std::isnan(n) || n < rest)
        n = rest;
    else if (n > unit)
        n = unit;
    const float previous = state[gs::NormalisedLevels][i];
    state[gs::NormalisedLevels][i] = n;

    auto timers = state[gs::RingingTimers];
    // While the timer runs, the ringing is a sine scaled by the current level. Once it has run
    // out, a level at the top starts it again from unit.
    if (timers[i] > rest) {
        const float timer = timers[i] - img::BandRingingStep();
        timers[i] = timer;
        state[gs::RingingValues][i] =
            (img::BandHalf() * n) * Math_Sin(timer * img::BandRingingFrequency());
    } else {
        // The previous level is truncated to a whole number first: 1.0 followed by 0.25 gives
        // 0.75, but 0.9 followed by 0.25 gives -0.25.
        state[gs::TrackDrops][i] = float(crt::trunc_sat(previous)) - n;
        timers[i] = n >= unit ? unit : float(img::BandIdleVelocity());
        state[gs::RingingValues][i] = rest;
    }
}

} // namespace

void BandLevels_Update()
{
    vell::GuestBlock state = Game_State();
    if (!state)
        return;
    const float rest = img::RestValue();
    const float unit = img::UnitValue();

    if (state[ResetRequest] != 0)
        ResetTracking(state, rest, unit);
    if (state[gs::NoAnalysis] != 0)
        SynthesiseSpectrum(state, unit);

    // The history row keeps the results of the previous call: the 20 words from
    // the track levels to the ringing timers.
    const uint32_t counter = state[gs::TrackingCounter];
    std::memcpy(state[gs::PlayerValueHistory].data() + (counter & 511) * kValueHistoryRowSize,
                state.host() + gs::TrackLevels.offset, 20 * 4);
    // Stored without the mask: for counter 512 the row written above is 0, so a reader has to
    // apply & 511 itself.
    state[gs::LastHistoryRow] = counter;

    for (uint32_t i = 0; i < 4; ++i)
        UpdateTrack(state, i, counter);

    const float overallScale = img::BandOverallScale();
    auto levels = state[gs::TrackLevels];
    state[gs::OverallRing][counter & 31] =
        overallScale * (((levels[1] + levels[0]) + levels[2]) + levels[3]);
    float sum = rest;
    for (uint32_t k = 0; k < 32; ++k)
        sum += state[gs::OverallRing][k];
    state[gs::OverallLevel] = sum * img::BandSumScale();

    // Advanced last, because the history, the track windows and the overall ring must all use the
    // same value within one call.
    state[gs::TrackingCounter] = counter + 1;

    auto normalised = state[gs::NormalisedLevels];
    const float n0 = normalised[0];
    const float n2 = normalised[2];
    const float peak = n0 < n2 ? n2 : n0;
    const double outputScale = img::BandOutputScale();
    const double offsetB = img::BandOffsetB();
    auto derived = state[gs::DerivedValues];
    // The first output follows the larger of tracks 0 and 2, the others tracks 2 and 3; track 1
    // counts only towards the overall level.
    derived[0] = float(std::fma(double(peak), double(overallScale), double(img::BandOffsetA())));
    derived[1] = float(std::fma(double(n2), outputScale, offsetB));
    derived[2] = float(std::fma(double(float(normalised[3])), outputScale, offsetB));
}
