/*
 * Computes 64 x 64 patterns and random stampings at start-up and turns them into the game's static
 * textures. Tex_BuildStartupTextures allocates a colour and a stamp buffer, seeds the random
 * generator and runs StartupBuild. That class writes its settings into one shared PatternParams
 * block, from which Tex_GeneratePattern draws a shape and Tex_AddStamp blends tinted copies into
 * the colour buffer. FinishStartupTexture uploads the result and copies the scratch record into a
 * static slot. Settings carry over from one picture to the next, so the order of steps and of
 * random calls shapes the results.
 */
#include "game/render/startup_textures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "game/core/error.h"
#include "game/core/game_mem.h"
#include "game/core/game_state.h"
#include "game/core/random.h"
#include "game/render/image_layout_render.h"
#include "game/render/particle_textures.h"
#include "game/render/texture_globals.h"
#include "game/render/texture_record.h"
#include "platform/crt/crt.h"

using vell::GuestAddr;

namespace {

// A constant, so the random sequence starts from the same point at every start-up.
constexpr uint32_t kStartupSeed = 0x83640459;

// The host view of a whole 64 x 64 texel buffer, or null.
uint8_t* TexelBuffer(GuestAddr addr)
{
    // Asks for the whole buffer at once, so callers that get a pointer may index any of its 64 x
    // 64 texels.
    return addr ? vell::Memory().span(addr, kTexelBufferBytes).data() : nullptr;
}

// v = trunc(F - g * F): the product and difference in one rounding of double
// precision, the negated result rounded to single.
int32_t FallOff(float g, float full)
{
    // Gives full at g = 0, zero at g = 1 and negative values beyond, which the caller clamps. With
    // full 255 and g 0.25: 63.75 - 255 = -191.25, negated and truncated to 191.
    double r = double(g) * double(full) - double(full); // the product is exact
    return crt::trunc_sat(float(-r));
}

float Length(int32_t x, int32_t y)
{
    // The squares are taken in 64 bits, since a 32-bit product could overflow for large
    // coordinates.
    return float(std::sqrt(double(int64_t(x) * x + int64_t(y) * y)));
}

} // namespace

