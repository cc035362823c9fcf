// The game's main function, run on the title's main thread by the C runtime's
// start-up code, and the small functions around it: the music player's callback,
// the release of the system services, the sign-in query and the display
// description handed to the text state.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

// Frames between two reads of the notification listener: the frame loop takes
// the next system notification in each frame whose number (from 0) is a
// multiple of it, before it reads the pads.
inline constexpr uint32_t kNotifyEvery = 50;

// Brings up the video device, audio and music, the notification listener, the
// start-up data and images, the GameState, sound and the game, then runs the
// frame loop until the quit phase and shuts everything down before handing
// control back to the system. Returns 0 when the video device or sound could
// not be started; otherwise the title launch at its end does not return.
int32_t GameMain(int32_t argc, vell::GuestAddr argv);

// The image's entry point (img::guest_fn::kStartup): the C runtime's start-up
// code, which calls GameMain and returns its result in r3.
struct GuestContext;
void TitleStartup(GuestContext& ctx, uint8_t* base);

// The music player's title callback (buffer in r3, voice in r4), on the audio
// layer's thread: a buffer of music goes to the music voice while it runs.
void GameMain_AudioCallback(GuestContext& ctx, uint8_t* base);

// Destroys the music voice, stops the music (waiting up to 5,000 ms for it to
// stop while the title owns playback) and deletes the two playlists. 0, or
// E_FAIL when the voice could not be destroyed.
int32_t ShutdownSystemServices();
// Stores the sign-in states of users 0..3 at out; 1 when any user is signed in.
int32_t AnyUserSignedIn(vell::GuestAddr out);
// Stores the display description in the text state's display words.
void Game_SetDisplayInfo(vell::GuestAddr state, uint32_t widescreen, uint32_t width,
                         uint32_t height);
