// Render states: each setter checks its value, stores it in the device for the
// following draws and reports itself to tracing back ends.
#include "platform/gfx/gfx_objects.h"

using vell::GuestAddr;
using vell::Memory;
using vell::gpu::LogErrorOnce;
using namespace vell::gfx;
namespace gpu = vell::gpu;

namespace {

// Runs a setter: finds the device, applies the change (which returns false for
// a value out of range, logged once), traces and returns the result.
template <class Apply>
int32_t SetState(const char* name, GuestAddr device, std::initializer_list<double> args,
                 Apply apply)
{
    // Without a device there is nothing to trace to, so this path returns before apply runs.
    Device* dev = FindDevice(device, name);
    if (!dev)
        return kInvalidArg;
    int32_t result = apply(*dev) ? kOk : kInvalidArg;
    // Refused values are traced too, together with their kInvalidArg result.
    dev->Trace(name, args, result);
    return result;
}

// Returns false in every case, so that a setter can log and fail in one return statement.
bool Refuse(const char* name, uint32_t value)
{
    LogErrorOnce("{}: unknown value {}", name, value);
    return false;
}

// Translates a guest blend code to the back end's enum. An unknown code returns false and leaves
// out untouched, so the device keeps its earlier factor; logging is left to the caller, which
// knows the setter's name.
bool MapBlend(uint32_t code, gpu::BlendFactor& out)
{
    switch (code) {
    case kBlendZero:
        out = gpu::BlendFactor::Zero;
        return true;
    case kBlendOne:
        out = gpu::BlendFactor::One;
        return true;
    case kBlendSrcColour:
        out = gpu::BlendFactor::SrcColour;
        return true;
    case kBlendInvSrcColour:
        out = gpu::BlendFactor::InvSrcColour;
        return true;
    case kBlendSrcAlpha:
        out = gpu::BlendFactor::SrcAlpha;
        return true;
    case kBlendInvSrcAlpha:
        out = gpu::BlendFactor::InvSrcAlpha;
        return true;
    case kBlendDestColour:
        out = gpu::BlendFactor::DestColour;
        return true;
    case kBlendInvDestColour:
        out = gpu::BlendFactor::InvDestColour;
        return true;
    case kBlendDestAlpha:
        out = gpu::BlendFactor::DestAlpha;
        return true;
    case kBlendInvDestAlpha:
        out = gpu::BlendFactor::InvDestAlpha;
        return true;
    }
    return false;
}

// Writes a field of sampler s's filter word and marks the sampler dirty.
int32_t SetFilter(const char* name, GuestAddr device, uint32_t sampler, uint32_t filter,
                  uint32_t shift)
{
    return SetState(name, device, {double(device), double(sampler), double(filter)},
                    [&](Device& dev) {
                        // Must come first, since sampler indexes the record's array below.
                        if (sampler >= kGfxSamplers)
                            return Refuse(name, sampler);
                        if (filter != kFilterPoint && filter != kFilterLinear)
                            return Refuse(name, filter);
                        // Filters live in the device record's sampler words, not in dev.state like
                        // the other states here.
                        GfxDeviceRecord* record = dev.Record();
                        auto& word = record->samplers[sampler].words[kSamplerFilterWord];
                        // Clears the two bits at shift, then puts the new filter there, leaving
                        // the other fields of the word alone. With shift 2 the mask is 3 << 2 =
                        // 0xC, so low bits of 0xF become 0x3 before filter << 2 is merged in.
                        word = (uint32_t(word) & ~(3u << shift)) | filter << shift;
                        // Set only after both checks have passed; other samplers' dirty bits are
                        // kept.
                        record->samplerDirty |= SamplerBit(sampler);
                        return true;
                    });
}

// Stores one of the four guard band factors without a range check, so any float is accepted. The
// index is fixed by the callers: 0 horizontal discard, 1 vertical discard, 2 horizontal clip, 3
// vertical clip.
int32_t SetGuardBand(const char* name, GuestAddr device, int band, float value)
{
    return SetState(name, device, {double(device), double(value)}, [&](Device& dev) {
        dev.state.guardBand[band] = value;
        return true;
    });
}

} // namespace

