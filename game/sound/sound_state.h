// The cue manager's record, SoundState, in the sound subsystem's block of the
// image (zero at start), and the guest words the manager hands platform calls by
// address.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/sound/image_layout_sound.h"
#include "runtime/memory/guest_globals.h"
#include "runtime/memory/guest_memory.h"

namespace sound {

using vell::be;

inline constexpr uint32_t kCueSlots = 50;
// A new cue is refused while more cues than this are live, so one of the 50
// slots always stays free.
inline constexpr int32_t kMostLiveBeforeRefusal = 48;

struct SoundState {
    be<uint32_t> soundBank;
    be<uint32_t> engine;
    be<uint32_t> cues[kCueSlots]; // 0 = free
    be<uint32_t> waveBank;
    be<uint32_t> settingsData;
    be<uint32_t> waveBankData;
    be<uint32_t> soundBankData;
    be<int32_t> liveCount;
    // For each slot whose cue was also handed to a caller, the guest word the
    // handle was written to, so that the sweep can clear the caller's copy when
    // it destroys the cue (0: nobody keeps it).
    be<uint32_t> keepers[kCueSlots];
    // Words handed to platform calls by address: a new cue's handle, a cue's
    // state word, the engine's initialisation record, a byte count and a size.
    be<uint32_t> newHandle;
    be<uint32_t> cueState;
    be<uint32_t> engineRecord[8];
    be<uint32_t> bytesRead;
    be<uint32_t> fileSize;
};
static_assert(offsetof(SoundState, cues) == 8);
static_assert(offsetof(SoundState, liveCount) == 224);
static_assert(sizeof(SoundState) <=
              img::sound_layout::kAnalysisBlock - img::sound_layout::kSoundState);

using StateBlock = vell::GuestGlobals<SoundState, img::sound_layout::kSoundState>;
inline constexpr vell::GuestAddr kStateAddr = StateBlock::kBase;

// The record in the current guest memory.
inline SoundState& State()
{
    return StateBlock::Get();
}

} // namespace sound
