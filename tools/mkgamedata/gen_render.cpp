// The rendering layer's items: the batcher's and drawing modes' constants, the
// shader source texts with their tables, names and failure texts, the mode-27
// blocks, and the front-end images with their names.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "game/render/image_layout_render.h"
#include "game/render/render_globals.h"
#include "tools/mkgamedata/gamedata.h"
#include "tools/mkgamedata/png_write.h"
#include "tools/mkgamedata/render_shader_texts.h"

namespace mkgamedata {

namespace {

void GenMatrixConstants(ImageBuilder& image)
{
    image.put(img::ProjectionScale, 2.0f);
    image.put(img::MinProjectionExtent, 1.0f / 1024.0f);
    // Writable words: zero at load.
    const float sinCos[] = {0.0f, 0.0f};
    image.put(img::MatrixSinCos, std::span<const float>(sinCos));
}

void GenBatcherConstants(ImageBuilder& image)
{
    image.put(img::HalfScale, 0.5f);
    // Thick lines are widened in the projected plane, where the picture spans
    // 2 across: a width of 1 is 1/256 of the picture (about 1.4 pixels down
    // and 2.5 across on a 1280 x 720 screen). A larger factor turns the
    // chart's axes (width 0.5) and the lanes (3) into bands across the picture.
    // The same constant is the trails' first step (TrailMass follows it).
    image.put(img::ProjectedWidthScale, kProjectedWidthScale);
    image.put(img::TexelScale, 1.0f / 256.0f);
    image.put<uint8_t>(img::BatchPositionUsage, 0); // position
    image.put<uint8_t>(img::BatchNormalUsage, 3);   // normal
}

// Drawing-mode constants: the colour waves swing between 0.4 and 1.0 at four
// unrelated rates (radians per second of the frame clock); the player colour
// value lifts c1.z and the glow in c1.w.
void GenModeConstants(ImageBuilder& image)
{
    image.put(img::ModeKa, 0.875f);
    image.put(img::ModeKc, 1.0f / 255.0f);
    image.put(img::ModeKe, 0.25f);
    image.put(img::ModeKg, 0.75f);
    image.put(img::ModeKh, 1.5f);
    image.put(img::ModeKi, 1.3f);
    image.put(img::ModeKj, 0.9f);
    image.put(img::ModeKk, 0.6f);
    image.put(img::ModeKl, 1.0f);
    image.put(img::ModeKm, 0.4f);
    image.put(img::ModeKn, 2.1f);
    image.put(img::ModeKo, 0.55f);
    image.put<float>(render::kModeBlockC2W, 1.0f);
}

// Blur blocks of mode 27 (c21 tint, c22 lift, c23 and c24 unused): plain,
// warm, cold, bright, dim, red, green, blue.
void GenMode27Blocks(ImageBuilder& image)
{
    static const float kBlocks[img::kMode27BlockCount][8] = {
        {1, 1, 1, 1, 0, 0, 0, 0},
        {1, 0.85f, 0.6f, 1, 0.05f, 0, 0, 0},
        {0.6f, 0.85f, 1, 1, 0, 0, 0.05f, 0},
        {1.4f, 1.4f, 1.4f, 1, 0.1f, 0.1f, 0.1f, 0},
        {0.5f, 0.5f, 0.5f, 1, 0, 0, 0, 0},
        {1, 0.3f, 0.3f, 1, 0, 0, 0, 0},
        {0.3f, 1, 0.3f, 1, 0, 0, 0, 0},
        {0.3f, 0.3f, 1, 1, 0, 0, 0, 0},
    };
    for (uint32_t b = 0; b < img::kMode27BlockCount; ++b) {
        GuestAddr block = img::render_layout::kMode27Blocks + 64 * b;
        for (uint32_t i = 0; i < 16; ++i)
            image.put<float>(block + 4 * i, i < 8 ? kBlocks[b][i] : 0.0f);
        image.put<uint32_t>(img::Mode27Blocks.at(b), block);
    }
}

void GenShaderTexts(ImageBuilder& image, TextArea& area)
{
    std::vector<std::string> vertex = VertexShaderTexts();
    std::vector<GuestAddr> vertexAddrs;
    for (uint32_t i = 0; i < img::kVertexShaderSourceCount; ++i) {
        vertexAddrs.push_back(area.place(vertex.at(i)));
        image.put<uint32_t>(img::VertexShaderSources.at(i), vertexAddrs.back());
    }
    std::vector<std::string> pixel = PixelShaderTexts();
    std::vector<GuestAddr> pixelAddrs;
    for (uint32_t i = 0; i < img::kPixelShaderSourceCount; ++i) {
        pixelAddrs.push_back(area.place(pixel.at(i)));
        image.put<uint32_t>(img::PixelShaderSources.at(i), pixelAddrs.back());
    }
    image.put<uint32_t>(img::Mode38ShaderSource, area.place(Mode38ShaderText()));
    image.put<uint32_t>(img::PointShaderSource, area.place(PointShaderText()));
    // The default pair: the standard transform and the plain textured mode.
    image.put<uint32_t>(img::DefaultVertexShaderText, vertexAddrs.at(0));
    image.put<uint32_t>(img::DefaultPixelShaderText, pixelAddrs.at(26));

    // Vertex shaders that element type 33 may choose by table index.
    static const uint32_t kWords[img::kVertexShaderWordCount] = {0, 1, 1, 1, 0, 1, 1, 1, 0, 0};
    for (uint32_t i = 0; i < img::kVertexShaderWordCount; ++i)
        image.put<uint32_t>(img::VertexShaderWords.at(i), kWords[i]);

    image.put(img::Mode38EntryName, kMode38EntryName);
    image.put(img::PixelShaderProfile, "ps_3_0");
    image.put(img::PointShaderProfile, "ps_3_0");
    image.put(img::VertexShaderProfile, "vs_3_0");
}

void GenFailureTexts(ImageBuilder& image)
{
    image.put(img::PixelShaderFailedText, "Pixel shader of a drawing mode could not be created");
    image.put(img::Mode38ShaderFailedText, "Pixel shader of drawing mode 38 could not be created");
    image.put(img::PointShaderFailedText, "Point shader could not be created");
    image.put(img::VertexShaderFailedText, "Vertex shader could not be created");
    image.put(img::HeapRecordingFailedText, "Out of memory for a recorded batch");
    image.put(img::BatchNotDrawnText, "Batch could not be drawn");
    image.put(img::StagingFailedText, "Out of memory for the vertex staging buffers");
    image.put(img::BackBufferFailedText, "Frame render target could not be created");
}

// One 32 x 32 front-end icon: a disc in the icon's colour with a darker rim
// and a light centre mark whose shape changes with the icon number.
std::vector<uint8_t> DrawIcon(uint32_t k)
{
    // Face buttons first (green, red, blue, yellow), then colours round the wheel.
    static const uint8_t kColours[8][3] = {{40, 200, 60},  {220, 50, 40},  {50, 90, 230},
                                           {240, 200, 40}, {230, 120, 30}, {160, 60, 210},
                                           {30, 190, 200}, {200, 200, 200}};
    const uint8_t* c = kColours[k % 8];
    constexpr int kSize = 32;
    std::vector<uint8_t> rgba(kSize * kSize * 4, 0);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            float dx = float(x) + 0.5f - 16.0f, dy = float(y) + 0.5f - 16.0f;
            float r = std::sqrt(dx * dx + dy * dy);
            uint8_t* p = &rgba[size_t(y * kSize + x) * 4];
            if (r > 15.0f)
                continue;
            float shade = r > 13.0f ? 0.55f : 1.0f;
            bool mark = (k / 8 == 0 && r < 5.0f) ||
                        (k / 8 == 1 && std::fabs(dx) < 2.5f && std::fabs(dy) < 7.0f) ||
                        (k / 8 == 2 && std::fabs(dx) + std::fabs(dy) < 6.0f);
            for (int i = 0; i < 3; ++i)
                p[i] = mark ? 250 : uint8_t(float(c[i]) * shade);
            p[3] = 255;
        }
    }
    return EncodePng(kSize, kSize, rgba);
}

