// Rebuilding a layer set from a stored scene, and the players' input-tap
// sources that its bindings use.
#include <gtest/gtest.h>

#include <vector>

#include "game/display/element_types.h"
#include "game/display/layer_set.h"
#include "game/display/scene.h"
#include "game/render/texture_record.h"
#include "game/services/game_mem.h"
#include "tests/game/display/scene_test_support.h"

namespace {

using namespace scene_test;
using scenes::SceneBlock;

// Checks that Scene_Rebuild replaces the layers of the main set with those a stored scene block
// describes, and that Scene_ScanPlayerSources then finds the input-tap sources the new elements
// bind. The fixture makes two templates and fills a block with values computed from layer, element
// and index, so a value in the rebuilt set tells where it came from. A test calls Scene, adjusts
// the block, calls Rebuild and reads the set. Rebuilding again frees the former layers, and
// TearDownSet frees the last ones. The element type registry and g_destroyed are global, so the
// fixture resets both.
constexpr uint8_t kPlain = 20, kBound = 21;
constexpr element_type::ElementType kPlainType = element_type::kQuadFrames,
                                    kBoundType = element_type::kGlowRings;

// Global because a free routine is a plain function that gets just the element's address and has
// no way to reach a fixture. Addresses are kept in the order of the calls.
std::vector<GuestAddr> g_destroyed;
void RecordDestroy(GuestAddr element)
{
    g_destroyed.push_back(element);
}

struct RebuildFixture : vell::test::GameStateFixture {
    RebuildFixture()
    {
        // Registered routines outlive a fixture, so one left by another test could run when layers
        // are freed.
        ElementType_ClearAll();
        g_destroyed.clear();
        MakeTemplate(memory, kPlain, kPlainType);
        Element& t = MakeTemplate(memory, kBound, kBoundType);
        t.SlotCount = 3;
        // Template values sit at 0x700 and 0x600 plus 16 * m + j, apart from anything a scene
        // record holds, so an entry shows whether it came from the template or the scene. Entry 2
        // of slot 1 is 0x712.
        for (int m = 0; m < 3; ++m) {
            t.Slots[m].GroupCount = 1;
            for (int j = 0; j < 16; ++j)
                t.Slots[m].FirstGroup.ChannelEntries[j] = uint16_t(0x700 + 16 * m + j);
            for (int j = 0; j < 12; ++j)
                t.Slots[m].FirstGroup.ParameterRefs[j] = uint16_t(0x600 + 16 * m + j);
        }
        // The three target counts cover the cases of the binding copy: none, few enough that the
        // copied ranges overlap, and so many that they run past the sixteenth entry.
        t.Slots[0].FirstGroup.TargetCount = 0; // keeps the template's entries
        t.Slots[1].FirstGroup.TargetCount = 3;
        t.Slots[2].FirstGroup.TargetCount = 12;
        // The main layer set is embedded in the game state, so its address is an offset into the
        // state and not a separate allocation.
        set = state.address() + gs::MainLayerSet;
        blockAddr = Zeroed(memory, sizeof(SceneBlock));
    }
    ~RebuildFixture() { ElementType_ClearAll(); }

