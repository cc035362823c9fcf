// Font loading and glyph look-up.
#include "game/text/font.h"

#include <cstring>
#include <string>

#include "game/core/game_log.h"
#include "game/core/hresult.h"
#include "game/render/render_access.h"
#include "game/text/font_metrics.h"
#include "platform/gfx/gfx.h"
#include "platform/gfx/gfx_tex.h"
#include "platform/sys/sys_files.h"
#include "platform/sys/sys_handles.h"
#include "platform/sys/sys_memory.h"
#include "runtime/log/logging.h"

namespace {

using namespace text;

// Reads a metrics file into a heap block, checks it, and fills a Font record whose map and glyph
// pointers are guest addresses inside that block, so the block has to live as long as the record
// is used. Parsing must come before the page texture load because it zeroes the whole record,
// texture word included. The texture's size then gives the inverse factors. FontGlyphFor later
// follows the stored addresses and relies on the bounds checked at parse time.
Font& FontAt(vell::GuestAddr font)
{
    return *vell::Memory().as<Font>(font);
}

} // namespace

int32_t Text_ParseFontMetrics(vell::GuestAddr fontAddr, vell::GuestAddr fileImage, uint32_t size)
{
    vell::GuestMemory& memory = vell::Memory();
    Font& font = FontAt(fontAddr);
    // Clearing first means a refused file leaves glyphCount at 0, for which FontGlyphFor returns
    // null, instead of pointers into an earlier image.
    std::memset(&font, 0, sizeof(Font));
    auto file = memory.span(fileImage, size);
    FontMetricsLayout layout;
    std::string reason;
    if (!file.data() || CheckFontMetrics(file, layout, reason) != FontMetricsCheck::Ok) {
        vell::Log(game_log::Text(), spdlog::level::err, "font metrics file refused: {}",
                  file.data() ? reason : std::string("file image outside guest memory"));
        return E_FAIL;
    }
    const uint8_t* bytes = file.data();
    // Header words are byte-swapped but not converted: LineStep in hud_text.cpp reinterprets the
    // bits of lineAdvance as a float.
    font.height = vell::LoadBE<uint32_t>(bytes + 4);
    font.metric1 = vell::LoadBE<uint32_t>(bytes + 8);
    font.metric2 = vell::LoadBE<uint32_t>(bytes + 12);
    font.lineAdvance = vell::LoadBE<uint32_t>(bytes + 16);
    font.xScale = img::TextUnit();
    font.yScale = img::TextUnit();
    font.penX = img::TextRest();
    font.penY = img::TextRest();
    font.highestChar = layout.highestChar;
    font.charMap = fileImage + kFontCharMapOffset;
    font.glyphCount = layout.glyphCount;
    font.glyphs = fileImage + layout.glyphsOffset;
    font.fileData = fileImage;
    return 0;
}

