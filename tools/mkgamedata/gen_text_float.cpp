// The floating texts' data: the dot-matrix font drawn from a small pixel font
// of our own (5 x 7 dots), the constants of their motion, reveal and fade, the
// style item template and the colour-cycle table; and the image folder's
// pictures.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/text/image_layout_text.h"
#include "game/text/string_rows.h"
#include "tools/mkgamedata/gamedata.h"
#include "tools/mkgamedata/gen_text_parts.h"
#include "tools/mkgamedata/png_write.h"

namespace mkgamedata {

namespace {

// Seven rows of five dots, bit 4 the leftmost.
struct PixelGlyph {
    uint32_t code;
    uint8_t rows[7];
};

const PixelGlyph kGlyphs[] = {
    {0, {0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F}},
    {' ', {0, 0, 0, 0, 0, 0, 0}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'.', {0, 0, 0, 0, 0, 0x0C, 0x0C}},
    {',', {0, 0, 0, 0, 0x0C, 0x04, 0x08}},
    {':', {0, 0x0C, 0x0C, 0, 0x0C, 0x0C, 0}},
    {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0, 0x04}},
    {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0, 0x04}},
    {'-', {0, 0, 0, 0x1F, 0, 0, 0}},
    {'+', {0, 0x04, 0x04, 0x1F, 0x04, 0x04, 0}},
    {'=', {0, 0, 0x1F, 0, 0x1F, 0, 0}},
    {'\'', {0x04, 0x04, 0x08, 0, 0, 0, 0}},
    {'/', {0, 0x01, 0x02, 0x04, 0x08, 0x10, 0}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},
    {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
    {'[', {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E}},
    {']', {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E}},
    {'<', {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02}},
    {'>', {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08}},
    {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}},
    {'#', {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A}},
    {0xE9, {0x02, 0x04, 0x0E, 0x11, 0x1F, 0x10, 0x0E}},   // e acute
    {0x20AC, {0x07, 0x08, 0x1E, 0x08, 0x1E, 0x08, 0x07}}, // euro sign
};

// The seven rows of a code's glyph, or null when the pixel font has none.
const uint8_t* PixelGlyphRows(uint32_t code)
{
    for (const PixelGlyph& g : kGlyphs)
        if (g.code == code)
            return g.rows;
    return nullptr;
}

constexpr uint32_t kPixelRows = 7;
constexpr uint32_t kPixelColumns = 5;
constexpr int32_t kVectorAdvance = 6;

std::string Word(uint32_t v)
{
    uint8_t raw[4];
    vell::StoreBE<uint32_t>(raw, v);
    return std::string(reinterpret_cast<const char*>(raw), 4);
}

std::string FloatWord(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return Word(bits);
}

// One glyph record {advance, rows, row pointers}; its row strings are placed
// first. Codes the pixel font lacks (lower case uses upper case) get an empty
// glyph that still advances the pen.
GuestAddr PlaceGlyph(uint32_t code, const PlaceText& place)
{
    const uint8_t* rows = PixelGlyphRows(code);
    if (!rows && code < 128 && std::islower(int(code)))
        rows = PixelGlyphRows(uint32_t(std::toupper(int(code))));
    std::string record = Word(uint32_t(kVectorAdvance));
    if (!rows || code == ' ') {
        record += Word(0);
        return place(record);
    }
    std::vector<GuestAddr> rowTexts;
    for (uint32_t r = 0; r < kPixelRows; ++r) {
        std::string row;
        for (uint32_t c = 0; c < kPixelColumns; ++c)
            row += (rows[r] >> (kPixelColumns - 1 - c)) & 1 ? '*' : ' ';
        // Trailing blanks can go: rows may have different lengths.
        row.erase(row.find_last_not_of(' ') + 1);
        rowTexts.push_back(place(row));
    }
    record += Word(kPixelRows);
    for (GuestAddr row : rowTexts)
        record += Word(row);
    return place(record);
}

void GenVectorFont(ImageBuilder& image, const PlaceText& place)
{
    GuestAddr empty = 0;
    for (uint32_t code = 0; code < img::kVectorGlyphCount; ++code) {
        bool known = PixelGlyphRows(code) != nullptr ||
                     (code < 128 && std::islower(int(code)) &&
                      PixelGlyphRows(uint32_t(std::toupper(int(code)))) != nullptr);
        GuestAddr glyph;
        if (known || code == ' ') {
            glyph = PlaceGlyph(code, place);
        } else {
            if (empty == 0)
                empty = PlaceGlyph(' ', place);
            glyph = empty;
        }
        image.put<uint32_t>(img::VectorFont.at(code), glyph);
    }
}

