// Device creation and release, presenting, render targets, clears, resolves and
// reference counting.
#include <gtest/gtest.h>

#include "platform/gfx/gfx.h"
#include "platform/sys/sys_input.h"
#include "runtime/input/input_system.h"
#include "runtime/input/keyboard_pad.h"
#include "tests/platform/gfx/gfx_fixture.h"

using namespace vell;
using namespace vell::gfx;
using vell::test::GfxFixture;

namespace {

// Builds the parameter record in guest memory, because Gfx_CreateDevice takes it by guest address.
// Only the five fields written here are chosen by the tests; the others stay as the allocation
// left them.
GuestAddr Params(GfxFixture& fx, uint32_t width, uint32_t height, uint32_t format,
                 uint32_t autoDepth, uint32_t depthFormat)
{
    GuestAddr params = fx.Alloc(sizeof(GfxPresentParams));
    auto* pp = fx.memory.as<GfxPresentParams>(params);
    pp->backBufferWidth = width;
    pp->backBufferHeight = height;
    pp->backBufferFormat = format;
    pp->enableAutoDepthStencil = autoDepth;
    pp->autoDepthStencilFormat = depthFormat;
    return params;
}

} // namespace

TEST(Device, CreationChecksThePresentationParameters)
{
    struct Case {
        const char* name;
        uint32_t width, height, format, autoDepth, depthFormat;
        int32_t result;
    };
    // Each failing row departs from a good record in one respect, so the refusal can be put down
    // to that value. A depth format of 0 is accepted when no automatic depth buffer is asked for,
    // while with one an unknown format fails the creation.
    const Case cases[] = {
        {"the game's record", 1280, 720, kFormatArgb8, 1, kFormatDepth24Stencil8, kOk},
        {"a low-resolution display", 640, 480, kFormatArgb8, 1, kFormatDepth24Stencil8, kOk},
        {"no depth buffer", 64, 64, kFormatArgb8, 0, 0, kOk},
        {"zero width", 0, 720, kFormatArgb8, 1, kFormatDepth24Stencil8, kInvalidArg},
        {"too tall", 64, 9000, kFormatArgb8, 1, kFormatDepth24Stencil8, kInvalidArg},
        {"unknown format", 64, 64, 0x12345678, 1, kFormatDepth24Stencil8, kInvalidArg},
        {"unknown depth format", 64, 64, kFormatArgb8, 1, 0x2D200000, kInvalidArg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GfxFixture fx;
        // The marker tells an untouched word from a written one: a failed creation must leave it
        // as it was, and a successful one replaces it with a handle.
        GuestAddr out = fx.Words({0xDEADBEEF});
        GuestAddr params = Params(fx, c.width, c.height, c.format, c.autoDepth, c.depthFormat);
        EXPECT_EQ(Gfx_CreateDevice(0, 1, 0, 1, params, out), c.result);
        if (c.result == kOk) {
            EXPECT_NE(fx.Word(out), 0u);
            EXPECT_EQ(Gfx_ReleaseDevice(fx.Word(out)), 0u);
        } else {
            EXPECT_EQ(fx.Word(out), 0xDEADBEEFu);
        }
    }
}

TEST(Device, TheDeviceRecordLivesInGuestMemory)
{
    GfxFixture fx;
    auto* record = fx.memory.as<GfxDeviceRecord>(fx.device);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->magic, kGfxDeviceMagic);
    // The handle is itself a guest address, from 0x30000000 up to but not including 0x40000000,
    // and the record with its magic word can be read there.
    EXPECT_GE(fx.device, 0x30000000u);
    EXPECT_LT(fx.device, 0x40000000u);
}

