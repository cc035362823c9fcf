/*
 * Accepts the scene rebuild call, ignores its arguments and changes nothing.
 */
#include "game/core/pending_calls.h"

void Placeholder_Scene_Rebuild(vell::GuestAddr, vell::GuestAddr, int32_t, int32_t) {}
