/*
 * Collects the game image in memory and runs the generators that fill it. Writes end in putBytes
 * or, for constants already present, in a comparison by putShared; both go by the map of written
 * bytes kept beside the image. Sections are recorded separately as name, address and size. A
 * broken rule throws through Fail, so Build returns either a whole data set or nothing.
 */
#include "tools/mkgamedata/gamedata.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace mkgamedata {

ImageBuilder::ImageBuilder() : bytes_(kSize, 0), written_(kSize, false) {}

void ImageBuilder::Fail(const std::string& why)
{
    throw std::runtime_error("mkgamedata: " + why);
}

std::string ImageBuilder::Hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

void ImageBuilder::putBytes(GuestAddr addr, std::span<const uint8_t> bytes)
{
    // The sum is taken in 64 bits: in 32 bits, 0xFFFFFFF0 + 0x20 would wrap to 0x10 and pass the
    // check.
    if (addr < kBase || uint64_t(addr) + bytes.size() > uint64_t(kBase) + kSize)
        Fail("item at " + Hex(addr) + " lies outside the image");
    uint32_t offset = addr - kBase;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (written_[offset + i])
            Fail("byte " + Hex(uint32_t(addr + i)) + " written twice (overlapping items)");
        written_[offset + i] = true;
        bytes_[offset + i] = bytes[i];
    }
}

void ImageBuilder::putShared(GuestAddr addr, std::span<const uint8_t> bytes)
{
    if (addr < kBase || uint64_t(addr) + bytes.size() > uint64_t(kBase) + kSize)
        Fail("item at " + Hex(addr) + " lies outside the image");
    uint32_t offset = addr - kBase;
    bool all = true, none = true;
    // One written byte clears none, one unwritten byte clears all. A half-written range clears
    // both and fails below, even if the bytes present agree; an empty one leaves both true.
    for (size_t i = 0; i < bytes.size(); ++i)
        (written_[offset + i] ? none : all) = false;
    if (none) {
        putBytes(addr, bytes);
        return;
    }
    if (!all || !std::equal(bytes.begin(), bytes.end(), bytes_.begin() + offset))
        Fail("constant at " + Hex(addr) + " written twice with different values");
}

void ImageBuilder::putText(GuestAddr addr, std::string_view text, uint32_t capacity)
{
    // The terminator counts: 7 characters fit a capacity of 8, 8 do not. Capacity left over stays
    // unwritten.
    if (text.size() + 1 > capacity)
        Fail("text at " + Hex(addr) + " does not fit its " + std::to_string(capacity) + " bytes");
    std::vector<uint8_t> raw(text.begin(), text.end());
    raw.push_back(0);
    putBytes(addr, raw);
}

void ImageBuilder::putWideText(GuestAddr addr, std::u16string_view text, uint32_t capacityUnits)
{
    if (text.size() + 1 > capacityUnits)
        Fail("wide text at " + Hex(addr) + " does not fit");
    std::vector<uint8_t> raw;
    for (char16_t c : text) {
        // High byte first, so 'A' (0x0041) is stored as 00 41.
        raw.push_back(uint8_t(c >> 8));
        raw.push_back(uint8_t(c));
    }
    raw.push_back(0);
    raw.push_back(0);
    putBytes(addr, raw);
}

GuestAddr ImageBuilder::addSection(std::string_view name, std::span<const uint8_t> data,
                                   uint32_t align)
{
    // Rounds up to the alignment, which must be a power of two for the mask to work: with 16,
    // 0x82000005 becomes 0x82000010.
    GuestAddr addr = (nextSection_ + align - 1) & ~(align - 1);
    if (uint64_t(addr) + data.size() > img::region::kSectionsEnd)
        Fail("sections region full at section " + std::string(name));
    putBytes(addr, data);
    nextSection_ = addr + uint32_t(data.size());
    addSectionAt(name, addr, uint32_t(data.size()));
    return addr;
}

// Records the range without looking at whether its bytes were written.
void ImageBuilder::addSectionAt(std::string_view name, GuestAddr addr, uint32_t size)
{
    if (name.empty() || name.size() > 8)
        Fail("section name '" + std::string(name) + "' must have 1 to 8 characters");
    for (const Section& s : sections_)
        if (s.name == name)
            Fail("section '" + std::string(name) + "' added twice");
    if (addr < kBase || uint64_t(addr) + size > uint64_t(kBase) + kSize)
        Fail("section '" + std::string(name) + "' lies outside the image");
    sections_.push_back(Section{std::string(name), addr, size});
}

GameData Build()
{
    // The order matters: addSection places each section after the previous one, so moving a
    // generator can move section addresses.
    GameData data;
    GenPlatform(data);
    GenCore(data);
    GenCorePhases(data);
    GenCoreMain(data);
    GenServices(data);
    GenRender(data);
    GenText(data);
    GenSound(data);
    GenDisplay(data);
    GenDisplayScenes(data);
    GenWorld(data);
    GenElements(data);
    GenElementsB(data);
    GenSurfaceElement(data);
    GenRenderStateElement(data);
    GenDotTextElement(data);
    GenGeometryElements(data);
    GenPlayerElement(data);
    GenSetPieceAndHud(data);
    GenFrontEnd(data);
    GenImageHeader(data);
    return data;
}

} // namespace mkgamedata
