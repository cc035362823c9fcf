// Shader constants: the vertex-constant block of each flush and the
// shader-matrix slots.
#include "game/render/shader_constants.h"

#include <cstring>

#include "game/core/game_state_fields.h"
#include "game/render/matrix.h"
#include "game/render/render_access.h"
#include "platform/gfx/gfx.h"
#include "platform/gfx/gfx_tex.h"

using namespace render;

namespace {
// The group mask is derived from the same range as the upload, so the two cannot disagree.
void UploadVertexConstants(uint32_t device, uint32_t first, vell::GuestAddr data, uint32_t count)
{
    Gfx_SetVertexShaderConstants(device, first, data, count, ConstantGroupMask(first, count));
}
} // namespace

// The product is formed in the shared globals on every call, whatever out is; the copy is skipped
// when out is that same place.
void render::ProjectionProduct(vell::be<float>* out)
{
    vell::GuestBlock state = State();
    int32_t slot = state[gs::CurrentMatrixSlot];
    vell::GuestAddr slotMatrix = state.addressOf(gs::SlotMatrices) + uint32_t(slot) * 64;
    Mat_Multiply(slotMatrix, state.addressOf(gs::ScreenMatrix), kProductAddr);
    if (out != Globals().product)
        std::memcpy(out, Globals().product, 64);
}

void Render_UploadVertexConstants(int32_t /*reserved*/, int32_t count)
{
    // The block holds 16 registers: counts come from the state flags (4..12).
    if (count < 4)
        count = 4;
    if (count > 12)
        count = 12;
    vell::GuestBlock state = State();
    RenderGlobals& globals = Globals();
    uint32_t device = Device(state);
    ProjectionProduct(globals.product);
    Float4* c = globals.vertexConstants;
    // Transposes the row-major product: register k gathers elements k, 4 + k, 8 + k and 12 + k.
    for (int k = 0; k < 4; ++k) {
        c[k].x = float(globals.product[0 + k]);
        c[k].y = float(globals.product[4 + k]);
        c[k].z = float(globals.product[8 + k]);
        c[k].w = float(globals.product[12 + k]);
    }
    // 64 bytes are four registers: group 0 goes to c4 and c5, group 1 to c6 and c7.
    std::memcpy(&c[4], state[gs::ShaderParamGroups].data(), 64);

    // Vertex shaders above 2 ignore count: they get c0..c7 and then the text state's extra
    // registers, if it has any, at the position it names.
    if (int32_t(state[gs::CurrentVertexShader]) > 2) {
        UploadVertexConstants(device, 0, kVertexConstantsAddr, 8);
        TextStateBatch& text = TextBatch();
        if (text.extraCount != 0)
            UploadVertexConstants(device, uint32_t(int32_t(text.extraFirstRegister)),
                                  img::render_layout::kTextState +
                                      uint32_t(offsetof(TextStateBatch, extraConstants)),
                                  uint32_t(int32_t(text.extraCount)));
        return;
    }
    // Registers from c8 on that this count does not fill are sent as zeros.
    std::memset(&c[8], 0, 8 * sizeof(Float4));
    if (count >= 8) {
        // Reads the product that ProjectionProduct left at kProductAddr, so it must come after
        // that call. It fills c8..c11.
        GfxTex_MatrixInverse(kInverseAddr, kDeterminantAddr, kProductAddr);
        std::memcpy(&c[8], globals.inverse, 64);
    }
    auto block = state[gs::StateConstantBlock];
    // Counts 9..12 add one state register each from c12 on. Count 11 copies c12..c14, and the
    // upload below sends 11 + 4 = 15 registers, c0..c14; count 4 sends c0..c7.
    for (int32_t r = 0; r + 9 <= count; ++r)
        std::memcpy(&c[12 + r], block.data() + 4 * r, sizeof(Float4));
    UploadVertexConstants(device, 0, kVertexConstantsAddr, uint32_t(count + 4));
}

void Render_SetShaderMatrix(vell::GuestAddr matrix, int32_t slot, int32_t skip)
{
    if (skip != 0 || slot < 0 || slot >= kShaderMatrixSlots)
        return;
    vell::GuestBlock state = State();
    auto source = vell::Memory().span(matrix, 64);
    // An unreadable matrix leaves the slot as it was.
    if (!source.data())
        return;
    std::memcpy(state[gs::ShaderMatrixSlots].data() + 16 * slot, source.data(), 64);
}

void Render_LoadShaderMatrix(int32_t group, int32_t enable, int32_t /*unused*/, int32_t slot)
{
    if (enable != 1 || (group != 0 && group != 1) || slot < 0 || slot >= kShaderMatrixSlots)
        return;
    vell::GuestBlock state = State();
    auto m = state[gs::ShaderMatrixSlots];
    auto groups = state[gs::ShaderParamGroups];
    uint32_t base = uint32_t(slot) * 16;
    // Group 1 with slot 2 reads floats 32, 36, 40, 44 into groups[8..11] and 33, 37, 41, 45 into
    // groups[12..15]. They reach the shader at the next Render_UploadVertexConstants.
    for (uint32_t col = 0; col < 2; ++col)
        for (uint32_t row = 0; row < 4; ++row)
            groups[uint32_t(group) * 8 + col * 4 + row] = float(m[base + row * 4 + col]);
}
