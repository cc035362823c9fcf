// Render set-up, states and targets.
#include "game/render/render_state.h"

#include "game/core/error.h"
#include "game/core/front_end_context.h"
#include "game/render/batch.h"
#include "game/render/render_access.h"
#include "platform/gfx/gfx.h"
#include "platform/gfx/gfx_tex.h"
#include "platform/sys/sys_memory.h"

namespace {

using namespace render;

// Render_Clear passes this flag set alone and the depth clear in Render_ApplyStateFlags passes
// kClearDepth alone, so a colour clear leaves depth as it was and the other way round.
constexpr uint32_t kClearColourTargets = 15;
constexpr uint32_t kClearDepth = 16;
// The three areas lie back to back: 0x344 + 24 * 4 = 0x3A4 and 0x3A4 + 24 * 32 = 0x6A4, so
// changing the number of images moves everything behind them.
constexpr uint32_t kFrontEndTextures = 0x344;     // 24 texture words of FrontEndContext
constexpr uint32_t kFrontEndDescriptions = 0x3A4; // 24 level descriptions of 32 bytes
constexpr uint32_t kFrontEndMultisample = 0x6A4;  // multisample type of render targets

// Guest memory holds words in big-endian order, so every access goes through LoadBE or StoreBE
// rather than a host pointer.
uint32_t FrontEndWord(uint32_t offset)
{
    return vell::LoadBE<uint32_t>(vell::Memory().translate(img::FrontEndContextAddr + offset));
}

void SetFrontEndWord(uint32_t offset, uint32_t value)
{
    vell::StoreBE<uint32_t>(vell::Memory().translate(img::FrontEndContextAddr + offset), value);
}

// The multisample type is read from the front-end context at each call, so it must be in place
// before the first target is made.
uint32_t CreateTarget(uint32_t device, int32_t width, int32_t height)
{
    return Gfx_CreateRenderTarget(device, uint32_t(width), uint32_t(height), kFormatArgb,
                                  FrontEndWord(kFrontEndMultisample), 0);
}

void LoadFrontEndImages(uint32_t device)
{
    // All words are zeroed before the first load, so no word shows a stale texture while the
    // images are still being loaded.
    for (uint32_t k = 0; k < img::kFrontEndImageCount; ++k)
        SetFrontEndWord(kFrontEndTextures + 4 * k, 0);
    for (uint32_t k = 0; k < img::kFrontEndImageCount; ++k) {
        // The loader gets the guest address of the word and stores the texture there itself; the
        // code below reads it back from that place.
        vell::GuestAddr word = img::FrontEndContextAddr + kFrontEndTextures + 4 * k;
        int32_t result = GfxTex_LoadTextureFromFile(device, img::FrontEndImageNames[k],
                                                    uint32_t(-2), uint32_t(-2), 1, 0, kFormatArgb,
                                                    0, uint32_t(-1), uint32_t(-1), 0, 0, 0, word);
        // Image k has its description at 0x3A4 + 32 * k, so image 3 uses 0x404. A failed image
        // gets no description and its word is set back to 0, whatever the load left there; the
        // remaining images are still tried.
        if (result >= 0)
            Gfx_GetTextureLevelDesc(FrontEndWord(kFrontEndTextures + 4 * k), 0,
                                    img::FrontEndContextAddr + kFrontEndDescriptions + 32 * k);
        else
            SetFrontEndWord(kFrontEndTextures + 4 * k, 0);
    }
}

} // namespace

int32_t render::StateFlagsRegisterCount(uint32_t flags)
{
    // Flags 0x1B give 4 + 4 (bit 0x10) + 3 (bits 0x8, 0x2 and 0x1) = 11. The depth and blend bits
    // add nothing.
    int32_t count = 4;
    if (flags & kStateFourRegisters)
        count += 4;
    for (uint32_t bit = 0x8; bit != 0; bit >>= 1)
        if (flags & bit)
            ++count;
    return count;
}

namespace {
RenderTextLoads g_textLoads;
} // namespace

// Both pointers are replaced together, so a second call that fills in only one of them drops the
// other load.
void Render_SetTextLoads(RenderTextLoads loads)
{
    g_textLoads = loads;
}