TEST(Device, CallsOnNoDeviceFailCleanly)
{
    GfxFixture fx;
    // Readable memory that holds no device: its words are zero, so there is no magic word to find.
    // With it the loop covers a null handle, a wrong record and an address below the range devices
    // lie in.
    GuestAddr notADevice = fx.Words({0, 0, 0, 0});
    for (GuestAddr device : {GuestAddr(0), notADevice, GuestAddr(0x2FFFFFF0)}) {
        EXPECT_LT(Gfx_SetVertexShader(device, 0), 0);
        EXPECT_LT(Gfx_SetDepthFunc(device, kCmpAlways), 0);
        EXPECT_LT(Gfx_DrawVertices(device, kPrimTriangleList, 0, 3), 0);
        EXPECT_LT(Gfx_PresentFrame(device), 0);
        // Release returns the references left and not a status, so a handle that names no device
        // gives 0 where the other calls give a negative result.
        EXPECT_EQ(Gfx_ReleaseDevice(device), 0u);
    }
    // A released device is gone.
    GuestAddr device = fx.device;
    Gfx_ReleaseDevice(device);
    // The fixture must not go on holding the handle released by hand on the line before.
    fx.device = 0;
    EXPECT_LT(Gfx_SetPixelShader(device, 0), 0);
}

// The present ends the game's frame even when it names no device: a key
// tapped before it reads as pressed in that frame's reads and as let go after.
TEST(Device, APresentOnNoDeviceStillEndsTheInputFrame)
{
    GfxFixture fx;
    input::InputSystem system;
    // The system takes over the driver, and the cast gives back its real type for KeyDown and
    // KeyUp. The pointer is good as long as the system lives.
    auto* keyboard =
        static_cast<input::KeyboardPad*>(system.AddDriver(std::make_unique<input::KeyboardPad>()));
    input::SetCurrentInputSystem(&system);
    const GuestAddr state = fx.Alloc(sizeof(sys::GuestInputState));
    // Reads the pad as the game does, through a state record in guest memory, so the whole path
    // from key to guest record is covered.
    auto buttons = [&] {
        EXPECT_EQ(Sys_InputGetState(0, state), 0u);
        return uint32_t(fx.memory.as<sys::GuestInputState>(state)->gamepad.buttons);
    };
    const GuestAddr notADevice = fx.Words({0, 0, 0, 0});
    for (GuestAddr device : {GuestAddr(0), notADevice}) {
        SCOPED_TRACE(device);
        // The key is down and up again before anything reads it. Reading just the present key
        // state would miss the tap, so the press has to be held until the frame ends.
        keyboard->KeyDown(input::Key::Enter);
        keyboard->KeyUp(input::Key::Enter);
        EXPECT_EQ(buttons(), input::kButtonA) << "the tap, in the frame's first read";
        EXPECT_EQ(buttons(), input::kButtonA) << "and in its second";
        EXPECT_LT(Gfx_PresentFrame(device), 0);
        EXPECT_EQ(buttons(), 0u) << "the next frame: the key was let go";
        EXPECT_LT(Gfx_PresentFrame(device), 0);
        EXPECT_EQ(buttons(), 0u) << "and the one after";
        // Ends the frame of the last read, so the next handle in the loop starts in a frame of its
        // own.
        EXPECT_LT(Gfx_PresentFrame(device), 0);
    }
    // The system is a local variable, so the global pointer to it must be cleared before the test
    // returns.
    input::SetCurrentInputSystem(nullptr);
}

// Every call names the same device, which is remembered between calls: a
// released device must still be refused, and one made after it (perhaps on
// the same record) found.
TEST(Device, AfterAReleaseOnlyTheDeviceMadeNextIsFound)
{
    GfxFixture fx;
    const GuestAddr first = fx.device;
    // This successful call gives the lookup something to remember. Without it the refusal after
    // the release would not show that the memory was dropped.
    EXPECT_EQ(Gfx_SetDepthFunc(first, kCmpAlways), kOk);
    Gfx_ReleaseDevice(first);
    fx.device = 0;
    EXPECT_LT(Gfx_SetDepthFunc(first, kCmpAlways), 0);
    GuestAddr out = fx.Words({0});
    ASSERT_EQ(Gfx_CreateDevice(0, 1, 0, 1, Params(fx, 64, 64, kFormatArgb8, 0, 0), out), kOk);
    fx.device = fx.Word(out);
    EXPECT_EQ(Gfx_SetDepthFunc(fx.device, kCmpAlways), kOk);
    // The new device may get the address of the old one. The old handle then names a live device,
    // and there is no refusal to test.
    if (fx.device != first) {
        EXPECT_LT(Gfx_SetDepthFunc(first, kCmpAlways), 0);
    }
}