// Overwrites texels without blending and does not clear the buffer: texels outside the width and
// height in the parameters keep their contents. An unknown kind, or a buffer or block that cannot
// be reached, leaves everything unchanged.
void Tex_GeneratePattern(GuestAddr texels, GuestAddr paramsAddr, uint32_t kind)
{
    if (kind > kPatternSquare)
        return;
    uint8_t* buffer = TexelBuffer(texels);
    const auto* params = vell::Memory().as<PatternParams>(paramsAddr);
    if (!buffer || !params)
        return;
    // The loops run from -cx to cx - 1, for width 64 from -32 to 31. An odd size loses its last
    // column or row.
    const int32_t cx = params->width >> 1, cy = params->height >> 1;
    const float gain = params->gain, scale = params->scale;
    const float unit = img::TexUnitConstant(), full = img::TexFullIntensity();
    const float ceiling = img::TexRingCeiling();
    const int32_t xOffset = params->xOffset, yOffset = params->yOffset;
    const int32_t xMask = params->xMask, yMask = params->yMask;
    // Only the cross and the square honour the offsets and masks; the glow and the ring are drawn
    // centred in the block.
    const bool masked = kind == kPatternCross || kind == kPatternSquare;
    // Kinds 0 and 2 scale the distance by the half diagonal, 1 and 3 by the scale.
    const float norm = masked ? unit / scale : unit / Length(cx, cy);

    for (int32_t x = -cx; x < cx; ++x) {
        for (int32_t y = -cy; y < cy; ++y) {
            int32_t v;
            if (kind == kPatternRing) {
                // The ring's brightness rises towards the centre, is capped, and is folded back
                // above 255, which leaves a bright band: 300 becomes 210, and 520 becomes -10,
                // which the clamp below turns into 0.
                float d = Length(x, y) * norm;
                float t = float(double(unit) - double(d) * double(gain));
                t = t * scale;
                if (t > ceiling)
                    t = ceiling;
                v = crt::trunc_sat(t * full);
                if (v >= 256)
                    v = 510 - v;
            } else {
                // The distance measure makes the shape: the smaller coordinate is low along both
                // axes and gives a cross, the larger gives a square, and the true length gives a
                // round glow.
                float m;
                if (kind == kPatternGlow)
                    m = Length(x, y);
                else if (kind == kPatternCross)
                    m = float(std::min(std::abs(x), std::abs(y)));
                else
                    m = float(std::max(std::abs(x), std::abs(y)));
                float d = m * norm;
                v = FallOff(gain * d, full);
            }
            if (v < 0)
                v = 0;
            int32_t c = x + cx, r = y + cy;
            if (masked) {
                // Wraps the shifted pattern round the edges. With offset 32 and mask 63 the
                // centre, x = 0, becomes c = 32 and then 64 & 63 = 0, so the shape's middle lands
                // in the corner.
                c = (c + xOffset) & xMask;
                r = (r + yOffset) & yMask;
            }
            // Texels a wider block or wider masks would place outside the
            // buffer are not written.
            if (c < 0 || r < 0 || c >= int32_t(kTexelBufferSide) || r >= int32_t(kTexelBufferSide))
                continue;
            // All four bytes carry the same value, so alpha follows brightness; Tex_AddStamp later
            // reads just the alpha byte.
            uint32_t word =
                (uint32_t(v) << 24) | (uint32_t(v) << 16) | (uint32_t(v) << 8) | uint32_t(v);
            vell::StoreBE<uint32_t>(buffer + 4 * (uint32_t(c) + kTexelBufferSide * uint32_t(r)),
                                    word);
        }
    }
}

// Blends the stamp, tinted with colour, at the offsets in the parameter block. Mode 0 adds with a
// cap, so overlaps grow brighter; mode 1 keeps the larger byte, so they do not. Other modes do
// nothing.
void Tex_AddStamp(GuestAddr stampAddr, GuestAddr colourAddr, GuestAddr paramsAddr, int32_t mode,
                  uint32_t colour)
{
    if (mode != 0 && mode != 1)
        return;
    const uint8_t* stamp = TexelBuffer(stampAddr);
    uint8_t* target = TexelBuffer(colourAddr);
    const auto* params = vell::Memory().as<PatternParams>(paramsAddr);
    if (!stamp || !target || !params)
        return;
    const int32_t width = params->width, height = params->height;
    const int32_t intensity = params->intensity;
    const int32_t xOffset = params->xOffset, yOffset = params->yOffset;
    const int32_t xMask = params->xMask, yMask = params->yMask;
    const int32_t red = int32_t((colour >> 16) & 0xFF), green = int32_t((colour >> 8) & 0xFF);
    const int32_t blue = int32_t(colour & 0xFF);
    // Stamp texels lie within the 64 x 64 stamp buffer; targets within the colour buffer.
    const int32_t columns = std::min(width, int32_t(kTexelBufferSide)),
                  rows = std::min(height, int32_t(kTexelBufferSide));
    for (int32_t i = 0; i < columns; ++i) {
        for (int32_t k = 0; k < rows; ++k) {
            int32_t s = stamp[4 * (uint32_t(i) + kTexelBufferSide * uint32_t(k))]; // the alpha byte
            int32_t o = intensity * s;
            if (o < 256)
                continue; // adds nothing, and the larger byte is the target's own
            // With intensity 128 and a stamp byte of 255, o is 32640 and t is 127; a red of 255
            // then becomes 255 * 127 >> 8 = 126. Alpha is t itself, untinted.
            int32_t t = o >> 8;
            uint32_t tinted = (uint32_t(t) << 24) | (uint32_t((red * t) >> 8) << 16) |
                              (uint32_t((green * t) >> 8) << 8) | uint32_t((blue * t) >> 8);
            // Stamps wrap round the edges through the masks: offset 60 plus i = 10 gives 70 & 63 =
            // 6.
            int32_t c = (xOffset + i) & xMask, r = (yOffset + k) & yMask;
            if (c < 0 || r < 0 || c >= int32_t(kTexelBufferSide) || r >= int32_t(kTexelBufferSide))
                continue;
            uint8_t* texel = target + 4 * (uint32_t(c) + kTexelBufferSide * uint32_t(r));
            uint32_t word = vell::LoadBE<uint32_t>(texel);
            if (mode == 0) {
                word = render::AddTexelCapped(word, tinted);
            } else {
                // The four bytes are compared one by one, so the result can mix channels of the
                // old texel and the stamp.
                uint32_t out = 0;
                for (int shift = 0; shift < 32; shift += 8)
                    out |= std::max((word >> shift) & 0xFF, (tinted >> shift) & 0xFF) << shift;
                word = out;
            }
            vell::StoreBE<uint32_t>(texel, word);
        }
    }
}