void GenFloatConstants(ImageBuilder& image)
{
    namespace k = img::float_text;
    image.put(k::Z, 0.0f);
    image.put(k::U, 1.0f);
    image.put(k::S, 16.0f); // also the dot font's line height
    image.put(k::D, 1.0);
    image.put(k::A, 255.0f);
    image.put(k::H, 0.5f);
    image.put(k::L, 1.0f);
    image.put(k::P, 9.0f);
    image.put(k::G, 0.3f);
    image.put(k::E, 0.05f);
    image.put(k::W, 0.5f);
    image.put(k::R, 0.5f);
    image.put(k::X, 0.5f);
    image.put(k::T, 2.0f);
    image.put(k::M, 1.0f);
    image.put(k::Q, -1.0f);
    image.put(k::F4, 1.5f);
    image.put(k::SX4, 0.02f);
    image.put(k::SX5, 0.03f);
    image.put(k::SY, 0.02f);
    image.put(k::C0, 0.06f);
    image.put(k::K, 1.0f / 16.0f);
}

void GenItemTemplate(ImageBuilder& image, const PlaceText& place)
{
    std::string item;
    item += FloatWord(0.08f) + FloatWord(0.08f);   // scales
    item += Word(0) + Word(0) + Word(0) + Word(0); // word 8, word 12, flags, word 20
    for (uint32_t colour : {0xFFFFFFFFu, 0xFFD040FFu, 0x40C0FFFFu, 0xFF4040FFu})
        item += Word(colour);
    item += Word(0) + FloatWord(0.0f) + FloatWord(0.0f) + Word(2); // word 40, offsets, align
    image.put(img::FloatItemTemplate, place(item));
    const uint32_t cycle[5] = {0xFF2020FF, 0xFFE020FF, 0x20FF40FF, 0x2080FFFF, 0xFF2020FF};
    image.put(img::CycleColours, std::span<const uint32_t>(cycle));
}

// A small picture of the image folder: diagonal stripes in two colours.
std::vector<uint8_t> DrawPicture(uint32_t seed)
{
    constexpr uint32_t kSize = 64;
    std::vector<uint8_t> rgba(kSize * kSize * 4);
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            bool stripe = ((x + y * (seed % 3 + 1)) / 8) % 2 == 0;
            uint8_t* p = &rgba[(y * kSize + x) * 4];
            p[0] = uint8_t(stripe ? 40 * seed : 255 - 30 * seed);
            p[1] = uint8_t(stripe ? 200 : 60 + 20 * seed);
            p[2] = uint8_t(stripe ? 255 - 40 * seed : 90);
            p[3] = 255;
        }
    return EncodePng(kSize, kSize, rgba);
}

// Pictures of the default image folder: the HUD panel's digits (pictures 1 to
// 10), sprites (11 to 29), its fixed picture (30), the values of the
// multiplier and lives (31 to 40) and the multiplier's frame (41).
constexpr uint32_t kFolderPictures = 41;
constexpr uint32_t kFirstDigitPicture = 1, kFixedPicture = 30, kFirstValuePicture = 31,
                   kFramePicture = 41;

// The width of the panel's pictures that it draws over a square of its own
// units (the multiplier, its frame and the lives): the panel's picture is
// stretched over the 16:9 screen, so a square of it shows 16:9 wide, and a
// picture 64 high and this wide shows its shapes as drawn.
constexpr uint32_t kPanelSquareWidth = 114;

// A digit of the pixel font, 48 x 64 in the middle of a picture the given
// width and 64 high, with a dark rim so that it reads over a bright
// playfield, in the given colour on a clear ground.
std::vector<uint8_t> DrawDigit(uint32_t digit, const uint8_t (&colour)[3], uint32_t width)
{
    constexpr uint32_t kH = 64, kCell = 8, kTop = 4;
    const uint32_t left = (width - kPixelColumns * kCell) / 2;
    const uint8_t* rows = PixelGlyphRows('0' + digit);
    auto dot = [&](int32_t x, int32_t y) {
        const int32_t col = (x - int32_t(left)) / int32_t(kCell),
                      row = (y - int32_t(kTop)) / int32_t(kCell);
        if (x < int32_t(left) || y < int32_t(kTop) || col >= int32_t(kPixelColumns) ||
            row >= int32_t(kPixelRows))
            return false;
        return ((rows[row] >> (kPixelColumns - 1 - uint32_t(col))) & 1u) != 0;
    };
    std::vector<uint8_t> rgba(width * kH * 4);
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &rgba[(y * width + x) * 4];
            if (dot(int32_t(x), int32_t(y))) {
                for (int c = 0; c < 3; ++c)
                    p[c] = colour[c];
                p[3] = 255;
                continue;
            }
            bool rim = false;
            for (int32_t dy = -2; dy <= 2 && !rim; ++dy)
                for (int32_t dx = -2; dx <= 2 && !rim; ++dx)
                    rim = dot(int32_t(x) + dx, int32_t(y) + dy);
            p[3] = rim ? 200 : 0;
        }
    return EncodePng(width, kH, rgba);
}

