// Selection of drawing modes, vertex shaders and the point shader, and the
// pixel-shader constants a drawing mode computes when it is recorded: the frame
// clock, the player colour value and four sine waves of colour while the colour
// cycle is on, and for modes 27, 28, 32 and 33 values of the current layer and
// its last element.
#include <cmath>
#include <cstring>

#include "game/core/periodic_sources.h"
#include "game/render/render_access.h"
#include "game/render/shaders.h"
#include "platform/crt/crt.h"
#include "platform/gfx/gfx.h"

namespace {

using namespace render;

// Works in two steps on one shared block of constants. Recording a mode (a number from 0 up)
// stores the number and fills modeConstants; binding (the complement, a negative number) sets the
// pixel shader and uploads from that block without computing anything. A second recording before
// the bind therefore replaces the values of the first. Vertex shaders use the same sign convention
// without constants, and the point shader records its own constants with 0 and binds with -1.
constexpr uint32_t kLayerWidth = 0x5C;
constexpr uint32_t kLayerHeight = 0x60;
constexpr uint32_t kElementExtraBlock = 0x8E4;
constexpr uint32_t kElementP0 = 0x91C;
constexpr uint32_t kElementP1 = 0x920;
constexpr uint32_t kElementTint = 0x8F4;

void SetRegister(Float4& r, float x, float y, float z, float w)
{
    r.x = x;
    r.y = y;
    r.z = z;
    r.w = w;
}

float ReadFloat(vell::GuestAddr addr)
{
    return vell::Memory().read<float>(addr);
}

// Copies bytes of guest memory into a constant block when they are readable.
void CopyRegisters(Float4* to, vell::GuestAddr from, uint32_t registers)
{
    // A range that cannot be read leaves the block as it was, with the values of an earlier
    // recording.
    auto source = vell::Memory().span(from, registers * sizeof(Float4));
    if (source.data())
        std::memcpy(to, source.data(), source.size());
}

void ComputeModeBlock(const vell::GuestBlock& state, DrawingModeConstants& k)
{
    float lo = img::EdgeLow();
    float hi = img::EdgeHigh();
    float half = img::HalfScale();
    float kc = img::ModeKc();
    float t = state[gs::PlayerColourScale3];
    Float4* c = k.modeBlock;
    SetRegister(c[0], img::ModeKa(), img::ModeKa(), kc, lo);
    SetRegister(c[1], half, half, std::fma(t, kc, img::ModeKe()), img::ModeKh() * (t + hi));
    // Only three components are set; c[2].w keeps the value it had.
    c[2].x = lo;
    c[2].y = lo;
    c[2].z = img::ModeKg();
    // With the cycle off both colour registers are all ones and the frame clock is not read.
    if (state[gs::ModeColourCycle][0] == 0) {
        SetRegister(c[3], 1.0f, 1.0f, 1.0f, 1.0f);
        SetRegister(c[4], 1.0f, 1.0f, 1.0f, 1.0f);
        return;
    }
    float clock = state[gs::FrameSeconds];
    // Moves a sine from the range -1 to 1 into 0 to 1: 0 gives 0.5 and 1 gives 1.
    float a1 = half * (Source_Sine(clock * img::ModeKi()) + hi);
    float a2 = half * (Source_Sine(clock * img::ModeKj()) + hi);
    float a3 = half * (Source_Sine(clock * img::ModeKn()) + hi);
    float a4 = half * (Source_Sine(clock * img::ModeKo()) + hi);
    float kk = img::ModeKk();
    float km = img::ModeKm();
    float kl = img::ModeKl();
    // Using a1 for x and hi - a1 for z makes the two swing against each other. Each wave is scaled
    // by kk and then raised by km or by half.
    SetRegister(c[3], std::fma(a1, kk, km), std::fma(hi - a2, kk, km), std::fma(hi - a1, kk, half),
                kl);
    SetRegister(c[4], std::fma(hi - a4, kk, half), std::fma(a3, kk, km), std::fma(a4, kk, km), kl);
}

void ComputeMode27(const vell::GuestBlock& state, DrawingModeConstants& k)
{
    vell::GuestAddr layer = state[gs::CurrentLayer];
    // The size is cut to whole units before the division: a width of 640.7 counts as 640, so p0 =
    // 2 gives x = 2 / 640 = 0.003125, and half of that in the third component.
    float w = float(crt::trunc_sat(ReadFloat(layer + kLayerWidth)));
    float h = float(crt::trunc_sat(ReadFloat(layer + kLayerHeight)));
    // Without a last element the parameters come from the state and the extra block from the
    // image's table. An entry number outside 0 to 7 leaves the extra block unchanged.
    vell::GuestAddr element = state[gs::LastElement];
    float p0 = element != 0 ? ReadFloat(element + kElementP0) : float(state[gs::LastElementFloatA]);
    float p1 = element != 0 ? ReadFloat(element + kElementP1) : float(state[gs::LastElementFloatB]);
    float hi = img::EdgeHigh();
    float half = img::HalfScale();
    float x = hi / w * p0;
    float y = hi / h * p1;
    SetRegister(k.texelBlock, x, y, x * half, y * half);
    if (element != 0) {
        CopyRegisters(k.extraBlock, element + kElementExtraBlock, 4);
        return;
    }
    // The entry number comes from element parameters: only entries of the
    // image's table are read.
    int32_t entry = state[gs::LastElementInt];
    if (entry >= 0 && uint32_t(entry) < img::kMode27BlockCount)
        CopyRegisters(k.extraBlock, img::Mode27Blocks[uint32_t(entry)], 4);
}

// Numbers from kDrawingModes up are ignored and the previous mode stays recorded. Mode 35 uses
// only its own block, copied from the state, so the mode block is not computed for it.
void RecordDrawingMode(int32_t n)
{
    if (n >= int32_t(kDrawingModes))
        return;
    vell::GuestBlock state = State();
    DrawingModeConstants& k = Globals().modeConstants;
    state[gs::CurrentDrawingMode] = n;
    if (n == 35) {
        std::memcpy(k.mode35Block, state[gs::StateConstantBlock].data(), sizeof k.mode35Block);
        return;
    }
    ComputeModeBlock(state, k);
    if (n == 27) {
        ComputeMode27(state, k);
    } else if (n == 28 || n == 32 || n == 33) {
        // Fills only the first register of extraBlock, the one that BindDrawingMode uploads for
        // these modes.
        CopyRegisters(k.extraBlock, vell::GuestAddr(state[gs::LastElementSecond]) + kElementTint,
                      1);
    }
}

void UploadPixelConstants(uint32_t device, uint32_t first, vell::GuestAddr data, uint32_t count)
{
    Gfx_SetPixelShaderConstants(device, first, data, count, ConstantGroupMask(first, count));
}

// Uploads take guest addresses, so this must name the same record that RecordDrawingMode fills
// through Globals().modeConstants.
vell::GuestAddr ModeConstantAddr(uint32_t offset)
{
    return kModeConstantsAddr + offset;
}

void BindDrawingMode(int32_t m)
{
    vell::GuestBlock state = State();
    // Stored before the range test: a number that is too large is still remembered, but the shader
    // and constants on the device stay as they are.
    state[gs::CurrentDrawingMode] = m;
    if (m >= int32_t(kDrawingModes))
        return;
    uint32_t device = Device(state);
    Gfx_SetPixelShader(device, Globals().pixelShaders[m]);
    if (m == 35) {
        UploadPixelConstants(device, 12,
                             ModeConstantAddr(offsetof(DrawingModeConstants, mode35Block)), 4);
        return;
    }
    UploadPixelConstants(device, 0, ModeConstantAddr(offsetof(DrawingModeConstants, modeBlock)), 5);
    if (m == 27) {
        // Mode 27 fills register 25 from texelBlock and 21 to 24 from extraBlock; modes 28, 32 and
        // 33 use register 25 for their single extra register.
        UploadPixelConstants(device, 25,
                             ModeConstantAddr(offsetof(DrawingModeConstants, texelBlock)), 1);
        UploadPixelConstants(device, 21,
                             ModeConstantAddr(offsetof(DrawingModeConstants, extraBlock)), 4);
    } else if (m == 28 || m == 32 || m == 33) {
        UploadPixelConstants(device, 25,
                             ModeConstantAddr(offsetof(DrawingModeConstants, extraBlock)), 1);
    }
}

} // namespace