namespace render {

int32_t StaticRecordSequence::Next()
{
    static constexpr int32_t kReserved[] = {6, 8, 9, 10, 17, 20};
    // A loop rather than a single test, because reserved numbers can be neighbours: from 8 it
    // passes 9 and 10 and stops at 11.
    while (std::find(std::begin(kReserved), std::end(kReserved), next_) != std::end(kReserved))
        ++next_;
    // Once the slots run out, next_ stays put and each further call gives -1, which
    // FinishStartupTexture takes as "do not store".
    if (next_ >= int32_t(gs::kStaticTextureCount))
        return -1;
    return next_++;
}

} // namespace render

namespace {

struct StampGroup {
    float gain, scale, count;
};

// k is also the pattern kind that StampGroups generates, so the cases must stay in step with the
// kind numbers. count sets how many stamps are laid down.
StampGroup GroupOf(uint32_t k)
{
    switch (k) {
    case 0:
        return {img::TexFirstGroupGain(), img::TexUnitConstant(), img::TexSquareScale()};
    case 1:
        return {img::TexUnitConstant(), img::TexRingCeiling(), img::TexStampCountB()};
    case 2:
        return {img::TexRingCeiling(), img::TexRingCeiling(), img::TexStampCountB()};
    default:
        return {img::TexUnitConstant(), img::TexStampCountB(), img::TexSquareScale()};
    }
}

// Starts of three runs of eight in kStampColours; the stamping loops add j & 7 and so cycle within
// one run.
constexpr uint32_t kTableA = 0, kTableB = 8, kTableC = 16;

// One run of the generator: the buffers, the parameter block and the scratch record.
class StartupBuild {
  public:
    // params_ refers to the shared block that the generator and the stamper read through its guest
    // address, so a setting takes effect at their next call.
    StartupBuild(GuestAddr colour, GuestAddr stamp)
        : colour_(colour), stamp_(stamp), params_(render::Textures().patternParams)
    {
    }

    void FixedTextures();
    void StampGroups(render::StaticRecordSequence& records);

  private:
    void CreateScratch() { Tex_CreateRecordLinear(scratch_, 0, 64, 64, kTextureKindArgb, 1, 1, 0); }
    void ClearColour() { std::memset(TexelBuffer(colour_), 0, kTexelBufferBytes); }
    void Generate(GuestAddr texels, uint32_t kind)
    {
        Tex_GeneratePattern(texels, render::kPatternParamsAddr, kind);
    }
    void Scatter(float count, int32_t baseIntensity, uint32_t table);
    void Trail(float count, uint32_t kind);
    void UploadAndCopy(int32_t staticIndex) { render::FinishStartupTexture(colour_, staticIndex); }