// A ring of the given colour on a clear ground, 64 across in the middle of a
// picture the given width and 64 high: the multiplier's frame, and with a
// dot inside the panel's fixed picture.
std::vector<uint8_t> DrawRing(const uint8_t (&colour)[3], bool dotInside, uint32_t width)
{
    constexpr uint32_t kSize = 64;
    std::vector<uint8_t> rgba(width * kSize * 4);
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const float dx = (float(x) + 0.5f - float(width) / 2.0f) / 32.0f,
                        dy = (float(y) + 0.5f) / 32.0f - 1.0f;
            const float r = std::sqrt(dx * dx + dy * dy);
            float a = std::clamp(1.0f - std::fabs(r - 0.8f) * 10.0f, 0.0f, 1.0f);
            if (dotInside)
                a = std::max(a, std::clamp((0.35f - r) * 10.0f, 0.0f, 1.0f));
            // The colour fades with the alpha too: the panel's drawing mode
            // adds the picture's colour as it is.
            uint8_t* p = &rgba[(y * width + x) * 4];
            for (int c = 0; c < 3; ++c)
                p[c] = uint8_t(float(colour[c]) * a);
            p[3] = uint8_t(255.0f * a);
        }
    return EncodePng(width, kSize, rgba);
}

// A sprite of the image folder for the world's target quads and the charge
// marker (file textures 5 and up): a glowing shape on a clear, black ground, a
// ring, a disc, a diamond or a cross in turn, in a colour of its own.
std::vector<uint8_t> DrawSprite(uint32_t n)
{
    constexpr uint32_t kSize = 64;
    static const uint8_t kColours[6][3] = {{255, 80, 64},  {255, 200, 40}, {80, 255, 120},
                                           {64, 160, 255}, {200, 90, 255}, {255, 255, 255}};
    const uint8_t* colour = kColours[n % 6];
    std::vector<uint8_t> rgba(kSize * kSize * 4);
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            const float dx = (float(x) + 0.5f) / 32.0f - 1.0f;
            const float dy = (float(y) + 0.5f) / 32.0f - 1.0f;
            const float r = std::sqrt(dx * dx + dy * dy);
            float inside = 0.0f; // 1 on the shape, falling off around it
            switch (n % 4) {
            case 0:
                inside = 1.0f - std::fabs(r - 0.65f) * 6.0f;
                break;
            case 1:
                inside = (0.8f - r) * 4.0f;
                break;
            case 2:
                inside = (0.8f - std::fabs(dx) - std::fabs(dy)) * 4.0f;
                break;
            default:
                inside = (0.2f - std::min(std::fabs(dx), std::fabs(dy))) * 6.0f * (r < 0.9f);
                break;
            }
            const float a = std::clamp(inside, 0.0f, 1.0f);
            // The colour fades with the alpha: the world draws these quads
            // adding their colour whatever the alpha, so a clear ground that
            // kept a colour would show as a flat square the size of the quad
            // (the flash where a piece of the ship breaks away grows to four
            // times the ship's width in front of the eye).
            uint8_t* p = &rgba[(y * kSize + x) * 4];
            for (int c = 0; c < 3; ++c)
                p[c] = uint8_t(float(colour[c]) * a);
            p[3] = uint8_t(255.0f * a);
        }
    return EncodePng(kSize, kSize, rgba);
}

