/*
 * Checks how a pass over a layer set dispatches its elements: which handlers run, in what order,
 * with what arguments, and what the pass leaves in the shared game state. Most tests put recording
 * handlers into the element type table, build a set from a byte string, run it with LayerSet_Run
 * and then read the recorded calls in g_seen beside fields of that state. Handlers are therefore
 * registered before the run, and g_seen is cleared between passes where a test counts calls per
 * pass. Elements and layers are changed by hand after the build to reach cases that the byte
 * string cannot express.
 */
#include <gtest/gtest.h>

#include "game/display/display_globals.h"
#include "game/display/image_layout_display.h"
#include "game/display/input_channels.h"
#include "game/render/texture_record.h"
#include "game/services/game_mem.h"
#include "tests/game/display/display_fixture.h"

namespace display_test {
namespace {

struct LayerDispatchTest : testing::Test, DisplayFixture {
    // googletest constructs the fixture anew for each test, so the engine's own types are
    // registered first and a test's recorders are laid over them.
    LayerDispatchTest() { Display_RegisterElementTypes(); }
};

TEST_F(LayerDispatchTest, EmptySlotsAreSkippedAndDoNotAdvanceTheOrdinal)
{
    RegisterRecorders({element_type::kDrawingMode, element_type::kParticleField});
    ElementType_Register(element_type::kDrawingMode, {});
    // 0xFF closes a slot and 0xFE ends the set, so the three 0x07 ids land in slots 0, 2 and 5,
    // with null slots at 1, 3 and 4.
    Build({0x07, 0xFF, 0xFF, 0x07, 0xFF, 0xFF, 0xFF, 0x07, 0xFF, 0xFE});
    LayerSet_Run(MainSet());
    ASSERT_EQ(g_seen.size(), 3u);
    const GuestAddr layers[3] = {Set().Layers[0], Set().Layers[2], Set().Layers[5]};
    for (int i = 0; i < 3; ++i) {
        // The ordinal counts layers that ran: slots 0, 2 and 5 get 0, 1 and 2.
        EXPECT_EQ(g_seen[size_t(i)].call.ordinal, i);
        EXPECT_EQ(g_seen[size_t(i)].call.layer, layers[i]);
    }
    // The pass does not reset these two fields when it ends, so they still name the last layer
    // that ran and its set.
    EXPECT_EQ(uint32_t(state[gs::CurrentLayer]), layers[2]);
    EXPECT_EQ(uint32_t(state[gs::CurrentLayerSet]), MainSet());
    TearDownSet();
}

TEST_F(LayerDispatchTest, InactiveSetStillRecordsChannelsAndBecomesCurrent)
{
    RegisterRecorders({element_type::kParticleField});
    Build({0x07, 0xFF, 0xFE});
    // Slot 0 still holds a layer; the zero count alone makes the set inactive.
    Set().LayerCount = 0;
    state[gs::FrameCounter] = 10;
    InputChannel_Set(state, 5, 2, 0.75f);
    LayerSet_Run(MainSet());
    EXPECT_TRUE(g_seen.empty());
    EXPECT_EQ(uint32_t(state[gs::CurrentLayerSet]), MainSet());
    // The pass files the live value under frame 10 and zeroes the live cell, index 4 * 5 + 2 = 22,
    // even though no element ran.
    EXPECT_EQ(InputChannel_History(state, 10, 5, 2), 0.75f);
    EXPECT_EQ(float(state[gs::InputChannels][4 * 5 + 2]), 0.0f);
    // The phase machine's run looks at every slot whatever the count says, and
    // leaves CurrentLayerSet alone.
    state[gs::CurrentLayerSet] = 0u;
    LayerSet_RunLayers(MainSet());
    EXPECT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(uint32_t(state[gs::CurrentLayerSet]), 0u);
    TearDownSet();
}

TEST_F(LayerDispatchTest, DisabledElementsAreBoundButNotRun)
{
    RegisterRecorders({element_type::kParticleField, element_type::kQuadFrames});
    Build({0x00, 0x07, 0x08, 0xFF, 0xFE});
    LayerSet_Start(MainSet());
    LayerSet_Run(MainSet()); // the clock's set-up makes its oscillators
    Element& disabled = *ElementOf(0, 1);
    Element& enabled = *ElementOf(0, 2);
    disabled.Enabled = 0;
    disabled.Outputs[1] = 3.0f;
    enabled.Outputs[1] = 3.0f;
    // Float parameter 1 follows source lane 0 in the sample templates.
    disabled.SourceKind[0] = 9; // the identity: the lane gives its phase
    // The source maps into 0 to 1, so -5 can only survive if the binding step never wrote this
    // parameter.
    disabled.FloatValue[1] = -5.0f;
    // The pass made for set-up was recorded too; without this the count below would include its
    // calls.
    g_seen.clear();
    LayerSet_Run(MainSet());
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].type, 8);
    // Outputs are zeroed for the enabled element alone; a disabled one keeps what it held before
    // the pass.
    EXPECT_EQ(float(disabled.Outputs[1]), 3.0f);
    EXPECT_EQ(float(enabled.Outputs[1]), 0.0f);
    EXPECT_NE(float(disabled.FloatValue[1]), -5.0f);
    // The lane runs from -1 to 1 and is mapped to 0 to 1: a lane of 0 gives 0.5, a lane of 1 gives
    // 1.
    EXPECT_EQ(float(disabled.FloatValue[1]),
              0.5f * (float(disabled.SourceOutput[0]) + 1.0f)); // min 0, max 1, c8 0.5
    TearDownSet();
}