    GuestAddr colour_, stamp_;
    PatternParams& params_;
    GuestAddr scratch_ = Game_State().address() + gs::ScratchTexture.offset;
};

// Each picture changes only the settings that differ from the one before, so moving or removing
// one alters those that follow.
void StartupBuild::FixedTextures()
{
    params_.width = 64;
    params_.height = 64;
    params_.gain = img::TexUnitConstant();
    params_.scale = img::TexCrossScale();
    params_.xOffset = 32;
    params_.yOffset = 32;
    params_.xMask = 63;
    params_.yMask = 63;

    CreateScratch();
    // One clear is enough for this method: with size 64 and mask 63, each later pattern overwrites
    // every texel of the buffer.
    ClearColour();
    Generate(colour_, kPatternCross);
    UploadAndCopy(8);

    CreateScratch();
    params_.xOffset = 0;
    params_.yOffset = 0;
    Generate(colour_, kPatternGlow);
    UploadAndCopy(9);

    CreateScratch();
    params_.gain = img::TexGlowGain();
    // The glow and the ring ignore these offsets; they stay in the block for the square of texture
    // 1 below.
    params_.xOffset = 32;
    params_.yOffset = 32;
    Generate(colour_, kPatternGlow);
    UploadAndCopy(6);

    CreateScratch();
    params_.gain = img::TexRingGain();
    params_.scale = img::TexRingScale();
    Generate(colour_, kPatternRing);
    UploadAndCopy(0);

    CreateScratch();
    params_.gain = img::TexUnitConstant();
    params_.scale = img::TexSquareScale();
    Generate(colour_, kPatternSquare);
    UploadAndCopy(1);

    CreateScratch();
    // The same square as texture 1, but with its centre in the middle of the texture instead of
    // the corner.
    params_.xOffset = 0;
    params_.yOffset = 0;
    Generate(colour_, kPatternSquare);
    UploadAndCopy(10);
}

// Stamps j = 0, 1, ... while count > j at random places, with random
// intensities from baseIntensity, added in the colours of one table.
void StartupBuild::Scatter(float count, int32_t baseIntensity, uint32_t table)
{
    // Needed because the loop below stamps before it tests the count.
    if (!(count > img::TexOriginConstant()))
        return;
    int32_t j = 0;
    do {
        params_.xOffset = Rand_Int(63);
        params_.yOffset = Rand_Int(63);
        params_.intensity = int32_t(Rand_Int(128)) + baseIntensity;
        Tex_AddStamp(stamp_, colour_, render::kPatternParamsAddr, 0,
                     kStampColours[table + uint32_t(j & 7)]);
        // A fractional count rounds up: 2.5 gives stamps 0, 1 and 2.
        ++j;
    } while (count > float(j));
}

// Two random walks from the origin, each stamp fainter than the one before,
// kept as the larger of the overlapping bytes.
void StartupBuild::Trail(float count, uint32_t kind)
{
    const float origin = img::TexOriginConstant(), level0 = img::TexTrailIntensity();
    for (int pass = 0; pass < 2; ++pass) {
        float dx = Rand_Float(img::TexTrailStepRange()) - img::TexTrailStepOffset();
        float dy = Rand_Float(img::TexTrailStepRange()) - img::TexTrailStepOffset();
        params_.gain = Rand_Float(img::TexRandomGainRange()) + img::TexGlowGain();
        // The stamp is drawn even when no steps follow, and the random calls above are made as
        // well, so a pass uses up the same random numbers whatever the count.
        Generate(stamp_, kind);
        if (!(count > origin))
            continue;
        float px = origin, py = origin, level = level0;
        int32_t j = 0;
        do {
            // A walk that goes negative wraps through the mask: -1.5 truncates to -1, and -1 & 63
            // is 63.
            params_.xOffset = crt::trunc_sat(px);
            params_.yOffset = crt::trunc_sat(py);
            params_.intensity = crt::trunc_sat(level);
            Tex_AddStamp(stamp_, colour_, render::kPatternParamsAddr, 1,
                         kStampColours[kTableC + uint32_t(j & 7)]);
            px += dx;
            py += dy;
            // The level drops in equal parts; with count 4 the stamps have the full, three
            // quarters, half and a quarter of the starting level.
            level = level - level0 / count;
            ++j;
        } while (count > float(j));
    }
}

// Makes three textures for each of the four kinds: two scatters, the second with its own random
// gain, and one trail. Records are taken in that order, so the order fixes which slot holds which
// picture.
void StartupBuild::StampGroups(render::StaticRecordSequence& records)
{
    for (uint32_t k = 0; k < 4; ++k) {
        const StampGroup group = GroupOf(k);

        params_.gain = group.gain;
        params_.scale = group.scale;
        // For the cross and the square, the stamp is drawn with whatever offsets were last left in
        // the block, by the previous trail for instance.
        Generate(stamp_, k);
        CreateScratch();
        ClearColour();
        Scatter(group.count, 16, kTableA);
        UploadAndCopy(records.Next());

        CreateScratch();
        ClearColour();
        params_.gain = Rand_Float(img::TexRandomGainRange()) + img::TexGlowGain();
        Generate(stamp_, k);
        Scatter(group.count, 32, kTableB);
        UploadAndCopy(records.Next());

        CreateScratch();
        ClearColour();
        Trail(group.count, k);
        UploadAndCopy(records.Next());
    }
}

} // namespace

