// Rebuilding a layer set from a stored scene: the old layers go (one render
// target may be kept as the transition image), new layers are built from the
// block's description and every new element takes the scene's values, players,
// delays, bindings and source lanes. Then the players' input-tap sources are
// counted again.
#include <algorithm>

#include "game/core/game_mem.h"
#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/display/bindings.h"
#include "game/display/element_record.h"
#include "game/display/image_layout_scenes.h"
#include "game/display/layer_records.h"
#include "game/display/layer_set.h"
#include "game/display/render_targets.h"
#include "game/display/scene.h"
#include "game/display/scene_binding.h"
#include "game/display/scene_records.h"

using namespace scenes;

namespace {

// Source kinds of the input taps and the binding codes that read lane groups.
constexpr uint8_t kTapKindFirst = 11, kTapKindLast = 22;
constexpr uint8_t kTapPairKindFirst = 10;
constexpr int32_t kLaneGroupCodeFirst = 40, kLaneGroupCodeLast = 47;
constexpr int32_t kPlayers = 4;

void ClearPublishedWorld(vell::GuestBlock& state)
{
    state[gs::WorldHeaderPtr] = 0u;
    state[gs::SurfaceRecordPtr] = 0u;
    state[gs::PlayerAvatarPtr] = 0u;
    state[gs::SurfaceVerticesPtr] = 0u;
}

// Before the rebuild every layer of the set goes; the kept layer's target may become the
// transition image.
void TearDown(vell::GuestBlock& state, LayerSet& set, int32_t keepImage)
{
    for (int32_t i = 0; i < kLayerSlotCount; ++i) {
        const GuestAddr layerAddr = set.Layers[i];
        Layer* layer = Layer_At(layerAddr);
        if (layer == nullptr)
            continue;
        Layer_FreeShape(layerAddr);
        for (int32_t j = 0; j < layer->ElementCount && j < kLayerElementCapacity; ++j) {
            const GuestAddr element = layer->Elements[j];
            if (element == 0)
                continue;
            Element_Destroy(element);
            GameMem_Free(element);
        }
        if (keepImage != 0 && i == set.KeptLayer) {
            Layer_DropRenderTarget(state[gs::TransitionImage]);
            state[gs::TransitionImage] = uint32_t(layer->RenderTarget);
            state[gs::TransitionCountdown] = 255;
        } else {
            Layer_DropRenderTarget(layer->RenderTarget);
        }
        layer->RenderTarget = 0u;
        if (layer->AuxBuffer != 0u)
            GameMem_Free(layer->AuxBuffer);
        GameMem_Free(layerAddr);
        set.Layers[i] = 0u;
    }
}

// The slot's first group takes references 0..7 and channel entries j and n + j
// (j = 0..7, n its target count) from the stored record. Entries past the
// sixteenth would leave the record and the group; the ones from 16 to 23 name
// the references the record also holds, so stopping at 15 loses nothing.
void ApplyBinding(BindingGroup& group, const SlotBindingRecord& record)
{
    const int32_t n = group.TargetCount;
    for (int32_t j = 0; j < 8; ++j) {
        group.ChannelEntries[j] = uint16_t(uint32_t(record.entries[j]));
        if (n + j < 16)
            group.ChannelEntries[n + j] = uint16_t(uint32_t(record.entries[n + j]));
        group.ParameterRefs[j] = uint16_t(uint32_t(record.parameterRefs[j]));
    }
}

// Copies the scene block's stored state of element e of layer slot L into the
// freshly built element.
void ApplyElement(vell::GuestBlock& state, const SceneBlock& block, uint32_t L, uint32_t e,
                  GuestAddr elementAddr)
{
    Element* element = Element_At(elementAddr);
    if (element == nullptr)
        return;
    const uint32_t s = kSceneLayerElements * L + e;
    element->Enabled = 1;
    for (uint32_t k = 0; k < kSceneParameters; ++k) {
        element->FloatValue[k] = float(block.floatValues[L][e][k]);
        element->IntValue[k] = int32_t(block.intValues[L][e][k]);
    }
    const int32_t player = block.players[L][e];
    element->Player = player;
    element->InputDelay = int32_t(block.inputDelays[L][e]);
    if (uint32_t(player) < uint32_t(kPlayers)) {
        vell::Memory().write<uint32_t>(gs::SequencerTracks + state.address() +
                                           gs::kClockRecordSize * uint32_t(player),
                                       img::scenes::PlayerClockWords[uint32_t(player)]);
    }
    for (int32_t m = 0; m < SlotsInUse(*element); ++m)
        if (SlotKeepsBindings(element->Slots[m]))
            ApplyBinding(element->Slots[m].FirstGroup, block.bindings[L][e][m]);
    for (uint32_t k = 0; k < kSourceLanes; ++k) {
        element->SourcePhase[k] = float(block.sourcePhase[s][k]);
        element->SourceOffset[k] = float(block.sourceOffset[s][k]);
        element->SourceAmplitude[k] = float(block.sourceAmplitude[s][k]);
        element->SourceFlags[k] = block.sourceFlags[s][k];
        element->SourceOscillator[k] = block.sourceOscillator[s][k];
        element->SourceKind[k] = block.sourceKind[s][k];
    }
    Element_PrepareParameters(elementAddr);
    element->SetupState = 1;
    element->Enabled = 1;
    for (uint32_t p = 0; p < 32; ++p) {
        element->BindBase[p] = float(element->Normalised[p]);
        element->BindHold[p] = float(element->Normalised[p]);
    }
    for (uint32_t k = 0; k < kSceneParameters; ++k)
        element->IntSnapshot[k] = int32_t(element->IntValue[k]);
}

// Scene_ScanPlayerSources for one element: which tap groups its bindings read.
void ScanElement(vell::GuestBlock& state, Element& element)
{
    const int32_t player = element.Player;
    if (player < 0 || player >= kPlayers)
        return; // no lane can be recorded for it
    int32_t tap[kSourceLaneCount];
    std::fill(std::begin(tap), std::end(tap), -1);
    bool recorded = false;
    for (int32_t a = 0; a < kSourceLaneCount; a += 2) {
        const uint8_t kindA = element.SourceKind[a], kindB = element.SourceKind[a + 1];
        const bool aIsTap = kindA >= kTapPairKindFirst && kindA <= kTapKindLast;
        if (!aIsTap && kindB >= kTapKindFirst && kindB <= kTapKindLast) {
            tap[a + 1] = kindB;
            recorded = true;
        }
    }
    if (!recorded)
        return;
    auto use = state[gs::PlayerSourceUse];
    for (int32_t m = 1; m < SlotsInUse(element); ++m) {
        const BindingGroup& group = element.Slots[m].FirstGroup;
        int32_t c = group.TargetCount;
        if (group.Kind == 2 || group.Kind == 9)
            c *= 2;
        // A count past the sixteen channel entries would read the references
        // (and beyond) as entries.
        c = std::clamp(c, 0, 16);
        for (int32_t j = 0; j < c; ++j) {
            const uint16_t entry = group.ChannelEntries[j];
            const int32_t code = entry & 0xFF, lane = entry >> 8;
            if (code < kLaneGroupCodeFirst || code > kLaneGroupCodeLast)
                continue;
            const int32_t index = 4 * (code - kLaneGroupCodeFirst) + lane;
            if (index >= kSourceLaneCount)
                continue; // a lane number that names no lane of the element
            const int32_t t = tap[index];
            if (t >= 0)
                use[uint32_t(4 * player + ((t + 1) & 3))] = 1;
        }
    }
}

} // namespace

