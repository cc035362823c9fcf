// The sample game data: the game image and every content file, built in memory.
// `mkgamedata OUTDIR` writes it to disk; tests use it directly.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/core/image_layout.h"

namespace mkgamedata {

using vell::GuestAddr;

// The batcher's width factor of thick lines, which is also the trails' first
// step (gen_render.cpp, gen_services.cpp).
inline constexpr float kProjectedWidthScale = 1.0f / 128.0f;

// A level's target score (level from 0): the rank threshold the results and
// the tally name as its "Target" (gen_text.cpp), and the level chart's
// reference curve (gen_set_piece.cpp).
inline constexpr int32_t LevelTargetScore(uint32_t level)
{
    return 10000 * int32_t(level + 1);
}

struct GameData;

// The game image (guest 0x82000000, 0x440000 bytes) as it is being written. Every
// write is checked against the image's bounds, and writing a byte twice is an
// error, so that two subsystems placing items at the same address are caught
// when the data is generated.
class ImageBuilder {
  public:
    static constexpr GuestAddr kBase = vell::guest_map::kImageBase;
    static constexpr uint32_t kSize = vell::guest_map::kImageSize;

    struct Section {
        std::string name; // 1..8 characters
        GuestAddr address;
        uint32_t size;
    };

    ImageBuilder();

    template <class T> void put(GuestAddr addr, T value)
    {
        uint8_t raw[sizeof(T)];
        vell::StoreBE<T>(raw, value);
        putBytes(addr, raw);
    }
    // A constant of the image. Several subsystems read some constants at the same
    // fixed address (the zero and unit values, the centring factor): each may
    // write it, as long as they all write the same value.
    template <class T> void put(img::ImageValue<T> item, T value)
    {
        uint8_t raw[sizeof(T)];
        vell::StoreBE<T>(raw, value);
        putShared(item.addr, raw);
    }
    template <class T, uint32_t N> void put(img::ImageTable<T, N> table, std::span<const T> values)
    {
        if (values.size() > N)
            Fail("table at " + Hex(table.addr) + " given too many values");
        for (uint32_t i = 0; i < values.size(); ++i)
            put<T>(table.at(i), values[i]);
    }
    template <uint32_t C> void put(img::ImageText<C> item, std::string_view text)
    {
        putText(item.addr, text, C);
    }
    void putBytes(GuestAddr addr, std::span<const uint8_t> bytes);
    // Bytes that may already be there, but only with the same values.
    void putShared(GuestAddr addr, std::span<const uint8_t> bytes);
    // A NUL-terminated text that must fit in capacity bytes with its terminator.
    void putText(GuestAddr addr, std::string_view text, uint32_t capacity);
    // A NUL-terminated big-endian UTF-16 text.
    void putWideText(GuestAddr addr, std::u16string_view text, uint32_t capacityUnits);

    // A named section whose bytes the generator places in the sections region.
    GuestAddr addSection(std::string_view name, std::span<const uint8_t> data, uint32_t align = 16);
    // A named section over bytes already written at a fixed address.
    void addSectionAt(std::string_view name, GuestAddr addr, uint32_t size);

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    const std::vector<Section>& sections() const { return sections_; }

    GuestAddr entryPoint = img::guest_fn::kStartup;
    uint32_t titleId = 0x51560801;

    [[noreturn]] static void Fail(const std::string& why);
    static std::string Hex(uint32_t v);

  private:
    friend std::vector<uint8_t> SaveGameData(const GameData& data);
    friend bool LoadBlock(std::span<const uint8_t> blob, GameData& data, std::string& error,
                          bool withFiles);

    std::vector<uint8_t> bytes_;
    std::vector<bool> written_;
    std::vector<Section> sections_;
    GuestAddr nextSection_ = img::region::kSections;
};

// Places NUL-terminated texts one after another (4-byte aligned) in a region of
// the image that a subsystem keeps for its texts.
class TextArea {
  public:
    TextArea(ImageBuilder& image, GuestAddr begin, GuestAddr end, std::string name)
        : image_(image), next_(begin), end_(end), name_(std::move(name))
    {
    }
    GuestAddr place(const std::string& text)
    {
        GuestAddr addr = next_;
        uint32_t size = uint32_t(text.size()) + 1;
        if (uint64_t(addr) + size > end_)
            ImageBuilder::Fail(name_ + " is full");
        image_.putText(addr, text, size);
        next_ = (addr + size + 3) & ~3u;
        return addr;
    }

  private:
    ImageBuilder& image_;
    GuestAddr next_;
    GuestAddr end_;
    std::string name_;
};

struct GameData {
    ImageBuilder image;
    // Content files by path relative to the game data root ('/' separated).
    std::map<std::string, std::vector<uint8_t>> files;
};

// Builds the whole sample data set. Deterministic.
GameData Build();

// The whole data set as one block of bytes (host byte order, for this build of
// the program only), and the data set back from such a block. Building the
// data takes a while, so tests read a block the build wrote once. Load is false
// with a reason, leaving data as it was, when the block is not a whole one.
std::vector<uint8_t> SaveGameData(const GameData& data);
bool LoadGameData(std::span<const uint8_t> blob, GameData& data, std::string& error);
// The image alone from such a block (no files, the rest of the block unread),
// for a test that needs only the game image.
bool LoadGameImage(std::span<const uint8_t> blob, GameData& data, std::string& error);
// Both: the block read with or without its files.
bool LoadBlock(std::span<const uint8_t> blob, GameData& data, std::string& error, bool withFiles);

// One step per subsystem, each in gen_<subsystem>.cpp.
void GenPlatform(GameData& data);
void GenCore(GameData& data);
void GenCorePhases(GameData& data); // the in-game phase machine's items
void GenCoreMain(GameData& data);
void GenServices(GameData& data);
void GenRender(GameData& data);
void GenText(GameData& data);
void GenSound(GameData& data);
void GenDisplay(GameData& data);
void GenDisplayScenes(GameData& data); // scenes and the display engine's own element types
void GenWorld(GameData& data);
void GenElements(GameData& data);
void GenElementsB(GameData& data);          // element types 1, 10, 11, 16 and 18
void GenSurfaceElement(GameData& data);     // element type 3
void GenRenderStateElement(GameData& data); // element type 33
void GenDotTextElement(GameData& data);     // element type 21
void GenGeometryElements(GameData& data);   // element types 2, 15, 22, 23, 26, 27
void GenPlayerElement(GameData& data);      // element types 13 and 17
void GenSetPieceAndHud(GameData& data);     // element types 24, 34 and 20
void GenFrontEnd(GameData& data);
// Last: the PE header at the image base (xex_writer.cpp), naming the entry point.
void GenImageHeader(GameData& data);

} // namespace mkgamedata
