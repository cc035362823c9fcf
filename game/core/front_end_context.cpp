/*
 * Locates the front end's record in guest memory, puts such a record into its starting state and
 * reads two profile values within fixed limits. The record is used in place at its image address,
 * so writes through the returned pointer change guest memory directly. The reset works on
 * whichever record it is handed.
 */
#include "game/core/front_end_context.h"

#include <algorithm>
#include <cstring>

#include "game/core/image_layout.h"
#include "runtime/memory/guest_memory.h"

// Limits the value on reading and leaves the profile as it is: a stored 130 reads as 100, a stored
// -3 as 0.
int32_t Profile_HighestLevel(const ProfileBlob& profile)
{
    return std::clamp(int32_t(profile.highestLevel), 0, 100);
}

int32_t Profile_MusicVolume(const ProfileBlob& profile)
{
    return std::clamp(int32_t(profile.musicVolumeOption), 0, 10);
}

FrontEndContext* FrontEnd_Context()
{
    return vell::Memory().as<FrontEndContext>(img::FrontEndContextAddr);
}

// Assigns field by field because clearing the record as a whole would also wipe the parts that
// have to survive.
void FrontEndContext_ResetDefaults(FrontEndContext& c, int32_t lowRes, uint32_t sentTime)
{
    // The request record, the request flag, the first twelve award entries and a
    // few menu words are not written: they keep what the record holds.
    for (auto& state : c.signinStates)
        state = 0;
    c.word16 = 0;
    c.guideVisible = 0;
    c.awardEntry12 = 0;
    c.awardCount = 0;
    c.endedRunScore = 0;
    c.endedRunLevel = 0;
    c.activeUser = 0;
    c.musicCommand = 0;
    c.requestedMusicCommand = 0;
    c.word180 = 0;
    c.runState = 0;
    c.worldReadyOverride = 0;

    std::memset(c.profile.bestTotalScore, 0, sizeof c.profile.bestTotalScore);
    // This level and the music volume below lie within the limits of the two readers above, so
    // they read back unchanged.
    c.profile.highestLevel = 8;
    c.profile.musicVolumeOption = 10;
    c.profile.volumeOption = 5;
    c.profile.actionControl[0] = 0;
    c.profile.actionControl[1] = 5;
    c.profile.actionControl[2] = 4;
    c.profile.stickSwap = 0;

    c.fadeBypass = 0;
    c.word816 = -1;
    c.presenceContextValue = -1;
    c.word824 = -1;
    c.presencePropertyValue = 1;
    // Both sent times start at the caller's time, so a wait measured from them counts from the
    // reset.
    c.contextSentTime = sentTime;

    c.lowResCopy = lowRes;
    c.word1704 = 0;
    // Controllers start out marked present, so a 1 here does not show that one was detected.
    for (auto& present : c.controllerPresent)
        present = 1;
    for (uint32_t i = 0; i < 4; ++i) {
        c.stickVertical[i] = 0;
        c.words1740[i] = 0;
        c.stickHorizontal[i] = 0;
    }
    for (auto& word : c.words1772)
        word = 0;
    c.resultsPanelFlag = 0;
    c.contextSendState = 0;
    c.propertySendState = 0;
    c.propertySentTime = sentTime;
    c.startedAtLevelZero = 0;
    c.backRequested = 0;
    c.storageChanged = 0;
    for (auto& flag : c.signedOutFlags)
        flag = 0;
}