void Shader_SelectDrawingMode(int32_t n)
{
    // The complement lets mode 0 be bound too: -1 binds mode 0 and -6 binds mode 5.
    if (n >= 0)
        RecordDrawingMode(n);
    else
        BindDrawingMode(~n);
}

// Takes the plain mode number, not its complement. A negative number is only stored, and the
// device keeps its present shader.
void Shader_BindDrawingMode(int32_t mode)
{
    if (mode < 0) {
        State()[gs::CurrentDrawingMode] = mode;
        return;
    }
    BindDrawingMode(mode);
}

// A number from 0 up is only recorded; -1 binds shader 0 at once, -2 shader 1.
void Shader_SelectVertexShader(int32_t n)
{
    if (n < 0) {
        Shader_BindVertexShader(~n);
        return;
    }
    State()[gs::CurrentVertexShader] = n;
}

void Shader_BindVertexShader(int32_t shader)
{
    vell::GuestBlock state = State();
    state[gs::CurrentVertexShader] = shader;
    // Numbers above 8 have no shader to set; they stay recorded while the device keeps the one it
    // has.
    if (shader >= 0 && shader <= 8)
        Gfx_SetVertexShader(Device(state), Globals().vertexShaders[shader]);
}

void Shader_SelectVertexShaderFromTable(int32_t i)
{
    // The index comes from element parameters: only words of the table count.
    if (i < 0 || uint32_t(i) >= img::kVertexShaderWordCount)
        return;
    // i is never negative here, so either branch only records a number and binds nothing.
    if (img::VertexShaderWords[uint32_t(i)] != 0)
        Shader_SelectVertexShader(i);
    else
        State()[gs::CurrentVertexShader] = 0;
}

// Recording with 0 copies one to five registers; a refused or unreadable source sets the count to
// 0, so old constants are not uploaded by a later bind. Values other than 0 and -1 do nothing.
void Shader_SelectPointShader(int32_t n, vell::GuestAddr data, int32_t count)
{
    PointShaderConstants& constants = Globals().pointConstants;
    if (n == 0) {
        // The record holds five registers: a larger count is refused.
        if (count <= 0 || data == 0 || count > PointShaderConstants::kCapacity) {
            constants.count = 0;
            return;
        }
        auto source = vell::Memory().span(data, uint32_t(count) * sizeof(Float4));
        if (!source.data()) {
            constants.count = 0;
            return;
        }
        std::memcpy(constants.registers, source.data(), source.size());
        constants.count = count;
        State()[gs::CurrentPointShader] = 0;
        return;
    }
    if (n == -1) {
        uint32_t device = Device(State());
        Gfx_SetPixelShader(device, Globals().pointPixelShader);
        // The pixel shader is set even without recorded constants; only the upload is left out.
        if (constants.count != 0)
            UploadPixelConstants(device, 0, kPointConstantsAddr,
                                 uint32_t(int32_t(constants.count)));
    }
}