// The pieces of the highlight panel behind a selected entry (pictures 0, 1
// and 2: its middle, left and right ends): a deep blue band with a light rim,
// dark enough that the white text on it reads. Picture 5, the backdrop of
// message boxes and help pages, is a rounded rectangle the draw colours.
std::vector<uint8_t> DrawPanelPiece(uint32_t k)
{
    constexpr int kSize = 32;
    std::vector<uint8_t> rgba(kSize * kSize * 4, 0);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            float edge = 0; // 0 on the outline, 1 deep inside
            if (k == 5) {
                const float dx = std::max(std::fabs(px - 16.0f) - 13.0f, 0.0f);
                const float dy = std::max(std::fabs(py - 16.0f) - 13.0f, 0.0f);
                edge = 1.0f - std::sqrt(dx * dx + dy * dy) / 3.0f;
            } else {
                // The ends are half discs opening toward the middle.
                const float cx = k == 1 ? 32.0f : k == 2 ? 0.0f : px;
                const float dx = (px - cx) / 32.0f, dy = (py - 16.0f) / 16.0f;
                edge = 1.0f - std::sqrt(dx * dx + dy * dy);
            }
            if (edge <= 0.0f)
                continue;
            uint8_t* p = &rgba[size_t(y * kSize + x) * 4];
            if (k == 5) {
                p[0] = p[1] = p[2] = 255;
                p[3] = uint8_t(std::min(1.0f, edge * 4.0f) * 255.0f);
                continue;
            }
            const bool rim = edge < 0.14f;
            p[0] = rim ? 110 : 18;
            p[1] = rim ? 170 : 44;
            p[2] = rim ? 250 : 110;
            p[3] = 240;
        }
    }
    return EncodePng(kSize, kSize, rgba);
}

