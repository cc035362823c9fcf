/*
 * Builds a PNG in memory. EncodePng puts a filter byte before each pixel row, StoredZlib wraps
 * those rows as a zlib stream, and PutChunk frames header, image data and end marker in the order
 * PNG requires. PutWord writes high byte first, as chunk fields and the closing zlib checksum
 * need, while stored block lengths go low byte first.
 */
#include "tools/mkgamedata/png_write.h"

#include <array>
#include <string_view>

namespace mkgamedata {

namespace {

uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc = 0)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // Inverting on entry and exit lets a finished CRC be passed back in to continue over more
    // bytes.
    crc = ~crc;
    for (uint8_t b : bytes)
        crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void PutWord(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

void PutChunk(std::vector<uint8_t>& out, std::string_view type, std::span<const uint8_t> data)
{
    PutWord(out, uint32_t(data.size()));
    // The CRC covers type and data together; the length above counts data alone.
    std::vector<uint8_t> body(type.begin(), type.end());
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    PutWord(out, Crc32(body));
}

// A zlib stream of stored deflate blocks.
std::vector<uint8_t> StoredZlib(std::span<const uint8_t> raw)
{
    std::vector<uint8_t> out = {0x78, 0x01};
    size_t pos = 0;
    // Runs once even for empty input, since the stream needs a final block.
    do {
        // Block lengths are 16-bit: 70000 bytes become blocks of 65535 and 4465, the second marked
        // last.
        size_t n = std::min<size_t>(raw.size() - pos, 65535);
        bool last = pos + n == raw.size();
        out.push_back(last ? 1 : 0);
        out.push_back(uint8_t(n));
        out.push_back(uint8_t(n >> 8));
        out.push_back(uint8_t(~n));
        out.push_back(uint8_t(~n >> 8));
        out.insert(out.end(), raw.begin() + long(pos), raw.begin() + long(pos + n));
        pos += n;
    } while (pos < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutWord(out, (b << 16) | a);
    return out;
}

} // namespace

// rgba must hold at least width * height * 4 bytes, because subspan does not check its range.
std::vector<uint8_t> EncodePng(uint32_t width, uint32_t height, std::span<const uint8_t> rgba)
{
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutWord(header, width);
    PutWord(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8-bit RGBA, no interlace
    PutChunk(out, "IHDR", header);
    std::vector<uint8_t> raw;
    raw.reserve(size_t(height) * (width * 4 + 1));
    for (uint32_t y = 0; y < height; ++y) {
        raw.push_back(0); // filter: none
        auto row = rgba.subspan(size_t(y) * width * 4, size_t(width) * 4);
        raw.insert(raw.end(), row.begin(), row.end());
    }
    PutChunk(out, "IDAT", StoredZlib(raw));
    PutChunk(out, "IEND", {});
    return out;
}

} // namespace mkgamedata
