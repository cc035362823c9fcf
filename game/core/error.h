// The error slot of the GameState: the first non-zero error code of the run,
// with a message of at most 255 characters and a detail word.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

// Error codes the game records.
inline constexpr int32_t kErrorOutOfMemory = 1;     // pool, heap block or buffer
inline constexpr int32_t kErrorTexture = 2;         // texture not created
inline constexpr int32_t kErrorRenderTarget = 4;    // render target not created
inline constexpr int32_t kErrorPixelShader = 8;     // drawing mode's pixel shader
inline constexpr int32_t kErrorFreeOfNothing = 32;  // GameMem_Free of no block
inline constexpr int32_t kErrorStartup = 128;       // start-up or scene building
inline constexpr int32_t kErrorBatchNotDrawn = 178; // batch not drawn
inline constexpr int32_t kErrorVertexShader = 512;  // vertex or point shader

// Records code, message (guest text or 0) and detail unless a non-zero code is
// already recorded. Code 0 stores message and detail and leaves the slot open.
void Game_SetError(int32_t code, vell::GuestAddr message, int32_t detail);