// The title's logo (front-end picture 6), 256 x 96, drawn 512 x 192 over the
// title and the menus: a lens of light from cyan to magenta with a bright
// band through it, crossed by three dark bars, on clear.
std::vector<uint8_t> DrawLogo()
{
    constexpr int kWidth = 256, kHeight = 96;
    std::vector<uint8_t> rgba(size_t(kWidth * kHeight) * 4, 0);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float u = (float(x) + 0.5f) / kWidth * 2.0f - 1.0f;  // -1..1 across
            const float v = (float(y) + 0.5f) / kHeight * 2.0f - 1.0f; // -1..1 down
            const float edge = 1.0f - u * u;                           // the lens's half height
            const float inside = edge - std::fabs(v);
            if (inside <= 0.0f)
                continue;
            const float t = (u + 1.0f) * 0.5f;
            const float band = std::exp(-v * v * 40.0f);
            const bool bar = std::fabs(std::fmod(std::fabs(u) * 3.0f, 1.0f) - 0.5f) < 0.04f;
            uint8_t* p = &rgba[size_t(y * kWidth + x) * 4];
            const float shade = bar ? 0.35f : 1.0f;
            p[0] = uint8_t(std::min(255.0f, (40.0f + 200.0f * t + 200.0f * band) * shade));
            p[1] = uint8_t(std::min(255.0f, (200.0f - 150.0f * t + 200.0f * band) * shade));
            p[2] = uint8_t(std::min(255.0f, (230.0f + 25.0f * t + 200.0f * band) * shade));
            p[3] = uint8_t(std::min(1.0f, inside * 12.0f) * 255.0f); // soft rim
        }
    }
    return EncodePng(kWidth, kHeight, rgba);
}