    SceneBlock& Block() { return BlockAt(memory, blockAddr); }
    // A scene of the description; element (L, e) gets values from its slot s.
    void Scene(std::initializer_list<uint8_t> description, int32_t keptLayer = 0)
    {
        SceneBlock& b = Block();
        b.inUse = 1;
        b.keptLayer = keptLayer;
        // Copies just the bytes given. The rest of the description keeps what it held, so the list
        // must bring its own 0xFE.
        std::copy(description.begin(), description.end(), b.description);
        for (uint32_t L = 0; L < 16; ++L)
            for (uint32_t e = 0; e < 8; ++e) {
                // Element e of layer L has slot 8 * L + e, and its values derive from that.
                // Element 1 of layer 2 is slot 17, so float 3 is 17 + 0.75 = 17.75 and int 15 is
                // 1700 + 15 = 1715.
                const uint32_t s = 8 * L + e;
                for (uint32_t k = 0; k < 16; ++k) {
                    b.floatValues[L][e][k] = float(s) + 0.25f * float(k);
                    b.intValues[L][e][k] = int32_t(100 * s + k);
                }
                // Player 4 lies past players 0 to 3, so an element belongs to none of them until a
                // test sets one.
                b.players[L][e] = 4;
                b.inputDelays[L][e] = int32_t(s);
                for (uint32_t m = 0; m < 16; ++m) {
                    // Bit 16 is set so that the cut to 16 bits shows: entry 2 of record 1 is
                    // 0x10102 in the scene and 0x102 in the element.
                    for (uint32_t j = 0; j < 16; ++j)
                        b.bindings[L][e][m].entries[j] = 0x10000u + 0x100u * m + j;
                    for (uint32_t j = 0; j < 8; ++j)
                        b.bindings[L][e][m].parameterRefs[j] = 0x20000u + 0x100u * m + j;
                }
                for (uint32_t k = 0; k < 32; ++k) {
                    b.sourcePhase[s][k] = 0.5f;
                    b.sourceOffset[s][k] = float(s);
                    b.sourceAmplitude[s][k] = float(k);
                    b.sourceFlags[s][k] = uint8_t(k);
                    b.sourceOscillator[s][k] = uint8_t(k & 3);
                    // Kind 0 leaves the lanes without a tap source; tests set the kinds they need.
                    b.sourceKind[s][k] = 0;
                }
            }
    }
    void Rebuild(int32_t keepImage = 0) { Scene_Rebuild(set, blockAddr, 2, keepImage); }
    LayerSet& Set() { return *LayerSet_At(set); }
    // Gives null for an empty slot, which tests compare against.
    Layer* LayerOf(int32_t slot) { return Layer_At(Set().Layers[slot]); }
    // Dereferences the layer, so it may be used only for a slot that the scene filled.
    Element& ElementOf(int32_t slot, int32_t e) { return *Element_At(LayerOf(slot)->Elements[e]); }
    // A render-target record lent from pool entry `tag`.
    GuestAddr PoolRecord(uint32_t tag)
    {
        // The tag ties the record to its in-use flag, so releasing the record can be seen as the
        // flag returning to 0.
        const GuestAddr record = GameMem_Alloc(28);
        memory.as<TextureRecord>(record)->ownerTag = tag;
        state[gs::TargetRecordInUse][tag] = 1;
        return record;
    }
    void TearDownSet()
    {
        // Covers empty slots as well as filled ones. Clearing the address after the destroy keeps
        // the set from pointing at a freed layer.
        for (int32_t slot = 0; slot < kLayerSlotCount; ++slot) {
            Layer_Destroy(Set().Layers[slot]);
            Set().Layers[slot] = 0u;
        }
    }

