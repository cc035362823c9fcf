// The video device: the back buffer chosen from the console's video mode, the
// display description later start-up steps read, and the graphics device.
#pragma once

#include <cstdint>

// Reads the video mode, records the display description (g_VideoLowRes,
// g_Widescreen, g_DisplayWidth, g_DisplayHeight, g_AspectRatio) and creates the
// graphics device into g_VideoDevice. 0, or E_FAIL when no device was created.
int32_t InitVideoDevice();
// Unbinds the device's shaders and vertex layout and releases it.
void ReleaseVideoDevice();