namespace render {

void FinishStartupTexture(GuestAddr colourBuffer, int32_t staticIndex)
{
    vell::GuestBlock state = Game_State();
    const GuestAddr scratch = state.address() + gs::ScratchTexture.offset;
    uint32_t texture = 0;
    // The first word of the scratch record is its texture, so the record must have been created
    // before this call.
    vell::Memory().read(scratch, texture);
    // A texture that could not be created gets no upload.
    if (texture)
        Tex_UploadTexels(texture, colourBuffer, 64, 64);
    // An index out of range, such as the -1 of an exhausted sequence, skips the copy; the upload
    // has been done by then.
    if (staticIndex < 0 || uint32_t(staticIndex) >= gs::kStaticTextureCount)
        return;
    // The whole record is copied, so the static slot and the scratch record name the same texture
    // until the scratch record is created anew.
    std::memmove(state.host() + gs::StaticTextures.offset +
                     uint32_t(staticIndex) * gs::kTextureRecordSize,
                 state.host() + gs::ScratchTexture.offset, gs::kTextureRecordSize);
}

} // namespace render

void Tex_BuildStartupTextures()
{
    const GuestAddr colour = GameMem_Alloc(int32_t(kTexelBufferBytes));
    const GuestAddr stamp = GameMem_Alloc(int32_t(kTexelBufferBytes));
    if (!TexelBuffer(colour) || !TexelBuffer(stamp)) {
        // Without its two buffers nothing can be generated.
        Game_SetError(kErrorOutOfMemory, img::TextureBuffersFailedText.addr, 0);
        // Either allocation may have succeeded alone, so each is freed on its own.
        if (colour)
            GameMem_Free(colour);
        if (stamp)
            GameMem_Free(stamp);
        return;
    }
    crt::srand(kStartupSeed);

    StartupBuild build(colour, stamp);
    build.FixedTextures();
    // The random textures are skipped if an error is on record by now; both buffers are still
    // freed below.
    if (Game_State()[gs::ErrorCode] == 0) {
        render::StaticRecordSequence records;
        build.StampGroups(records);
        // Takes the same sequence on from where the stamp groups stopped, so their slots are not
        // handed out twice.
        render::BuildParticleTextures(colour, records);
    }
    GameMem_Free(colour);
    GameMem_Free(stamp);
}
