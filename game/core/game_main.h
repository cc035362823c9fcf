// The game's main function, run on the title's main thread by the C runtime's
// start-up code. Its arguments are not used.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

int32_t GameMain(int32_t argc, vell::GuestAddr argv);

// The image's entry point (img::guest_fn::kStartup): the C runtime's start-up
// code, which calls GameMain and returns its result in r3.
struct GuestContext;
void TitleStartup(GuestContext& ctx, uint8_t* base);