TEST(Device, PresentingShowsTheDevicesOwnSurface)
{
    GfxFixture fx;
    uint32_t own = Gfx_GetRenderTarget(fx.device, 0);
    // A target of another size is bound before the present, so the size of the surface shown tells
    // whether the back buffer or the bound target was presented.
    uint32_t other = Gfx_CreateRenderTarget(fx.device, 32, 32, kFormatArgb8, 0, 0);
    Gfx_SetRenderTarget(fx.device, 0, other);
    EXPECT_EQ(Gfx_PresentFrame(fx.device), kOk);
    EXPECT_EQ(Gfx_PresentFrame(fx.device), kOk);
    ASSERT_EQ(fx.rec->presents.size(), 2u);
    ASSERT_EQ(fx.rec->surfaces.size(), 2u);
    // The first surface the back end made is the back buffer: 64 x 64.
    uint32_t shown = fx.rec->presents[0];
    EXPECT_EQ(fx.rec->surfaces[shown].width, 64u);
    EXPECT_NE(own, other);
    // Both handles carry a reference of the caller's: one from asking for the target, one from
    // creating it. Each has to be given back.
    Gfx_ReleaseResource(own);
    Gfx_ReleaseResource(other);
}

TEST(Device, TheOwnSurfaceIsReferenceCounted)
{
    GfxFixture fx;
    uint32_t own = Gfx_GetRenderTarget(fx.device, 0);
    ASSERT_NE(own, 0u);
    EXPECT_EQ(Gfx_GetRenderTarget(fx.device, 1), 0u);
    // The caller's reference goes; the device's stays.
    EXPECT_EQ(Gfx_ReleaseResource(own), 1u);
    EXPECT_EQ(Gfx_Clear(fx.device, 0, 0, kClearTargets, 0, 1.0f, 0), kOk);
    // Released after the device, the surface is destroyed with the last reference.
    own = Gfx_GetRenderTarget(fx.device, 0);
    Gfx_ReleaseDevice(fx.device);
    fx.device = 0;
    EXPECT_EQ(Gfx_ReleaseResource(own), 0u);
    // The back buffer is the one surface made in this test, so the first entry is the right one.
    EXPECT_TRUE(fx.rec->surfaces.begin()->second.destroyed);
    EXPECT_EQ(Gfx_ReleaseResource(own), 0u); // a second release finds nothing
}

TEST(Device, RenderTargetsAreChecked)
{
    GfxFixture fx;
    EXPECT_EQ(Gfx_CreateRenderTarget(fx.device, 0, 16, kFormatArgb8, 0, 0), 0u);
    // A depth format cannot serve as a colour target, although the same constant is valid as a
    // device's depth format.
    EXPECT_EQ(Gfx_CreateRenderTarget(fx.device, 16, 16, kFormatDepth24Stencil8, 0, 0), 0u);
    uint32_t target = Gfx_CreateRenderTarget(fx.device, 16, 8, kFormatArgb8, 1, 0);
    ASSERT_NE(target, 0u);
    EXPECT_LT(Gfx_SetRenderTarget(fx.device, 1, target), 0);
    EXPECT_LT(Gfx_SetRenderTarget(fx.device, 0, 0x1234), 0);
    EXPECT_EQ(Gfx_SetRenderTarget(fx.device, 0, target), kOk);
    // A clear reveals which target is bound: the recorded surface is 16 wide, where the back
    // buffer would be 64. It also shows that the two refused bindings before it did no lasting
    // harm.
    EXPECT_EQ(Gfx_Clear(fx.device, 0, 0, kClearTargets, 0xFF102030, 1.0f, 0), kOk);
    ASSERT_EQ(fx.rec->clears.size(), 1u);
    EXPECT_EQ(fx.rec->surfaces[fx.rec->clears[0].target].width, 16u);
}