// The HUD block, menus and message boxes: constants in the game camera's
// 1280 x 720 units about the centre of the screen, y down, hint and menu rows of the string table,
// the slow colour cycle and the HUD's style item.
void GenHudText(ImageBuilder& image, const PlaceText& place)
{
    namespace k = img::hud_text;
    image.put(k::Wd, 0.75f);
    image.put(k::S, 16.0f);
    image.put(k::C0, 0.06f);
    image.put(k::N, 1000.0f);
    image.put(k::B, 0.25f);
    // The HUD's hint ticker: a hint and the blanks that lead it fit in the
    // 1280 units the game camera sees (see the string table's hints).
    image.put(k::HS, 0.85f);
    image.put(k::MS, 1.0f);
    image.put(k::X, 0.5f);
    image.put(k::M, 1.0f);
    // The tutorial's "A: continue" stands near the bottom of the picture,
    // below the ship's tail, which trails down from the near rim (to some
    // 230 below the middle).
    image.put(k::PY, 275.0f);
    image.put(k::PC, 20.0f);
    image.put(k::PH, 32.0f);
    // The highlight behind the controller set-up's selected label is as tall
    // as the menus' highlight: the label's letters lie inside it.
    image.put(k::MH, 52.0f);
    // The dimming panel behind the pause menu and the results covers their
    // titles and footers.
    image.put(k::DW, 1240.0f);
    image.put(k::DH, 700.0f);
    // The help pages' box holds lines of about 36 characters.
    image.put(k::BW, 1000.0f);
    image.put(k::BH, 270.0f);
    image.put(k::BY, 0.0f);
    image.put(k::TY, -106.0f);
    image.put(k::BY0, -66.0f);
    image.put(k::BY7, -66.0f);
    image.put(k::K, 1.0f / 16.0f);
    for (uint32_t i = 0; i < img::kHintRows; ++i)
        image.put<uint32_t>(img::HintRowTable.at(i), text_row::HintRow(i));
    for (uint32_t code = 0; code < img::kMenuTextCodes; ++code)
        image.put<uint32_t>(img::MenuTextRowTable.at(code), text_row::kActionSpecial + code);
    const uint32_t slow[5] = {0x40A0FFFF, 0xA040FFFF, 0xFF40A0FF, 0x40FFA0FF, 0x40A0FFFF};
    image.put(img::SlowCycleColours, std::span<const uint32_t>(slow));
    std::string style;
    style += FloatWord(0.5f) + FloatWord(0.5f) + Word(0) + Word(0) + Word(0) + Word(0);
    for (uint32_t colour : {0xF0F0F0FFu, 0x10FFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu})
        style += Word(colour);
    style += Word(0) + FloatWord(0.0f) + FloatWord(0.0f) + Word(0);
    image.put(img::HudTextStyle, place(style));
}

} // namespace

void GenFloatingTexts(GameData& data, const PlaceText& place)
{
    GenVectorFont(data.image, place);
    GenFloatConstants(data.image);
    GenItemTemplate(data.image, place);
    GenHudText(data.image, place);
}

void GenFileTextures(GameData& data, const PlaceText& place)
{
    ImageBuilder& image = data.image;
    const GuestAddr patterns[] = {place("*.png"), place("*.jpg")};
    for (uint32_t i = 0; i < 2; ++i)
        image.put<uint32_t>(img::FilePatterns.at(i), patterns[i]);
    image.put<uint32_t>(img::FilePatterns.at(2), 0);
    image.put(img::ListingRoot, place("game:"));
    image.put(img::ListingPathPrefix, "\\Media\\");
    image.put(img::ListingSeparator, "\\");
    image.put(img::LoadingPathPrefix, "game:\\Media\\");
    image.put(img::LoadingSeparator, "\\");
    image.put(img::FixedPictureName, "game:\\Media\\qv.png");
    data.files["Media/qv.png"] = DrawPicture(0);
    // The folder lists its names in order: file texture n is picture n. The
    // world binds file texture (model slot + 1) to a target's quad and file
    // texture 13 to the charge marker.
    static const uint8_t kDigitColour[3] = {255, 255, 255}, kValueColour[3] = {255, 220, 60},
                         kFrameColour[3] = {255, 160, 40}, kFixedColour[3] = {80, 220, 255};
    for (uint32_t n = 1; n <= kFolderPictures; ++n) {
        const std::string name = std::string(n < 10 ? "picture0" : "picture") + std::to_string(n);
        std::vector<uint8_t> picture;
        if (n >= kFirstDigitPicture && n < kFirstDigitPicture + 10)
            picture = DrawDigit(n - kFirstDigitPicture, kDigitColour, 48);
        else if (n >= kFirstValuePicture && n < kFirstValuePicture + 10)
            picture = DrawDigit(n - kFirstValuePicture, kValueColour, kPanelSquareWidth);
        else if (n == kFramePicture)
            picture = DrawRing(kFrameColour, false, kPanelSquareWidth);
        else if (n == kFixedPicture)
            picture = DrawRing(kFixedColour, true, 64);
        else
            picture = DrawSprite(n);
        data.files["Media/Qiv/" + name + ".png"] = std::move(picture);
    }
}

} // namespace mkgamedata