int32_t g_worldFlags = -1;
void RecordWorldDraw(int32_t flags)
{
    g_worldFlags = flags;
}

TEST_F(LayerDispatchTest, WorldDrawFlagsComeFromTheLastTypeSevenElementOfThePass)
{
    RegisterRecorders({element_type::kParticleField});
    ElementType_RegisterWorldDraw(RecordWorldDraw);
    Build({0x07, 0x07, 0x05, 0xFF, 0xFE});
    // The flags are read from integer parameter 9 by the dispatcher itself, since the type's
    // handler is only a recorder here.
    ElementOf(0, 0)->IntValue[9] = 3;
    ElementOf(0, 1)->IntValue[9] = 6;
    g_worldFlags = -1;
    LayerSet_Run(MainSet());
    // The later element replaces the earlier value; combining the two would give 3 | 6 = 7.
    EXPECT_EQ(g_worldFlags, 6);
    // A disabled type 7 runs no handler and leaves the flags alone.
    ElementOf(0, 1)->Enabled = 0;
    LayerSet_Run(MainSet());
    EXPECT_EQ(g_worldFlags, 3);
    ElementOf(0, 0)->Enabled = 0;
    LayerSet_Run(MainSet());
    // With no enabled element of the type the callback is still called, with 0, so flags do not
    // carry over from the previous pass.
    EXPECT_EQ(g_worldFlags, 0);
    TearDownSet();
}

TEST_F(LayerDispatchTest, ShapeTypesRunOnlyInPassesThatBeganWithoutAShape)
{
    RegisterRecorders({element_type::kShapeCopies, element_type::kShapeBuilder});
    Build({0x1E, 0x20, 0xFF, 0xFE});
    // Runs one pass and returns how many handler calls it made.
    auto runs = [&] {
        g_seen.clear();
        LayerSet_Run(MainSet());
        return g_seen.size();
    };
    EXPECT_EQ(runs(), 2u);
    // A shape exists: the shape types wait.
    Layer& layer = *LayerOf(0);
    // The recorders build nothing, so the test supplies the shape. The record and its four arrays
    // are separate pool blocks because the pass itself frees them while a hold is active.
    auto makeShape = [&] {
        GuestAddr shape = GameMem_Alloc(24);
        auto* record = memory.as<LayerShape>(shape);
        record->Vertices = GameMem_Alloc(28);
        record->CornerIndices = GameMem_Alloc(16);
        record->FaceKinds = GameMem_Alloc(4);
        record->TexCoords = GameMem_Alloc(32);
        layer.Shape = shape;
    };
    makeShape();
    EXPECT_EQ(runs(), 0u);
    EXPECT_EQ(runs(), 0u);
    // A hold of 3 frees and rebuilds the shape in each of the next three passes.
    layer.ShapeHold = 3;
    ElementOf(0, 0)->SetupState = 0;
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        makeShape();
        // Both types run although a shape was just made, so the hold must free it before the pass
        // decides whether one exists. It stays null afterwards because the recorders make no new
        // one.
        EXPECT_EQ(runs(), 2u);
        EXPECT_EQ(uint32_t(layer.Shape), 0u);
        EXPECT_EQ(int32_t(ElementOf(0, 0)->SetupState), 2);
    }
    // The three passes have used up the hold, so this shape is kept and the shape types wait
    // again.
    makeShape();
    EXPECT_EQ(runs(), 0u);
    EXPECT_EQ(Error(), 0);
    TearDownSet();
}

