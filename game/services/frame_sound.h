// Frame sound control: the last step of every frame's mode switch. It ticks the
// rumble, turns the playfield rotation, runs the timed cue sequence, moves the
// music and ambience fades (handing a requested music change to the music
// player once the music has faded out), keeps the two held ambience cues
// modulated, plays occasional random ambience cues and sets the music volume.
#pragma once

#include <cstdint>

// Once per frame, after every mode.
void FrameSound_Update();
// One slot of the random ambience cues: a cue in five of every seven slots, the
// slots 65 frames apart.
void Sound_PlayRandomCue();

// Sound cues of the frame sound control.
inline constexpr int32_t kSequenceCue = 29;
inline constexpr int32_t kFirstRandomCue = 16;
inline constexpr int32_t kHeldCue1 = 59;
inline constexpr int32_t kHeldCue2 = 60;
