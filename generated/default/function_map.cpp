// The game functions that the platform calls through guest addresses. Their guest
// addresses are this project's choice and lie at the start of the image's code
// range (see game/core/image_layout.h, guest_fn); the sample image stores these
// addresses wherever the game's data holds a function address.
#include "generated/default/quorvandelle_pch.h"

const GuestFunctionMapping g_GuestFunctionMap[] = {
    {0, nullptr},
};

const PPCImageInfo g_PPCImageInfo = {
    0x82090000, 0x2C4CB4, 0x82000000, 0x440000, g_GuestFunctionMap, 0, nullptr, 1,
};