int32_t Gfx_SetCullMode(GuestAddr device, uint32_t mode)
{
    const char* name = "Gfx_SetCullMode";
    return SetState(name, device, {double(device), double(mode)}, [&](Device& dev) {
        // Each accepted code returns from inside the switch, so only an unknown one falls out to
        // Refuse, and the stored cull mode then stays as it was.
        switch (mode) {
        case kCullNone:
            dev.state.cull = gpu::CullMode::None;
            return true;
        case kCullClockwise:
            dev.state.cull = gpu::CullMode::Clockwise;
            return true;
        case kCullCounterClockwise:
            dev.state.cull = gpu::CullMode::CounterClockwise;
            return true;
        }
        return Refuse(name, mode);
    });
}

int32_t Gfx_SetFillMode(GuestAddr device, uint32_t mode)
{
    const char* name = "Gfx_SetFillMode";
    return SetState(name, device, {double(device), double(mode)}, [&](Device& dev) {
        // This bound is what lets the chain below end in Point without a test of its own: a larger
        // value never gets that far.
        if (mode > kFillPoint)
            return Refuse(name, mode);
        dev.state.fill = mode == kFillSolid       ? gpu::FillMode::Solid
                         : mode == kFillWireframe ? gpu::FillMode::Wireframe
                                                  : gpu::FillMode::Point;
        return true;
    });
}

int32_t Gfx_SetViewportEnable(GuestAddr device, uint32_t enable)
{
    return SetState("Gfx_SetViewportEnable", device, {double(device), double(enable)},
                    [&](Device& dev) {
                        // Any nonzero value counts as on, here and in the other enable setters, so
                        // these calls fail only for an unknown device.
                        dev.state.viewportEnable = enable != 0;
                        return true;
                    });
}

int32_t Gfx_SetDepthTestEnable(GuestAddr device, uint32_t enable)
{
    return SetState("Gfx_SetDepthTestEnable", device, {double(device), double(enable)},
                    [&](Device& dev) {
                        dev.state.depthTest = enable != 0;
                        return true;
                    });
}

int32_t Gfx_SetDepthFunc(GuestAddr device, uint32_t func)
{
    const char* name = "Gfx_SetDepthFunc";
    return SetState(name, device, {double(device), double(func)}, [&](Device& dev) {
        if (func > kCmpAlways)
            return Refuse(name, func);
        // The number is cast without a table, so gpu::CompareFunc has to keep the same numbering
        // as the guest's kCmp codes. Reordering either one would silently change the depth test.
        dev.state.depthFunc = gpu::CompareFunc(func);
        return true;
    });
}

int32_t Gfx_SetAlphaBlendEnable(GuestAddr device, uint32_t enable)
{
    return SetState("Gfx_SetAlphaBlendEnable", device, {double(device), double(enable)},
                    [&](Device& dev) {
                        // Only the switch changes; the source and destination factors keep their
                        // values while blending is off.
                        dev.state.blend = enable != 0;
                        return true;
                    });
}

int32_t Gfx_SetSrcBlend(GuestAddr device, uint32_t factor)
{
    const char* name = "Gfx_SetSrcBlend";
    return SetState(name, device, {double(device), double(factor)}, [&](Device& dev) {
        // MapBlend writes straight into the state on success. Refuse runs only when it returns
        // false, so a good factor is never logged.
        return MapBlend(factor, dev.state.srcBlend) || Refuse(name, factor);
    });
}

int32_t Gfx_SetDestBlend(GuestAddr device, uint32_t factor)
{
    const char* name = "Gfx_SetDestBlend";
    return SetState(name, device, {double(device), double(factor)}, [&](Device& dev) {
        // Same scheme as the source factor, and independent of it: a refused destination factor
        // doesn't disturb srcBlend.
        return MapBlend(factor, dev.state.destBlend) || Refuse(name, factor);
    });
}

