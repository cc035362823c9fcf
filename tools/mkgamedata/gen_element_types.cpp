// The render-state element's two constants, and the parametric surface
// element's data: the constants of sampling and normals,
// the formula constants (the small integers, halves, thirds, roots and angles of
// the classical surfaces) and each shape's parameter ranges.
#include <numbers>
#include <string>

#include "game/elements/dot_text/dot_text.h"
#include "game/elements/render_state/render_state_element.h"
#include "game/elements/surface3/image_layout_surface3.h"
#include "tools/mkgamedata/gamedata.h"

namespace mkgamedata {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

struct Range {
    float uStart, uEnd, vStart, vEnd;
};

const Range kShapeRanges[img::kSurfaceShapeKinds] = {
    {-1, 1, -1, 1},                  // plane
    {-1, 1, -1, 1},                  // cubic graph
    {-4.3f, 4.3f, 0.05f, 3},         // Kuen
    {-0.4f, 0.4f, 0, 2 * kPi},       // Moebius strip
    {0, kPi, 0, kPi},                // Roman surface
    {-kPi, kPi, -1.5f, 1.5f},        // Catalan
    {-kPi, kPi, -1, 1},              // catenoid and helicoid
    {-0.6f, 0.6f, 0, 2 * kPi},       // Henneberg
    {-1.5f, 1.5f, -1.5f, 1.5f},      // Enneper
    {0, kPi, 0, kPi},                // Boy
    {0, kPi, 0, 2 * kPi},            // sphere image
    {0, 2 * kPi, 0, 2 * kPi},        // coiled horn
    {0, 2 * kPi, 0, 2 * kPi},        // figure-eight ring
    {0, 2 * kPi, 0, 2 * kPi},        // Klein bottle
    {0, 2 * kPi, -kPi / 2, kPi / 2}, // sphere
    {0, 2 * kPi, 0, 2 * kPi},        // three-phase shell
    {0, 2 * kPi, 0, kPi},            // Lissajous shell
};

} // namespace

void GenSurfaceElement(GameData& data)
{
    ImageBuilder& image = data.image;
    namespace k = img::surface3;
    image.put(k::Ks, 17.0f);
    image.put(k::Pb, 0.5);
    image.put(k::Pc, 2.0 * std::numbers::pi);
    image.put(k::G0, 0.0f);
    image.put(k::Gd, 1.0f / 32.0f);
    image.put(k::Jk, 1.0f);
    image.put(k::Kc, 0.25f);
    image.put(k::Td, 1.0f / 29.0f);
    image.put(k::Nt0, 0.5f);
    image.put(k::Ndt, 0.25);
    image.put(k::Nmin, 0.001);
    image.put(k::Ca, 2.0f);
    image.put(k::Cb, 0.5f);
    image.put(k::Cc, 4.0f);
    image.put(k::Cd, 3.0f);
    image.put(k::Ce, 2.0);
    image.put(k::Cf, 1.0f);
    image.put(k::Cg, 0.1f);
    image.put(k::Ch, kPi);
    image.put(k::Ci, 6.0f);
    image.put(k::Cj, 16.0f);
    image.put(k::Ck, 0.5f);
    image.put(k::Cl, 1.0f);
    image.put(k::Cm, 3.0);
    image.put(k::Cn, 1.0f / 3.0f);
    image.put(k::Co, 2.0f / 3.0f);
    image.put(k::Cp, 0.5f);
    image.put(k::Cq, 1.0);
    image.put(k::Cr, 1.0);
    image.put(k::Cs, 1.0f);
    image.put(k::Ct, 1.0);
    image.put(k::Cu, 0.5f);
    image.put(k::Cv, 4.0f * kPi / 3.0f);
    image.put(k::Cw, 2.0f * kPi / 3.0f);
    image.put(k::Cx, 2.0f);
    image.put(k::Cy, 0.3);
    for (uint32_t kind = 0; kind < img::kSurfaceShapeKinds; ++kind) {
        GuestAddr record = img::surface3_layout::kShapeTable + kind * img::kShapeRecordSize;
        const Range& r = kShapeRanges[kind];
        image.put<float>(record, r.uStart);
        image.put<float>(record + 4, r.uEnd);
        image.put<float>(record + 8, r.vStart);
        image.put<float>(record + 12, r.vEnd);
    }
    // The jitter values are drawn on the first frame an element draws.
    image.put<uint32_t>(img::surface3_layout::kJitterFlag, 1);
}

void GenDotTextElement(GameData& data)
{
    namespace k = img::dot_text_layout;
    ImageBuilder& image = data.image;
    TextArea texts(image, k::kTexts, k::kTextsEnd, "dot-matrix text element's text area");
    // Indexed by the phase machine's screen word: 0 on the title menu, 1
    // after a game over, 2 from the start choice on, 3 at the end of the
    // tutorial, 4 after the hundredth level; nothing selects 5. Each is one line, to fit
    // above the texts of the screens that show it.
    const char* const messages[k::kMessageCount] = {"PRESS START", "GAME OVER", "GET READY",
                                                    "WELL DONE",   "ALL CLEAR", "BONUS"};
    for (uint32_t i = 0; i < k::kMessageCount; ++i)
        image.put<uint32_t>(k::MessageTexts.at(i), texts.place(messages[i]));
    // The style template: colours the element replaces, no offsets, centred.
    std::string style(56, '\0');
    style[0x37] = 2;
    image.put(k::StyleTemplate, texts.place(style));
    image.put(k::TextScale, 0.05f);
    image.put(k::AngleScale, 1.0f);
    image.put(k::DotScale, 0.02f);
    image.put(k::PointSizeScale, 4.0f);
    image.put(k::LineGap, 0.5);
    image.put(k::WaveOffsetScale, 0.1f);
    image.put(k::WaveOffsetScale2, 1.0f);
    image.put(k::WaveFreq, 1.0);
    image.put(k::WaveBias, 1.0);
    image.put(k::WaveGain, 0.5);
    image.put(k::DepthAmp, 0.1f);
    image.put(k::DepthScale, 1.0f);
    image.put(k::AlphaScale, 255.0f);
}

void GenRenderStateElement(GameData& data)
{
    data.image.put(img::render_state_element::K2, 0.5f);
    data.image.put(img::render_state_element::K3, 2.0f);
}

} // namespace mkgamedata