    GuestAddr set = 0, blockAddr = 0;
};

TEST(SceneRebuild, NullOrUnusedBlockChangesNothing)
{
    RebuildFixture game;
    // The scene is complete, so the cleared inUse is the one reason left for the second call to do
    // nothing.
    game.Scene({kPlain, 0xFF, 0xFE});
    game.Block().inUse = 0;
    // Marker values that a completed rebuild would replace, since it stores the set and clears the
    // world pointer.
    game.state[gs::CurrentLayerSet] = 0x1234u;
    game.state[gs::WorldHeaderPtr] = 0x5678u;
    Scene_Rebuild(game.set, 0, 2, 0);
    game.Rebuild();
    EXPECT_EQ(uint32_t(game.state[gs::CurrentLayerSet]), 0x1234u);
    EXPECT_EQ(uint32_t(game.state[gs::WorldHeaderPtr]), 0x5678u);
    EXPECT_EQ(int32_t(game.Set().LayerCount), 0);
}

TEST(SceneRebuild, EveryElementTakesTheSceneOfItsSlot)
{
    RebuildFixture game;
    // Slot 1 stays empty; slot 2 holds two elements.
    game.Scene({kPlain, 0xFF, 0xFF, kPlain, kPlain, 0xFF, 0xFE}, 5);
    SceneBlock& b = game.Block();
    // Player 2 has a clock record, player 7 has none. Both numbers must be kept in their elements,
    // but just the first may touch a clock record.
    b.players[2][1] = 2;
    b.players[2][0] = 7;
    b.sourceKind[17][3] = 9;
    // The clock records are 116 bytes apart, one for each of the four players. The marker in the
    // first word shows which of them was written.
    for (uint32_t p = 0; p < 4; ++p)
        game.memory.write<uint32_t>(game.state.address() + gs::SequencerTracks + 116 * p, 0xAAu);
    // The rebuild turns this index into the CurrentLayer address, so it has to be set before the
    // call.
    game.state[gs::CurrentLayerIndex] = 2;
    for (auto word :
         {gs::WorldHeaderPtr, gs::SurfaceRecordPtr, gs::PlayerAvatarPtr, gs::SurfaceVerticesPtr})
        game.state[word] = 0x4000u;
    // Non-zero points, pointers and registrations stand for what an earlier scene left behind; the
    // rebuild has to clear them.
    for (int i = 0; i < kLayerSetPointCount; ++i)
        for (int c = 0; c < 3; ++c)
            game.Set().Points[i][c] = 7.0f;
    for (int i = 0; i < kLayerSlotCount; ++i)
        game.Set().RegisteredElements[i] = 0x99u;
    // The next LayerSet record is beyond the reach of the main set's points.
    const GuestAddr next = game.state.address() + gs::LayerSetOffset(1);
    game.memory.write<uint32_t>(next, 0x12345678u);

    game.Rebuild();

    // The count runs to the last described layer and includes the empty slot 1, so it is 3
    // although two layers exist.
    EXPECT_EQ(int32_t(game.Set().LayerCount), 3);
    EXPECT_EQ(game.LayerOf(1), nullptr);
    const Element& e = game.ElementOf(2, 1); // element slot s = 17
    EXPECT_EQ(float(e.FloatValue[3]), 17.75f);
    EXPECT_EQ(int32_t(e.IntValue[15]), 1715);
    EXPECT_EQ(int32_t(e.Player), 2);
    EXPECT_EQ(int32_t(e.InputDelay), 17);
    EXPECT_EQ(float(e.SourceOffset[31]), 17.0f);
    EXPECT_EQ(e.SourceKind[3], 9);
    EXPECT_EQ(e.SourceFlags[31], 31);
    EXPECT_EQ(int32_t(e.SetupState), 1);
    EXPECT_EQ(int32_t(e.Enabled), 1);
    // The binding base and hold start out equal to the normalised value, so a rebuilt element
    // begins without an offset left from bindings.
    for (int p = 0; p < 32; ++p) {
        EXPECT_EQ(float(e.BindBase[p]), float(e.Normalised[p])) << p;
        EXPECT_EQ(float(e.BindHold[p]), float(e.Normalised[p])) << p;
    }
    EXPECT_EQ(int32_t(e.IntSnapshot[15]), 1715);
    EXPECT_EQ(int32_t(game.ElementOf(2, 0).Player), 7); // kept, no clock record for it
    // Only player 2's clock record took its word from the image.
    for (uint32_t p = 0; p < 4; ++p) {
        const uint32_t word =
            game.memory.read<uint32_t>(game.state.address() + gs::SequencerTracks + 116 * p);
        EXPECT_EQ(word, p == 2 ? uint32_t(img::scenes::PlayerClockWords[2]) : 0xAAu) << p;
    }
    // The kept layer is taken from the block as it stands, even though slot 5 holds no layer in
    // this scene.
    EXPECT_EQ(int32_t(game.Set().KeptLayer), 5);
    EXPECT_EQ(uint32_t(game.state[gs::CurrentLayer]), uint32_t(game.Set().Layers[2]));
    EXPECT_EQ(uint32_t(game.state[gs::LastRebuild][0]), game.set);
    EXPECT_EQ(uint32_t(game.state[gs::LastRebuild][1]), game.blockAddr);
    EXPECT_EQ(uint32_t(game.state[gs::WorldHeaderPtr]), 0u);
    EXPECT_EQ(uint32_t(game.state[gs::SurfaceVerticesPtr]), 0u);
    for (int i = 0; i < kLayerSlotCount; ++i)
        EXPECT_EQ(uint32_t(game.Set().RegisteredElements[i]), 0u) << i;
    for (int i = 0; i < kLayerSetPointCount; ++i)
        EXPECT_EQ(float(game.Set().Points[i][2]), img::ImageZero()) << i;
    EXPECT_EQ(game.memory.read<uint32_t>(next), 0x12345678u);
    game.TearDownSet();
}

TEST(SceneRebuild, ACurrentLayerIndexOutsideTheSlotsNamesNoLayer)
{
    RebuildFixture game;
    game.Scene({kPlain, 0xFF, 0xFE});
    // The slots run from 0 to 15, so these are the nearest indices outside on both sides. The
    // marker is written again before each rebuild because the first pass already cleared it.
    for (int32_t index : {16, -1}) {
        game.state[gs::CurrentLayer] = 0x1234u;
        game.state[gs::CurrentLayerIndex] = index;
        game.Rebuild();
        EXPECT_EQ(uint32_t(game.state[gs::CurrentLayer]), 0u) << index;
    }
    game.TearDownSet();
}

TEST(SceneRebuild, SlotBindingsComeFromTheSceneWithinTheGroup)
{
    RebuildFixture game;
    game.Scene({kBound, 0xFF, 0xFE});
    game.Rebuild();
    const Element& e = game.ElementOf(0, 0);
    const BindingGroup& kept = e.Slots[0].FirstGroup;
    const BindingGroup& three = e.Slots[1].FirstGroup;
    const BindingGroup& twelve = e.Slots[2].FirstGroup;
    // A group without targets keeps the template's entries.
    EXPECT_EQ(uint16_t(kept.ChannelEntries[0]), 0x700);
    EXPECT_EQ(uint16_t(kept.ParameterRefs[0]), 0x600);
    // Three targets: entries 0..10 and references 0..7 from the record, each
    // cut to 16 bits; the rest from the template.
    for (int j = 0; j < 16; ++j)
        EXPECT_EQ(uint16_t(three.ChannelEntries[j]), j <= 10 ? 0x100 + j : 0x710 + j) << j;
    for (int j = 0; j < 12; ++j)
        EXPECT_EQ(uint16_t(three.ParameterRefs[j]), j < 8 ? 0x100 + j : 0x610 + j) << j;
    // Twelve targets: the entries from 12 on stop at the sixteenth; references
    // 8..11 are not overwritten by entries 16..19.
    for (int j = 0; j < 16; ++j) {
        // The record's first 8 entries go to 0..7, and entries from the target count on take up to
        // 8 more. With 12 targets that is 12..19, cut at 15, which leaves 8..11 to the template.
        // With 3 targets it is 3..10, which joins the first range and gives 0..10.
        const int expected = (j < 8 || j >= 12) ? 0x200 + j : 0x720 + j;
        EXPECT_EQ(uint16_t(twelve.ChannelEntries[j]), expected) << j;
    }
    // A scene record stores 8 references, so references 8 to 11 have no source but the template.
    for (int j = 8; j < 12; ++j)
        EXPECT_EQ(uint16_t(twelve.ParameterRefs[j]), 0x620 + j) << j;
    game.TearDownSet();
}

TEST(SceneRebuild, OldLayersGoThroughTheirTypesFreeRoutines)
{
    RebuildFixture game;
    // Just the plain type gets a free routine. The bound element in slot 1 is freed as well but
    // must leave no address in the list.
    ElementType_Register(kPlainType, {nullptr, RecordDestroy});
    game.Scene({kPlain, kPlain, 0xFF, kBound, 0xFF, 0xFE});
    game.Rebuild();
    // The addresses have to be read before the second rebuild, which replaces these elements.
    const std::vector<GuestAddr> plain = {game.LayerOf(0)->Elements[0],
                                          game.LayerOf(0)->Elements[1]};
    // The old first layer holds a shape with one buffer; both go with it.
    const GuestAddr shape = GameMem_Alloc(24);
    // Zeroing the shape makes its other buffer pointers null, so the vertices are the one buffer
    // there is to free.
    std::vector<uint8_t> zeros(24, 0);
    game.memory.writeBytes(shape, zeros);
    game.memory.as<LayerShape>(shape)->Vertices = GameMem_Alloc(28);
    game.LayerOf(0)->Shape = shape;
    game.Rebuild();
    // Equality also fixes the order, element 0 before element 1, and shows that the first rebuild,
    // which had no old layers, called no free routine.
    EXPECT_EQ(g_destroyed, plain); // type 19 has no free routine registered
    EXPECT_EQ(uint32_t(game.LayerOf(0)->Shape), 0u);
    EXPECT_EQ(int32_t(game.state[gs::ErrorCode]), 0);
    game.TearDownSet();
}

TEST(SceneRebuild, KeepingTheImageTakesOverTheKeptLayersTarget)
{
    struct Case {
        const char* what;
        int32_t keepImage, keptLayer;
        bool takesOver;
    };
    const Case cases[] = {
        {"kept layer taken over", 1, 1, true},
        {"not asked to keep", 0, 1, false},
        {"kept layer outside the slots", 1, 16, false},
        {"kept layer an empty slot", 1, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RebuildFixture game;
        // Fills slots 0, 1 and 3 and leaves slot 2 empty, which the last case names as its kept
        // layer.
        game.Scene({kPlain, 0xFF, kPlain, 0xFF, 0xFF, kPlain, 0xFF, 0xFE}, c.keptLayer);
        // The first rebuild creates the layers that the targets are attached to; the second one,
        // further down, is the one under test.
        game.Rebuild();
        // Tag 0 is the transition image already on show, tag 1 the kept layer's target and tag 2
        // the target of a layer that is not kept.
        const GuestAddr older = game.PoolRecord(0);
        game.state[gs::TransitionImage] = older;
        game.state[gs::TransitionCountdown] = 40;
        const GuestAddr kept = game.PoolRecord(1);
        const GuestAddr other = game.PoolRecord(2);
        game.LayerOf(1)->RenderTarget = kept;
        game.LayerOf(0)->RenderTarget = other;
        game.Rebuild(c.keepImage);
        auto inUse = game.state[gs::TargetRecordInUse];
        // The target of layer 0 goes back to the pool in all four cases, whatever happens to the
        // kept one.
        EXPECT_EQ(int32_t(inUse[2]), 0);
        // On a takeover the record of tag 1 stays in use as the new image and the countdown
        // restarts at 255. Otherwise tag 1 is released with its layer, and the older image keeps
        // its record and its count of 40.
        if (c.takesOver) {
            EXPECT_EQ(uint32_t(game.state[gs::TransitionImage]), kept);
            EXPECT_EQ(int32_t(game.state[gs::TransitionCountdown]), 255);
            EXPECT_EQ(int32_t(inUse[1]), 1);
            EXPECT_EQ(int32_t(inUse[0]), 0); // the older image went first
        } else {
            EXPECT_EQ(uint32_t(game.state[gs::TransitionImage]), older);
            EXPECT_EQ(int32_t(game.state[gs::TransitionCountdown]), 40);
            EXPECT_EQ(int32_t(inUse[1]), 0);
            EXPECT_EQ(int32_t(inUse[0]), 1);
        }
        game.TearDownSet();
    }
}

// --- Input-tap sources -----------------------------------------------------------

struct SourceCase {
    const char* what;
    int32_t layerSlot = 0;
    int32_t player = 2;
    uint8_t kindA = 0, kindB = 13; // lanes 0 and 1
    int32_t groupKind = 0, targetCount = 1;
    // The low byte of an entry is a code and the high byte a lane, so 40 | (1 << 8) is code 40
    // reading lane 1, the lane whose kind is 13.
    uint16_t entry = 40 | (1 << 8), entry1 = 0; // channel entries 0 and 1 of slot 1
    bool snap = false;
    // A player owns four words. Kind 13 marks word 2 of its player, so player 2 gives 4 * 2 + 2 =
    // 10; kind 20 marks word 1, so player 3 gives 13.
    int32_t word = 4 * 2 + 2; // the PlayerSourceUse word set, -1: none
};

TEST(ScenePlayerSources, BindingsOfTapLanesMarkTheirPlayersGroups)
{
    // A case names only what differs from the defaults, which mark word 10. With group kind 2 a
    // single target reads two entries, so entry 1 counts; with kind 0 the same entry is out of
    // reach.
    const SourceCase cases[] = {
        {"lane 1 of kind 13 read by code 40 lane 1"},
        {.what = "player 0's words are cleared", .player = 0, .word = -1},
        {.what = "player 3, kind 20", .player = 3, .kindB = 20, .word = 4 * 3 + 1},
        {.what = "a tap kind in lane 0 hides lane 1", .kindA = 10, .word = -1},
        {.what = "no player", .player = 4, .word = -1},
        {.what = "a negative player", .player = -3, .word = -1},
        {.what = "layer slot 8 is not scanned", .layerSlot = 8, .word = -1},
        {.what = "input snap clears all", .snap = true, .word = -1},
        {.what = "kind 2 doubles the entries read",
         .groupKind = 2,
         .entry = 0,
         .entry1 = 40 | (1 << 8)},
        {.what = "entry 1 outside a single target",
         .entry = 0,
         .entry1 = 40 | (1 << 8),
         .word = -1},
        {.what = "a lane number past the element's lanes", .entry = 47 | (9 << 8), .word = -1},
        {.what = "target count past the entries", .targetCount = 40},
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.what);
        RebuildFixture game;
        // One 0xFF for each layer before the wanted one, so layerSlot 8 gives eight empty layers
        // and then the bound element.
        std::vector<uint8_t> description(size_t(c.layerSlot), 0xFF);
        // Fills the block's values with an empty description; the real one is copied in afterwards
        // because its length depends on the case.
        game.Scene({}, 0);
        description.insert(description.end(), {kBound, 0xFF, 0xFE});
        std::copy(description.begin(), description.end(), game.Block().description);
        SceneBlock& b = game.Block();
        const uint32_t s = uint32_t(8 * c.layerSlot);
        b.players[c.layerSlot][0] = c.player;
        b.sourceKind[s][0] = c.kindA;
        b.sourceKind[s][1] = c.kindB;
        // Binding record 1 is used because the template gives slot 1 three targets, so the rebuild
        // copies its entries. Slot 0 has no targets and would keep the template's.
        b.bindings[c.layerSlot][0][1].entries[0] = c.entry;
        b.bindings[c.layerSlot][0][1].entries[1] = c.entry1;
        game.Rebuild();
        // The kind and target count are changed on the rebuilt element, after its entries were
        // copied, so they affect the scan and not the rebuild.
        BindingGroup& group = game.ElementOf(c.layerSlot, 0).Slots[1].FirstGroup;
        group.Kind = c.groupKind;
        group.TargetCount = c.targetCount;
        game.state[gs::InputSnap] = c.snap ? 1 : 0;
        auto use = game.state[gs::PlayerSourceUse];
        // Starting from 7 tells a word that the scan cleared to 0 from one it left alone.
        for (uint32_t i = 0; i < 16; ++i)
            use[i] = 7;
        Scene_ScanPlayerSources(game.set);
        // Checks all sixteen words, so a mark in another player's group fails as much as a missing
        // one.
        for (int32_t i = 0; i < 16; ++i)
            EXPECT_EQ(int32_t(use[uint32_t(i)]), i == c.word ? 1 : 0) << i;
        game.TearDownSet();
    }
}

} // namespace