int32_t Gfx_SetPointSpriteEnable(GuestAddr device, uint32_t enable)
{
    return SetState("Gfx_SetPointSpriteEnable", device, {double(device), double(enable)},
                    [&](Device& dev) {
                        dev.state.pointSprite = enable != 0;
                        return true;
                    });
}

int32_t Gfx_SetSamplerMinFilter(GuestAddr device, uint32_t sampler, uint32_t filter)
{
    // The minification filter takes bits 2 and 3 of the filter word.
    return SetFilter("Gfx_SetSamplerMinFilter", device, sampler, filter, 2);
}

int32_t Gfx_SetSamplerMagFilter(GuestAddr device, uint32_t sampler, uint32_t filter)
{
    // The magnification filter takes bits 0 and 1, directly below the minification field, so the
    // two setters don't overwrite each other.
    return SetFilter("Gfx_SetSamplerMagFilter", device, sampler, filter, 0);
}

int32_t Gfx_SetGuardBandHorzDiscard(GuestAddr device, float value)
{
    return SetGuardBand("Gfx_SetGuardBandHorzDiscard", device, 0, value);
}

int32_t Gfx_SetGuardBandVertDiscard(GuestAddr device, float value)
{
    return SetGuardBand("Gfx_SetGuardBandVertDiscard", device, 1, value);
}

int32_t Gfx_SetGuardBandHorzClip(GuestAddr device, float value)
{
    return SetGuardBand("Gfx_SetGuardBandHorzClip", device, 2, value);
}

int32_t Gfx_SetGuardBandVertClip(GuestAddr device, float value)
{
    return SetGuardBand("Gfx_SetGuardBandVertClip", device, 3, value);
}

int32_t Gfx_SetScissorRect(GuestAddr device, GuestAddr rect)
{
    const char* name = "Gfx_SetScissorRect";
    return SetState(name, device, {double(device), double(rect)}, [&](Device& dev) {
        const GfxRect* r = Memory().as<GfxRect>(rect);
        // An address that can't be read as a whole rectangle is refused, and the earlier scissor
        // stays.
        if (!r) {
            LogErrorOnce("{}: unreadable rectangle", name);
            return false;
        }
        gpu::Rect value{r->left, r->top, r->right, r->bottom};
        // Equal edges pass, so an empty rectangle is allowed: left 10 with right 10 is stored,
        // left 10 with right 9 is refused. The rectangle isn't compared with the size of a render
        // target here.
        if (value.left > value.right || value.top > value.bottom) {
            LogErrorOnce("{}: rectangle with negative extent", name);
            return false;
        }
        // Stored whether or not the scissor test is enabled, so the order of this call and
        // Gfx_SetScissorEnable doesn't matter.
        dev.state.scissor = value;
        return true;
    });
}

// Reads state rather than changing it, but runs through SetState to share the device lookup, the
// trace and the result codes. It gives back the rectangle last accepted by Gfx_SetScissorRect,
// even while the scissor test is off.
int32_t Gfx_GetScissorRect(GuestAddr device, GuestAddr outRect)
{
    const char* name = "Gfx_GetScissorRect";
    return SetState(name, device, {double(device), double(outRect)}, [&](Device& dev) {
        GfxRect* r = Memory().as<GfxRect>(outRect);
        if (!r) {
            LogErrorOnce("{}: unwritable rectangle", name);
            return false;
        }
        r->left = dev.state.scissor.left;
        r->top = dev.state.scissor.top;
        r->right = dev.state.scissor.right;
        r->bottom = dev.state.scissor.bottom;
        return true;
    });
}

int32_t Gfx_SetScissorEnable(GuestAddr device, uint32_t enable)
{
    return SetState("Gfx_SetScissorEnable", device, {double(device), double(enable)},
                    [&](Device& dev) {
                        // Leaves the stored rectangle alone, so turning the test off and on again
                        // brings the same scissor back.
                        dev.state.scissorEnable = enable != 0;
                        return true;
                    });
}