// The controller set-up's picture (front-end picture 9), 256 x 96, drawn
// behind the labels of the assignment: a dark body with rounded ends, wide
// and tall enough that every label round it lies on it, with the sticks, the
// d-pad and the four face buttons in muted shades, so the light labels read.
std::vector<uint8_t> DrawController()
{
    constexpr int kWidth = 256, kHeight = 96;
    std::vector<uint8_t> rgba(size_t(kWidth * kHeight) * 4, 0);
    auto disc = [](float px, float py, float cx, float cy, float r) {
        return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r;
    };
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            // A rounded rectangle: corners of radius 12.
            const float dx = std::max(std::fabs(px - 128.0f) - 116.0f, 0.0f);
            const float dy = std::max(std::fabs(py - 48.0f) - 36.0f, 0.0f);
            const float outside = std::sqrt(dx * dx + dy * dy) - 12.0f;
            if (outside > 0.0f)
                continue;
            uint8_t* p = &rgba[size_t(y * kWidth + x) * 4];
            uint8_t c[3] = {26, 30, 44};
            if (outside > -1.5f)
                c[0] = 70, c[1] = 80, c[2] = 110; // the rim
            if (disc(px, py, 84, 34, 9) || disc(px, py, 150, 62, 9))
                c[0] = 50, c[1] = 54, c[2] = 70; // the sticks
            const bool pad = (std::fabs(px - 104.0f) < 3.0f && std::fabs(py - 62.0f) < 9.0f) ||
                             (std::fabs(px - 104.0f) < 9.0f && std::fabs(py - 62.0f) < 3.0f);
            if (pad)
                c[0] = 50, c[1] = 54, c[2] = 70;
            static const float kButtons[4][2] = {{172, 42}, {182, 32}, {162, 32}, {172, 22}};
            static const uint8_t kShades[4][3] = {
                {30, 80, 40}, {90, 32, 30}, {30, 44, 96}, {96, 82, 26}};
            for (int b = 0; b < 4; ++b)
                if (disc(px, py, kButtons[b][0], kButtons[b][1], 4.5f))
                    for (int i = 0; i < 3; ++i)
                        c[i] = kShades[b][i];
            for (int i = 0; i < 3; ++i)
                p[i] = c[i];
            p[3] = uint8_t(std::min(1.0f, -outside) * 240.0f);
        }
    }
    return EncodePng(kWidth, kHeight, rgba);
}

void GenFrontEndImages(GameData& data, TextArea& area)
{
    constexpr uint32_t kLogo = 6, kController = 9;
    for (uint32_t k = 0; k < img::kFrontEndImageCount; ++k) {
        char name[64];
        std::snprintf(name, sizeof name, "Media/Icons/icon%02u.png", k);
        const bool panel = k <= 2 || k == 5;
        data.files[name] = k == kLogo         ? DrawLogo()
                           : k == kController ? DrawController()
                           : panel            ? DrawPanelPiece(k)
                                              : DrawIcon(k);
        std::string guestPath = std::string("game:\\") + name;
        for (char& ch : guestPath)
            if (ch == '/')
                ch = '\\';
        data.image.put<uint32_t>(img::FrontEndImageNames.at(k), area.place(guestPath));
    }
}

} // namespace

// Start-up textures: intensities on the 0..255 scale, distances in texels.
void GenTextureConstants(ImageBuilder& image)
{
    image.put(img::TexUnitConstant, 1.0f);
    image.put(img::TexFullIntensity, 255.0f);
    image.put(img::TexRingCeiling, 1.5f); // ring peaks fold back from 255 to 128
    image.put(img::TexCrossScale, 8.0f);  // cross arms fade out over 8 texels
    image.put(img::TexGlowGain, 2.0f);    // a glow that ends at half the diagonal
    image.put(img::TexRingGain, 1.5f);
    image.put(img::TexRingScale, 2.0f);
    image.put(img::TexSquareScale, 32.0f); // and 32 stamps in groups 0 and 3
    image.put(img::TexFirstGroupGain, 3.0f);
    image.put(img::TexStampCountB, 12.0f);
    image.put(img::TexOriginConstant, 0.0f);
    image.put(img::TexRandomGainRange, 2.0f);
    image.put(img::TexTrailStepOffset, 2.0f); // steps of -2..2 texels per axis
    image.put(img::TexTrailStepRange, 4.0f);
    image.put(img::TexTrailIntensity, 255.0f);
    image.put(img::ParticleCentringFactor, 0.5f);
    image.put(img::ParticleDiagonal, 0.25f);
}