TEST_F(LayerDispatchTest, HandlersGetTheViewCopyOrItsAddressAndTypeThirtyFourNoElement)
{
    RegisterRecorders({element_type::kParametricSurface, element_type::kPlayfieldSurface,
                       element_type::kSetPiecePass});
    Build({0x03, 0x0A, 0x22, 0x05, 0xFF, 0xFE});
    LayerSet_Run(MainSet());
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[0].call.view, display::kViewCopyAddr);
    EXPECT_EQ(g_seen[1].call.view, display::kLayerViewMatrixAddr);
    EXPECT_EQ(g_seen[2].call.view, display::kViewCopyAddr);
    // 0x22 is type 34: it is called with a null element address, so its handler must not read
    // element parameters.
    EXPECT_EQ(g_seen[2].call.element, 0u);
    // The copy holds the view as it was when the handler was called.
    EXPECT_EQ(g_seen[0].viewM00, g_seen[1].viewM00);
    // Type 5 is published for the drawing modes; the last element's values too.
    EXPECT_EQ(uint32_t(state[gs::DrawingModeElement]), ElementAddr(0, 3));
    EXPECT_EQ(uint32_t(state[gs::LastElementRecord]), ElementAddr(0, 3));
    TearDownSet();
}

TEST_F(LayerDispatchTest, ScanFlagsFollowTheEnabledElementTypes)
{
    struct Case {
        std::vector<uint8_t> ids;
        int disabled; // index of a disabled element, or -1
        uint32_t flags;
    };
    // Bit 1 marks either shape type, 4 marks 0x20, 8 marks 0x1E, and 0x01 brings 2. The fourth
    // case joins them: (1 | 4) | (1 | 8) | 2 = 15. In the fifth the 0x20 is disabled and adds
    // nothing.
    const Case cases[] = {
        {{0x20}, -1, 1u | 4u},         {{0x1E}, -1, 1u | 8u}, {{0x1F, 0x01}, -1, 2u},
        {{0x20, 0x1E, 0x01}, -1, 15u}, {{0x20, 0x07}, 0, 0u}, {{0x05}, -1, 0u},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = c.ids;
        bytes.push_back(0xFF);
        bytes.push_back(0xFE);
        GuestAddr description = memory.heap().alloc(uint32_t(bytes.size()));
        memory.writeBytes(description, bytes);
        LayerSet_Build(description, MainSet());
        if (c.disabled >= 0)
            ElementOf(0, c.disabled)->Enabled = 0;
        Layer_ScanElementTypes(Set().Layers[0]);
        EXPECT_EQ(uint32_t(state[gs::LayerTypeFlags]), c.flags) << int(c.ids[0]);
        TearDownSet();
    }
}

TEST_F(LayerDispatchTest, EveryPassEndsWithTheCameraAndTheResolveIntoTheLayersTexture)
{
    Build({0x0C, 0xFF, 0xFE});
    state[gs::CameraHalfWidth] = 2.0f;
    state[gs::CameraHalfHeight] = 1.0f;
    state[gs::CameraNear] = 1.0f;
    state[gs::CameraFar] = 100.0f;
    state[gs::CameraUp][1] = 1.0f;
    state[gs::CameraTarget][2] = 1.0f;
    backend->ClearRecords();
    LayerSet_Run(MainSet());
    // The screen matrix is the camera's projection: m00 = 2n / (right - left),
    // whatever the camera element set during the pass.
    EXPECT_FLOAT_EQ(float(state[gs::ScreenMatrix][0]), 2.0f * 1.0f / 4.0f);
    EXPECT_EQ(Error(), 0);
    ASSERT_EQ(backend->resolves.size(), 1u);
    const auto* record = memory.as<TextureRecord>(LayerOf(0)->RenderTarget);
    EXPECT_NE(uint32_t(record->texture), 0u);
    TearDownSet();
}

