// The game's side of the frame loop: the calls the main function makes once per
// frame (controllers, clock, audio analysis, music volume, the frame itself)
// and the frame body between render states and present.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

// One frame: render states, colour histories and the frame body. Returns 127
// while an error code is recorded (nothing is drawn), else FrameResult.
int32_t Game_Frame(uint32_t resolveTarget);
// The render target, the camera (built once), the 2-D drawing state, the mode
// switch, the frame overlay and the resolve of a frame drawn into the game's own
// target.
void Game_FrameBody(uint32_t resolveTarget);
void Game_SetupRenderStates();
// FrameCounter and FrameSeconds, unless an error is recorded or the world is paused.
void Game_SetFrameClock(int32_t frame);
// Copies the band levels and the waveform description of the analyser's block
// (or the levels of silence without one) into the GameState.
void Game_UpdateAudioAnalysis(vell::GuestAddr block);
// The new MusicVolume when it changed since the last call, else NoChangeValue.
float Game_PollMusicVolume();
// Hands the four PadState records to the controller-to-player mapping.
void Game_MapControllers(vell::GuestAddr pads);
// 1 while GamePhase is not 999.
int32_t Game_IsRunning(vell::GuestAddr state);
