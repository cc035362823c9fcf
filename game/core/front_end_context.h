// FrontEndContext: the static record of system-service and menu state (1,860
// bytes at guest 0x823B07E0). GameState +0x155CF4 points to it; every user
// reaches it through that pointer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/memory/be.h"

using vell::be;

// The profile record of the player (544 bytes), written back to the profile
// settings by the front end.
struct ProfileBlob {
    // +4n: the best total score at the end of level number n, which is the best
    // total a run has brought into level index n (n = 0..99). The hundredth
    // level's end files word 100, in the bytes the record leaves unused.
    be<int32_t> bestTotalScore[128];
    be<int32_t> highestLevel;      // highest level number reached
    be<int32_t> musicVolumeOption; // read by the frame sound control
    be<int32_t> volumeOption;
    be<int32_t> actionControl[3]; // control codes of actions 0, 1, 2
    be<int32_t> stickSwap;
    be<int32_t> unwritten540;
};
static_assert(sizeof(ProfileBlob) == 544);
// Records that an earlier build of this program wrote filed every best one
// word lower (the total brought into level index k + 1 in word k) and carried
// this mark in the last word of the unused bytes 400..511. Reading such a
// record files its bests back one word up and clears the mark.
inline constexpr uint32_t kLowerFilingMarkWord = 127;
inline constexpr int32_t kLowerFilingMark = 0x42455354;
static_assert(offsetof(ProfileBlob, highestLevel) == 512);
static_assert(offsetof(ProfileBlob, actionControl) == 524);

// An entry of the award queue: (controller index, award number); 50 marks an empty entry.
struct AwardEntry {
    be<int32_t> controller;
    be<int32_t> award;
};

struct FrontEndContext {
    be<int32_t> signinStates[4];       // +0 sign-in state of users 0..3
    be<int32_t> word16;                // +16
    be<int32_t> guideVisible;          // +20
    uint8_t requestRecord[28];         // +24 completion record of the user request in flight
    be<int32_t> requestInFlight;       // +52
    AwardEntry awardQueue[12];         // +56 the 13th entry's first word is at +152
    be<int32_t> awardEntry12;          // +152
    be<int32_t> awardCount;            // +156 also the second word of the 13th entry
    be<int32_t> endedRunScore;         // +160
    be<int32_t> endedRunLevel;         // +164
    be<int32_t> activeUser;            // +168 controller of the active player, 0..3
    be<int32_t> musicCommand;          // +172
    be<int32_t> requestedMusicCommand; // +176
    be<int32_t> word180;               // +180
    be<int32_t> runState;              // +184 2 paused, 1 run ended, 0 otherwise
    be<int32_t> worldReadyOverride;    // +188
    be<int32_t> interludesCompleted;   // +192
    be<int32_t> shuffledOrder;         // +196
    ProfileBlob profile;               // +200
    be<int32_t> selectedLevelLocked;   // +744
    be<int32_t> selectableLevels;      // +748
    be<int32_t> startBonus;            // +752
    be<int32_t> iconRemap[3];          // +756 icon codes behind the text escapes \X, \Y, \Z
    uint8_t frontEnd768[36];           // +768
    be<float> speedOption;             // +804
    be<float> speedRatio;              // +808
    be<int32_t> fadeBypass;            // +812 non-zero: music and ambience fades bypassed
    be<int32_t> word816;               // +816
    be<int32_t> presenceContextValue;  // +820
    be<int32_t> word824;               // +824
    be<int32_t> presencePropertyValue; // +828
    be<uint32_t> contextSentTime;      // +832
    uint8_t frontEnd836[864];          // +836 front-end textures and menu state
    be<int32_t> lowResCopy;            // +1700
    be<int32_t> word1704;              // +1704
    be<int32_t> controllerPresent[4];  // +1708
    be<int32_t> stickVertical[4];      // +1724 only the sign is used
    be<int32_t> words1740[4];          // +1740
    be<int32_t> stickHorizontal[4];    // +1756 only the sign is used
    be<int32_t> words1772[5];          // +1772
    be<int32_t> word1792;              // +1792
    be<int32_t> resultsPanelFlag;      // +1796
    be<int32_t> words1800[2];          // +1800
    AwardEntry awardRecord;            // +1808
    be<int32_t> word1816;              // +1816
    be<int32_t> contextSendState;      // +1820 0 clean, 1 to send, -1 sent
    be<int32_t> propertySendState;     // +1824
    be<uint32_t> propertySentTime;     // +1828
    be<int32_t> startedAtLevelZero;    // +1832
    be<int32_t> backRequested;         // +1836
    be<int32_t> storageChanged;        // +1840
    be<int32_t> signedOutFlags[4];     // +1844
};
static_assert(sizeof(FrontEndContext) == 1860);
static_assert(offsetof(FrontEndContext, requestRecord) == 24);
static_assert(offsetof(FrontEndContext, requestInFlight) == 52);
static_assert(offsetof(FrontEndContext, awardQueue) == 56);
static_assert(offsetof(FrontEndContext, awardCount) == 156);
static_assert(offsetof(FrontEndContext, activeUser) == 168);
static_assert(offsetof(FrontEndContext, musicCommand) == 172);
static_assert(offsetof(FrontEndContext, requestedMusicCommand) == 176);
static_assert(offsetof(FrontEndContext, runState) == 184);
static_assert(offsetof(FrontEndContext, worldReadyOverride) == 188);
static_assert(offsetof(FrontEndContext, profile) == 200);
static_assert(offsetof(FrontEndContext, selectedLevelLocked) == 744);
static_assert(offsetof(FrontEndContext, iconRemap) == 756);
static_assert(offsetof(FrontEndContext, speedOption) == 804);
static_assert(offsetof(FrontEndContext, fadeBypass) == 812);
static_assert(offsetof(FrontEndContext, presenceContextValue) == 820);
static_assert(offsetof(FrontEndContext, contextSentTime) == 832);
static_assert(offsetof(FrontEndContext, lowResCopy) == 1700);
static_assert(offsetof(FrontEndContext, controllerPresent) == 1708);
static_assert(offsetof(FrontEndContext, stickVertical) == 1724);
static_assert(offsetof(FrontEndContext, stickHorizontal) == 1756);
static_assert(offsetof(FrontEndContext, resultsPanelFlag) == 1796);
static_assert(offsetof(FrontEndContext, awardRecord) == 1808);
static_assert(offsetof(FrontEndContext, contextSendState) == 1820);
static_assert(offsetof(FrontEndContext, propertySentTime) == 1828);
static_assert(offsetof(FrontEndContext, signedOutFlags) == 1844);

// Stored settings as the game uses them: a value outside its range (a record
// written by another edition, or damaged) counts as the nearest end of the
// range, while the stored word keeps what was read.
int32_t Profile_HighestLevel(const ProfileBlob& profile); // 0..100
int32_t Profile_MusicVolume(const ProfileBlob& profile);  // 0..10

// The record at its guest address (null when that memory is not there).
FrontEndContext* FrontEnd_Context();

// Writes the defaults of the record (part of GameState_ResetDefaults): lowRes is
// the value of g_LowRes, sentTime the stamp both presence sends start from.
void FrontEndContext_ResetDefaults(FrontEndContext& context, int32_t lowRes, uint32_t sentTime);