// Unbinds the target in the middle of a pass. A plain function has no access to the fixture, so it
// finds the game state through the global pointer and adds the field's offset.
void DropTarget(const ElementCall&)
{
    vell::Memory().write<uint32_t>(
        vell::Memory().read<uint32_t>(img::g_GameState) + gs::CurrentRenderTarget.offset, 0u);
}

TEST_F(LayerDispatchTest, NoBoundTargetAtTheEndOfAPassRecordsError128)
{
    ElementType_Register(element_type::kQuadFrames, {DropTarget, nullptr});
    Build({0x08, 0xFF, 0xFE});
    backend->ClearRecords();
    LayerSet_Run(MainSet());
    EXPECT_EQ(Error(), 128);
    EXPECT_EQ(memory.readString(state.addressOf(gs::ErrorText)), "No render target bound");
    // The resolve needs a bound target, so it is skipped once the error is recorded.
    EXPECT_TRUE(backend->resolves.empty());
    TearDownSet();
}

TEST_F(LayerDispatchTest, ALayerWithoutASurfaceRecordsError4AndThePassGoesOn)
{
    RegisterRecorders({element_type::kParticleField});
    Build({0x07, 0xFF, 0xFE});
    // A layer of size 0 x 0 matches the pool entry that was never made.
    LayerOf(0)->Width = 0.0f;
    LayerOf(0)->Height = 0.0f;
    LayerSet_Run(MainSet());
    EXPECT_EQ(Error(), 4);
    EXPECT_EQ(memory.readString(state.addressOf(gs::ErrorText)), "No surface");
    // The failed target does not stop dispatch: the element still runs, and the layer is left
    // without a render target.
    EXPECT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(uint32_t(LayerOf(0)->RenderTarget), 0u);
    TearDownSet();
}

TEST_F(LayerDispatchTest, TheDisplayEnginesOwnTypesRunAndFreeThroughTheTable)
{
    for (int32_t code = 0; code < kElementTypeCount; ++code) {
        SCOPED_TRACE(code);
        // Types outside this list must have no run handler, and only types 0 and 4 need a free
        // routine.
        const bool own = code == 0 || code == 4 || code == 6 || code == 7 || code == 8 ||
                         code == 9 || code == 12 || code == 19 || (code >= 30 && code <= 32);
        EXPECT_EQ(ElementType_Handlers(code).run != nullptr, own);
        EXPECT_EQ(ElementType_Handlers(code).destroy != nullptr, code == 0 || code == 4);
    }
    // Every one of them from the sample templates, a few frames long.
    Build({0x00, 0x20, 0x1E, 0x07, 0xFF, 0x04, 0x08, 0x13, 0xFF, 0x06, 0x09, 0x1F, 0xFF, 0x0C, 0x05,
           0xFF, 0xFE});
    LayerSet_Start(MainSet());
    state[gs::InputSnap] = 1;
    FillSineTable();
    backend->ClearRecords();
    for (int frame = 0; frame < 3; ++frame)
        LayerSet_Run(MainSet());
    EXPECT_EQ(Error(), 0);
    EXPECT_FALSE(Draws().empty());
    // The real shape handlers are registered here, so the shape comes from the passes themselves.
    EXPECT_NE(uint32_t(LayerOf(0)->Shape), 0u);
    // The trail's history goes through its free routine.
    const GuestAddr trail = ElementAddr(1, 0);
    ASSERT_NE(uint32_t(Element_At(trail)->Private[0]), 0u);
    Element_Destroy(trail);
    EXPECT_EQ(uint32_t(Element_At(trail)->Private[0]), 0u);
    // The trail was already destroyed by hand, and tearing down the set around it must still
    // record no error.
    TearDownSet();
    EXPECT_EQ(Error(), 0);
}

} // namespace
} // namespace display_test
