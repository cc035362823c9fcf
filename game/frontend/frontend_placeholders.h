// Front-end functions that are not written yet: the online session of the
// end-of-run upload and the leaderboard reads. Each keeps its caller's call
// until the real function replaces it.
#pragma once

#include <cstdint>

#include "game/core/front_end_context.h"

// Leaves, ends and deletes the session synchronously after a failure.
void Placeholder_FrontEnd_TearDownSession();
// The next link of the session chain after a completion; true when the
// leaderboard step follows. Until it is written the chain ends at once and
// the upload screen goes back to the results.
bool Placeholder_FrontEnd_ContinueSession(FrontEndContext& context, uint32_t user);
// Takes the rows or the player list of a finished leaderboard read.
void Placeholder_FrontEnd_TakeLeaderboardRows(FrontEndContext& context);
// The screens that are not written yet (leaderboards, results): B or BACK
// goes back to the screen that opened them; the results screen goes back to
// the main menu.
void Placeholder_FrontEnd_ScreenStep(FrontEndContext& context);