TEST(Device, ClearsTakeTheirFlagsApart)
{
    struct Case {
        uint32_t flags;
        bool colour, depth, stencil;
    };
    // One of the low four bits is enough for colour, as the row with flag 1 shows; 16 selects
    // depth and 32 stencil. So 0x30 is depth with stencil, and 31 is colour with depth.
    const Case cases[] = {
        {15, true, false, false},  {16, false, true, false}, {1, true, false, false},
        {0x30, false, true, true}, {31, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        GfxFixture fx;
        ASSERT_EQ(Gfx_Clear(fx.device, 0, 0, c.flags, 0xFF000000u, 0.5f, 7), kOk);
        ASSERT_EQ(fx.rec->clears.size(), 1u);
        const gpu::ClearRequest& r = fx.rec->clears[0].request;
        EXPECT_EQ(r.colour, c.colour);
        EXPECT_EQ(r.depth, c.depth);
        EXPECT_EQ(r.stencil, c.stencil);
        // The three values are handed on whatever the flags select, so they are compared in each
        // row, also for parts that are not cleared.
        EXPECT_EQ(r.argb, 0xFF000000u);
        EXPECT_EQ(r.depthValue, 0.5f);
        EXPECT_EQ(r.stencilValue, 7u);
    }
    GfxFixture fx;
    // Flags of 0 ask for nothing: the call succeeds, yet no clear reaches the back end. A clear
    // limited to a rectangle is refused, as is one with no target bound.
    EXPECT_EQ(Gfx_Clear(fx.device, 0, 0, 0, 0, 1.0f, 0), kOk);
    EXPECT_LT(Gfx_Clear(fx.device, 1, fx.Words({0, 0, 4, 4}), 15, 0, 1.0f, 0), 0);
    EXPECT_TRUE(fx.rec->clears.empty());
    Gfx_SetRenderTarget(fx.device, 0, 0);
    EXPECT_LT(Gfx_Clear(fx.device, 0, 0, 15, 0, 1.0f, 0), 0);
}

TEST(Device, ResolvesCopyTheBoundTargetClippedToTheTexture)
{
    struct Case {
        const char* name;
        std::vector<int32_t> rect; // empty: the whole target
        std::vector<int32_t> point;
        uint32_t textureSize;
        int32_t result;
        gpu::Rect area;
        int32_t x, y;
    };
    // Rectangles are left, top, right, bottom, with the last two exclusive. Too small a texture
    // clips the copy: from point (30, 31) a 32 x 32 texture has room for 2 x 1 pixels. A rectangle
    // that leaves the 64 x 64 target is refused instead of clipped, even by one column.
    const Case cases[] = {
        {"whole into a larger texture", {}, {}, 128, kOk, {0, 0, 64, 64}, 0, 0},
        {"whole into a smaller texture", {}, {}, 32, kOk, {0, 0, 32, 32}, 0, 0},
        {"a rectangle to a point", {8, 4, 24, 20}, {10, 12}, 32, kOk, {8, 4, 24, 20}, 10, 12},
        {"clipped at the point", {0, 0, 64, 64}, {30, 31}, 32, kOk, {0, 0, 2, 1}, 30, 31},
        {"rectangle outside the target", {0, 0, 65, 64}, {}, 64, kInvalidArg, {}, 0, 0},
        {"empty rectangle", {5, 5, 5, 9}, {}, 64, kInvalidArg, {}, 0, 0},
        {"point outside the texture", {}, {32, 0}, 32, kInvalidArg, {}, 0, 0},
        {"negative point", {}, {-1, 0}, 32, kInvalidArg, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GfxFixture fx;
        uint32_t texture =
            Gfx_CreateTexture(fx.device, c.textureSize, c.textureSize, 1, 0, kFormatArgb8, 0);
        // Address 0 leaves the argument out, which means the whole target for the rectangle and
        // the origin for the point. Signed values are stored as plain words, so -1 goes in as
        // 0xFFFFFFFF and must be read back as signed.
        GuestAddr rect = c.rect.empty() ? 0
                                        : fx.Words({uint32_t(c.rect[0]), uint32_t(c.rect[1]),
                                                    uint32_t(c.rect[2]), uint32_t(c.rect[3])});
        GuestAddr point =
            c.point.empty() ? 0 : fx.Words({uint32_t(c.point[0]), uint32_t(c.point[1])});
        EXPECT_EQ(Gfx_ResolveRenderTarget(fx.device, 0, rect, texture, point, 0, 0, 0, 0.0f, 0, 0),
                  c.result);
        // A refused resolve must not get as far as the back end, and without a record there is
        // nothing further to compare.
        if (c.result != kOk) {
            EXPECT_TRUE(fx.rec->resolves.empty());
            continue;
        }
        ASSERT_EQ(fx.rec->resolves.size(), 1u);
        const gpu::RecordedResolve& r = fx.rec->resolves[0];
        EXPECT_EQ(r.area, c.area);
        EXPECT_EQ(r.x, c.x);
        EXPECT_EQ(r.y, c.y);
        EXPECT_EQ(r.level, 0u);
    }
}

TEST(Device, ResolvesNeedATextureLevelAndATarget)
{
    GfxFixture fx;
    uint32_t texture = Gfx_CreateTexture(fx.device, 64, 64, 1, 0, kFormatArgb8, 0);
    // The texture has one level, level 0, so asking for level 1 fails.
    EXPECT_LT(Gfx_ResolveRenderTarget(fx.device, 0, 0, texture, 0, 1, 0, 0, 0.0f, 0, 0), 0);
    EXPECT_LT(Gfx_ResolveRenderTarget(fx.device, 0, 0, 0, 0, 0, 0, 0, 0.0f, 0, 0), 0);
    // Unbinding comes last, because the two calls before must fail for their own reason while a
    // target is still bound.
    Gfx_SetRenderTarget(fx.device, 0, 0);
    EXPECT_LT(Gfx_ResolveRenderTarget(fx.device, 0, 0, texture, 0, 0, 0, 0, 0.0f, 0, 0), 0);
    EXPECT_TRUE(fx.rec->resolves.empty());
}

TEST(Device, ReleasingKeepsCountAndRefusesOtherHandles)
{
    GfxFixture fx;
    uint32_t texture = Gfx_CreateTexture(fx.device, 8, 8, 1, 0, kFormatArgb8, 0);
    // The back end's own id is needed to look at the texture after its handle is gone. It is the
    // highest key in an ordered map.
    uint32_t backendId = fx.rec->textures.rbegin()->first;
    EXPECT_EQ(Gfx_ReleaseResource(texture), 0u);
    EXPECT_TRUE(fx.rec->textures[backendId].destroyed);
    // The return value alone cannot tell a last release from a refused handle, since both give 0.
    // That is why the destroyed flag is checked above.
    EXPECT_EQ(Gfx_ReleaseResource(texture), 0u);
    EXPECT_EQ(Gfx_ReleaseResource(0), 0u);
    EXPECT_EQ(Gfx_ReleaseResource(0xFFFFFFFF), 0u);
}

TEST(Device, EveryCallIsTraced)
{
    GfxFixture fx;
    Gfx_SetDepthFunc(fx.device, kCmpLessEqual);
    // 99 is no comparison function. A refused call has to be traced as well, with its error as the
    // result.
    Gfx_SetDepthFunc(fx.device, 99);
    auto calls = fx.rec->CallsNamed("Gfx_SetDepthFunc");
    ASSERT_EQ(calls.size(), 2u);
    // The trace keeps arguments and results as doubles, so addresses and enum values are compared
    // as numbers; kCmpLessEqual appears as 3.
    EXPECT_EQ(calls[0]->args, (std::vector<double>{double(fx.device), 3}));
    EXPECT_EQ(calls[0]->result, 0);
    EXPECT_EQ(calls[1]->result, double(kInvalidArg));
}

TEST(Device, ABackBufferReleasedTooOftenIsNotHandedOutAgain)
{
    GfxFixture fx;
    uint32_t own = Gfx_GetRenderTarget(fx.device, 0);
    // The count was 2 after the target was asked for. This call gives back the caller's reference,
    // and the next one takes away the one the device relies on.
    EXPECT_EQ(Gfx_ReleaseResource(own), 1u);
    EXPECT_EQ(Gfx_ReleaseResource(own), 0u); // the device's own reference
    EXPECT_EQ(Gfx_GetRenderTarget(fx.device, 0), 0u);
    EXPECT_LT(Gfx_Clear(fx.device, 0, 0, kClearTargets, 0, 1.0f, 0), 0);
    // Unlike the clear, a present without a back buffer succeeds and passes surface 0 to the back
    // end.
    EXPECT_EQ(Gfx_PresentFrame(fx.device), kOk);
    ASSERT_EQ(fx.rec->presents.size(), 1u);
    EXPECT_EQ(fx.rec->presents[0], 0u);
}