// The device must already be in the render state, and with direct set its surface too. A failure
// is reported through Game_SetError and ends the set-up at once, so the steps behind it, such as
// binding the target and loading fonts and images, do not run.
void Render_Initialize(int32_t width, int32_t height, float aspect, int32_t direct)
{
    vell::GuestBlock state = State();
    uint32_t device = Device(state);
    TextStateBatch& text = TextBatch();
    state[gs::TextState] = img::render_layout::kTextState;
    text.extraCount = 0;
    text.extraFirstRegister = 0;

    state[gs::BeginCount] = 0;
    state[gs::PositionCount] = 0;
    state[gs::ColourCount] = 0;
    state[gs::BatchOpen] = 0;
    state[gs::TexCoordSet] = 0;
    state[gs::RenderSetupWord] = 0;
    state[gs::PerFrameWord] = 0;
    state[gs::Aspect] = aspect;
    // Only the low byte of direct counts, here and in the test below: 256 is the same as 0.
    state[gs::DirectToBackBuffer] = uint8_t(direct);
    state[gs::SpriteHalfSize] = img::EdgeHigh();

    uint32_t heap = Sys_GetProcessHeap();
    // The second buffer is requested only when the first succeeded. The test below checks them in
    // the same order, so PointStaging is not consulted after a failed first allocation.
    state[gs::BatchStaging] = Sys_HeapAlloc(heap, 0, kBatchBufferBytes);
    if (state[gs::BatchStaging] != 0u)
        state[gs::PointStaging] = Sys_HeapAlloc(heap, 0, kPointBufferBytes);
    if (state[gs::BatchStaging] == 0u || state[gs::PointStaging] == 0u) {
        Game_SetError(kErrorOutOfMemory, img::StagingFailedText.addr, 0x8000);
        return;
    }

    float one = img::EdgeHigh();
    // These are the two registers of parameter group 0, laid out as Render_LoadShaderMatrix writes
    // them: (one, 0, 0, 0) and (0, one, 0, 0). Group 1 is not set here.
    const float groups[8] = {one, 0, 0, 0, 0, one, 0, 0};
    for (uint32_t i = 0; i < 8; ++i)
        state[gs::ShaderParamGroups][i] = groups[i];
    state[gs::SegmentWidth] = one;
    state[gs::SlotRecords][0] = 0;
    state[gs::SlotRecords][1] = 0;
    // Zeroed before the choice below, so that in the direct case, or when creating the target
    // fails, no own target is on record.
    state[gs::OwnTargetWidth] = 0;
    state[gs::OwnTargetHeight] = 0;
    state[gs::OwnTarget] = 0;

    if (uint8_t(direct) != 0) {
        state[gs::BackBufferSurface] = uint32_t(state[gs::DeviceSurface]);
    } else {
        uint32_t target = CreateTarget(device, width, height);
        if (target == 0) {
            Game_SetError(kErrorRenderTarget, img::BackBufferFailedText.addr, 0);
            return;
        }
        state[gs::BackBufferSurface] = target;
        state[gs::OwnTarget] = target;
        state[gs::OwnTargetWidth] = width;
        state[gs::OwnTargetHeight] = height;
    }
    Gfx_SetRenderTarget(device, 0, state[gs::BackBufferSurface]);

    for (uint32_t s = 0; s < uint32_t(kRetainedSlots); ++s) {
        state[gs::RetainedBuffers][s] = 0;
        state[gs::RetainedCounts][s] = 0;
    }
    state[gs::RecordSlot] = 0;

    if (g_textLoads.fonts != nullptr)
        g_textLoads.fonts();
    LoadFrontEndImages(device);
    if (g_textLoads.sections != nullptr)
        g_textLoads.sections();

    // These arrays are cleared after the font and section loads, so nothing the loads leave in
    // them outlasts this call.
    for (auto& word : text.heapBuffers)
        word = 0;
    for (auto& word : text.words)
        word = 0;
}

// The cache stands for what the device was last told. Render_SetBlend does not touch it, so a
// blend switch made there lasts until the flags word next changes.
int32_t Render_ApplyStateFlags(vell::be<uint32_t>& cache, vell::be<int32_t>& depthCleared)
{
    vell::GuestBlock state = State();
    uint32_t device = Device(state);
    uint32_t flags = state[gs::RenderStateFlags];
    if (flags != uint32_t(cache)) {
        if (flags & kStateDepthLessEqual) {
            Gfx_SetDepthFunc(device, kDepthLessEqual);
        } else {
            Gfx_SetDepthFunc(device, kDepthAlways);
            // Dropping the less-equal test also forgets the earlier clear. Flags 0x300 clear depth
            // once, a change to 0x380 does not clear again, but going through 0 and back to 0x300
            // does.
            depthCleared = 0;
        }
        if (flags & kStateDepthClear) {
            if (depthCleared == 0)
                Gfx_Clear(device, 0, 0, kClearDepth, 0xFF000000u, img::EdgeHigh(), 0);
            depthCleared = 1;
        }
        Gfx_SetAlphaBlendEnable(device, (flags & kStateAlphaBlend) ? 1 : 0);
        cache = flags;
    }
    // Vertex shader 0 and point batches get the smallest count whatever the flags say. The count
    // is worked out on every call, even when the flags matched the cache.
    if (state[gs::CurrentVertexShader] == 0 || state[gs::BatchKindWord] == kPoints)
        return 4;
    return StateFlagsRegisterCount(flags);
}