int32_t Text_LoadFont(vell::GuestAddr pageName, vell::GuestAddr metricsName,
                      vell::GuestAddr outFileImage, vell::GuestAddr fontAddr)
{
    vell::GuestMemory& memory = vell::Memory();
    uint32_t file = Sys_CreateFile(
        metricsName, vell::sys::kGenericRead, vell::sys::kShareRead, 0, vell::sys::kOpenExisting,
        vell::sys::kFileAttributeNormal | vell::sys::kFileFlagSequentialScan, 0);
    if (file == vell::sys::kInvalidHandle) {
        vell::Log(game_log::Text(), spdlog::level::err, "font metrics file {} not found",
                  memory.readString(metricsName, 260));
        return E_FAIL;
    }
    vell::GuestAddr block = 0;
    uint32_t bytesRead = 0;
    if (file != 0) {
        TextGlobals& g = Globals();
        // Zeroed first so that a size query that writes nothing reads as an empty file. Element 0
        // is the high half because guest memory is big-endian.
        g.fileSize[0] = 0;
        g.fileSize[1] = 0;
        Sys_GetFileSizeEx(file, kFileSizeAddr);
        uint32_t size = uint32_t(g.fileSize[1]);
        // A file of 4 GiB or more, or one whose size + 32 wraps, is not a font.
        if (g.fileSize[0] == 0u && size <= 0xFFFFFFFFu - 32)
            block = Sys_HeapAlloc(Sys_GetProcessHeap(), 0, size + 32);
        if (block != 0) {
            g.bytesRead = 0;
            if (Sys_ReadFile(file, block, size, kBytesReadAddr, 0) != 0)
                bytesRead = g.bytesRead;
            if (bytesRead != size)
                vell::Log(game_log::Text(), spdlog::level::err,
                          "font metrics file {}: {} of {} bytes read",
                          memory.readString(metricsName, 260), bytesRead, size);
        }
        Sys_CloseHandle(file);
    }
    memory.write<uint32_t>(outFileImage, block);
    if (block == 0)
        return 0;
    // The length passed is what was actually read, so a short file is checked against the bytes
    // present, not the unfilled rest of the block. A refusal skips the page load and still returns
    // 0.
    if (Text_ParseFontMetrics(fontAddr, block, bytesRead) < 0)
        return 0;

    Font& font = FontAt(fontAddr);
    vell::GuestAddr textureWord = fontAddr + uint32_t(offsetof(Font, texture));
    int32_t result = GfxTex_LoadTextureFromFile(
        render::Device(render::State()), pageName, vell::gfx::kSizeDefaultNonPow2,
        vell::gfx::kSizeDefaultNonPow2, 1, 0, vell::gfx::kFormatFromFile, 0, 0xFFFFFFFF, 0xFFFFFFFF,
        0, 0, 0, textureWord);
    if (result < 0 || font.texture == 0u) {
        font.texture = 0;
        vell::Log(game_log::Text(), spdlog::level::err, "font page {} not loaded",
                  memory.readString(pageName, 260));
        return E_FAIL;
    }
    Gfx_GetTextureLevelDesc(font.texture, 0, kLevelDescAddr);
    const vell::gfx::GfxSurfaceDesc& desc = *memory.as<vell::gfx::GfxSurfaceDesc>(kLevelDescAddr);
    float unit = img::TextUnit();
    font.invTexWidth = unit / float(uint32_t(desc.width));
    font.invTexHeight = unit / float(uint32_t(desc.height));
    return 0;
}

const FontGlyph* text::FontGlyphFor(const Font& font, uint32_t code)
{
    uint32_t count = font.glyphCount;
    if (count == 0 || font.glyphs == 0u || font.charMap == 0u)
        return nullptr;
    vell::GuestMemory& memory = vell::Memory();
    uint32_t glyph = 0;
    // Codes above highestChar would index past the map, so they keep glyph 0. With highestChar 255
    // and 100 glyphs, code 300 gives glyph 0, and so does code 65 if its map entry is 120.
    if (code <= uint32_t(uint16_t(font.highestChar)))
        glyph = vell::LoadBE<uint16_t>(memory.translate(font.charMap + 2 * code));
    if (glyph >= count)
        glyph = 0;
    return reinterpret_cast<const FontGlyph*>(
        memory.translate(font.glyphs + glyph * uint32_t(sizeof(FontGlyph))));
}

void text::LoadFonts()
{
    TextStateText& fields = TextFields();
    // Names come in pairs, page then metrics: font 1 uses entries 2 and 3. Results are ignored, so
    // one failed font does not stop the rest. The fonts share the word at kFileImageAddr, so a
    // later load overwrites it.
    for (uint32_t k = 0; k < img::kFontCount; ++k)
        Text_LoadFont(img::FontFileNames[2 * k], img::FontFileNames[2 * k + 1], kFileImageAddr,
                      FontAddr(k));
    fields.currentFont = FontAddr(0);
}