struct SampleParticles {
    int32_t count, group;
    float gain;
    uint32_t flags;
    float x, xSpread, y, ySpread, vx, vy, vxSpread, vySpread, phase, limit, step;
};

// Three particle textures: a spray of sparks, two mirrored fans, and a white
// diagonal streak that drifts apart.
void GenParticleTextures(ImageBuilder& image)
{
    const SampleParticles descriptors[] = {
        {64, 0, 24.0f, 0x00, 32, 8, 32, 8, 0, 0, 1.0f, 1.0f, 0.0f, 6.0f, 0.2f},
        {16, 1, 30.0f, 0x0F | 0x10 | 0x40, 32, 24, 32, 0, 0, 0, 1.0f, 0.5f, 0.0f, 3.0f, 0.1f},
        {16, 2, 30.0f, 0xC0, 32, 4, 32, 4, 0, 0, 0.8f, 0.8f, 1.0f, 4.0f, 0.15f},
        {32, -1, 40.0f, 0x03, 32, 48, 32, 48, 0, 0, 0.3f, 0.3f, 0.0f, 3.14f, 0.1f},
    };
    const struct {
        int32_t count, first;
    } entries[] = {{1, 0}, {2, 1}, {1, 3}, {0, 0}};
    const GuestAddr descriptorBase = img::ParticleTextureList + 8 * 4;
    for (uint32_t e = 0; e < 4; ++e) {
        image.put<int32_t>(img::ParticleTextureList + 8 * e, entries[e].count);
        image.put<uint32_t>(img::ParticleTextureList + 8 * e + 4,
                            descriptorBase + 60 * uint32_t(entries[e].first));
    }
    for (uint32_t d = 0; d < 4; ++d) {
        const SampleParticles& p = descriptors[d];
        const GuestAddr a = descriptorBase + 60 * d;
        image.put<int32_t>(a + 0, p.count);
        image.put<int32_t>(a + 4, p.group);
        image.put<float>(a + 8, p.gain);
        image.put<uint32_t>(a + 12, p.flags);
        const float floats[] = {p.x,        p.xSpread,  p.y,     p.ySpread, p.vx,  p.vy,
                                p.vxSpread, p.vySpread, p.phase, p.limit,   p.step};
        for (uint32_t f = 0; f < 11; ++f)
            image.put<float>(a + 16 + 4 * f, floats[f]);
    }
    static_assert(img::texture_layout::kParticles + 8 * 4 + 60 * 4 <=
                  img::texture_layout::kParticlesEnd);
}

void GenTextureTexts(ImageBuilder& image)
{
    image.put(img::TextureFailedText, "Texture creation failed");
    image.put(img::TextureBuffersFailedText, "Out of memory for the start-up textures");
}

void GenRender(GameData& data)
{
    ImageBuilder& image = data.image;
    TextArea area(image, img::render_layout::kSources, img::render_layout::kSourcesEnd,
                  "rendering layer's text area");
    GenMatrixConstants(image);
    GenBatcherConstants(image);
    GenModeConstants(image);
    GenMode27Blocks(image);
    GenShaderTexts(image, area);
    GenFailureTexts(image);
    GenFrontEndImages(data, area);
    GenTextureConstants(image);
    GenParticleTextures(image);
    GenTextureTexts(image);
}

} // namespace mkgamedata