int32_t Render_MapBlendFactor(int32_t code)
{
    // Indexed by blend::Code: kSourceColour (2) becomes 4 and kDestAlpha (8) becomes 10. Codes
    // outside 0..9 give 0, the same as kZero.
    static constexpr int32_t kFactors[10] = {0, 1, 4, 5, 8, 9, 6, 7, 10, 11};
    if (code < 0 || code > 9)
        return 0;
    return kFactors[code];
}

// Switching off leaves the device's blend factors as they were. An enable value other than 0 or 1
// changes nothing.
void Render_SetBlend(int32_t enable, int32_t source, int32_t destination)
{
    uint32_t device = Device(State());
    if (enable == 0) {
        Gfx_SetAlphaBlendEnable(device, 0);
    } else if (enable == 1) {
        Gfx_SetAlphaBlendEnable(device, 1);
        Gfx_SetSrcBlend(device, Render_MapBlendFactor(source));
        Gfx_SetDestBlend(device, Render_MapBlendFactor(destination));
    }
}

void Render_SetCullMode(int32_t mode)
{
    int32_t value = mode == 1 ? 2 : mode == 2 ? 6 : 0;
    Gfx_SetCullMode(Device(State()), value);
}

void Render_Clear(int32_t red, int32_t green, int32_t blue, int32_t alpha)
{
    // Each channel is cut to its low byte, not clamped: 256 becomes 0 and -1 becomes 255. Red 255,
    // green 128, blue 0 and alpha 255 pack to 0xFFFF8000.
    uint32_t colour = (uint32_t(alpha) & 0xFF) << 24 | (uint32_t(red) & 0xFF) << 16 |
                      (uint32_t(green) & 0xFF) << 8 | (uint32_t(blue) & 0xFF);
    Gfx_Clear(Device(State()), 0, 0, kClearColourTargets, colour, img::EdgeHigh(), 0);
}

void Render_SetRenderTarget(uint32_t surface)
{
    vell::GuestBlock state = State();
    Gfx_SetRenderTarget(Device(state), 0, surface);
    state[gs::CurrentRenderTarget] = surface;
}

// BackBufferSurface is whichever surface Render_Initialize chose, the device's own or the separate
// target, so callers need not know which is in use.
void Render_RestoreBackBuffer()
{
    vell::GuestBlock state = State();
    Gfx_SetRenderTarget(Device(state), 0, state[gs::BackBufferSurface]);
}

void Render_CreateTargetSurface(int32_t width, int32_t height, vell::GuestAddr out)
{
    uint32_t surface = CreateTarget(Device(State()), width, height);
    vell::Memory().write<uint32_t>(out, surface);
}

void Render_ResolveToTexture(vell::GuestAddr record)
{
    // The first word of the record is its texture handle.
    uint32_t texture = vell::Memory().read<uint32_t>(record);
    Gfx_ResolveRenderTarget(Device(State()), 0, 0, texture, 0, 0, 0, 0, img::EdgeLow(), 0, 0);
}

void Render_ResetFrameCounter()
{
    State()[gs::PerFrameWord] = 0;
}

void Render_DrawQuad(float width, float height, uint32_t colour, float x, float y, float z,
                     int32_t u, int32_t v)
{
    // a and b are the distances from the centre to the edges. The corners run round the quad from
    // (x - a, y - b), and the texels step in the same order, so the two must be changed together.
    // Batch_Begin announces four vertices, and exactly four follow.
    float a = width * img::HalfScale();
    float b = height * img::HalfScale();
    Batch_Begin(kQuads, 1, 4);
    Batch_VertexColourTexel(colour, u, v, u, v, x - a, y - b, z);
    Batch_VertexColourTexel(colour, u + 256, v, u + 256, v, x + a, y - b, z);
    Batch_VertexColourTexel(colour, u + 256, v + 256, u + 256, v + 256, x + a, y + b, z);
    Batch_VertexColourTexel(colour, u, v + 256, u, v + 256, x - a, y + b, z);
    Batch_End();
}
