// Scenes: banks of stored scenes, their restore from the scene library, the
// rebuild of a layer set from a stored scene, the transition image drawn over a
// scene change, and the summary of one layer taken at shutdown.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

using vell::GuestAddr;

// Allocates one bank of 16 blocks and gives each the preset scene (not in use);
// *out (a guest word) = the bank, or 0 after recording error 1.
void SceneBank_Alloc(GuestAddr out);
// Fills a block from a description (ended by 0xFD) and the element templates.
void SceneBlock_Init(GuestAddr block, uint32_t inUse, GuestAddr description);
// Default settings of the 32 source lanes of element slot `slot` (0..127).
void SceneBlock_InitElementSources(GuestAddr block, int32_t slot);

// Copies the 80-byte library header to out and stores the body address in the
// copy's word at 76; a zero word at 64 ends the program with exit status 1.
void SceneBank_ReadHeader(GuestAddr data, GuestAddr out);
// Allocates the scene banks of `table` (SceneBankTable) and fills them from the
// scene library in SceneLibraryData, or with the preset scene without one. A
// library that fails its check is refused with a logged reason and the banks
// get the preset scene.
void SceneBank_Restore(GuestAddr table, GuestAddr set);
// The block (bank, block) of SceneBankTable, or 0 when either number is outside
// 0..15 or the bank is not allocated.
GuestAddr Scene_BlockAt(int32_t bank, int32_t block);

// Replaces the set's layers by the scene of the block (nothing for a null block
// or one not in use). keepImage: the set's kept layer's render target becomes
// TransitionImage. mode is recorded only.
void Scene_Rebuild(GuestAddr set, GuestAddr block, int32_t mode, int32_t keepImage);
// PlayerSourceUse from the bindings of the first eight layers of MainLayerSet.
void Scene_ScanPlayerSources(GuestAddr set);
// Draws the render target of main-set slot `layer` as the screen quad at (x, y)
// of width x height, over 32 frames blended with TransitionImage while one is
// held (then released). texelOffsetV is the quad's second texel origin.
void Scene_DrawTransition(int32_t layer, float x, float y, float width, float height,
                          int32_t texelOffsetV);

// Copies the state of the layer's elements into LayerSummary.
void Layer_BuildElementSummary(GuestAddr layer);