void Scene_Rebuild(GuestAddr setAddr, GuestAddr blockAddr, int32_t mode, int32_t keepImage)
{
    vell::GuestMemory& memory = vell::Memory();
    const SceneBlock* block = blockAddr != 0 ? memory.as<SceneBlock>(blockAddr) : nullptr;
    vell::GuestBlock state = Game_State();
    if (block == nullptr || block->inUse == 0u || !state)
        return;
    ClearPublishedWorld(state);
    state[gs::LastRebuild][0] = setAddr;
    state[gs::LastRebuild][1] = blockAddr;
    state[gs::LastRebuild][2] = uint32_t(mode);
    state[gs::LastRebuild][3] = uint32_t(keepImage);

    LayerSet* set = LayerSet_At(setAddr);
    if (set != nullptr)
        TearDown(state, *set, keepImage);
    LayerSet_Build(blockAddr + offsetof(SceneBlock, description), setAddr);
    if (set == nullptr)
        return; // the build has recorded the null set

    for (uint32_t L = 0; L < kSceneLayers; ++L) {
        Layer* layer = Layer_At(set->Layers[L]);
        if (layer == nullptr)
            continue;
        layer->Shape = 0u;
        layer->ShapeHold = 0;
        const int32_t count = std::clamp<int32_t>(layer->ElementCount, 0, kLayerElementCapacity);
        for (int32_t e = 0; e < count; ++e)
            ApplyElement(state, *block, L, uint32_t(e), layer->Elements[e]);
    }
    set->KeptLayer = int32_t(block->keptLayer);
    Scene_ScanPlayerSources(setAddr);
    // A current-layer index outside the sixteen slots names no layer.
    const uint32_t current = uint32_t(int32_t(state[gs::CurrentLayerIndex]));
    state[gs::CurrentLayer] =
        current < uint32_t(kLayerSlotCount) ? uint32_t(set->Layers[current]) : 0u;
    const float zero = img::ImageZero();
    for (int32_t i = 0; i < kLayerSlotCount; ++i)
        set->RegisteredElements[i] = 0u;
    for (int32_t i = 0; i < kLayerSetPointCount; ++i)
        for (int32_t c = 0; c < 3; ++c)
            set->Points[i][c] = zero;
}

void Scene_ScanPlayerSources(GuestAddr /*set*/)
{
    vell::GuestBlock state = Game_State();
    if (!state)
        return;
    auto use = state[gs::PlayerSourceUse];
    for (uint32_t i = 0; i < use.size(); ++i)
        use[i] = 0;
    // Every caller passes the main set; the scan reads it by name.
    if (const LayerSet* set = LayerSet_At(state.addressOf(gs::LayerSets))) {
        for (uint32_t slot = 0; slot < kScannedLayers; ++slot) {
            const Layer* layer = Layer_At(set->Layers[slot]);
            if (layer == nullptr || layer->ElementCount < 1)
                continue;
            const int32_t count = std::min<int32_t>(layer->ElementCount, kLayerElementCapacity);
            for (int32_t e = 0; e < count; ++e)
                if (Element* element = Element_At(layer->Elements[e]))
                    ScanElement(state, *element);
        }
    }
    if (state[gs::InputSnap] != 0)
        for (uint32_t i = 0; i < use.size(); ++i)
            use[i] = 0;
    for (uint32_t i = 0; i < 4; ++i)
        use[i] = 0;
}
