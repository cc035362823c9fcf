// The title's list of awards: a named section "awards" of the title image
// (one of its resources), read by the online services to show every award,
// unlocked or not, with its name and points. Big-endian:
//   u32 count (at most kMostAwards), then count entries of 136 bytes:
//   u32 award id, u32 points, 32-byte name, 96-byte description (each text
//   NUL-padded; a text that fills its field has no NUL).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vell::online {

inline constexpr const char* kAwardListSection = "awards";
inline constexpr uint32_t kAwardEntrySize = 136;
inline constexpr uint32_t kAwardNameSize = 32;
inline constexpr uint32_t kAwardDescriptionSize = 96;
inline constexpr uint32_t kMostAwards = 256;

struct AwardInfo {
    uint32_t id = 0;
    uint32_t points = 0;
    std::string name;
    std::string description;
};

namespace award_list_detail {
inline uint32_t Load(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline void Store(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}
inline std::string Text(const uint8_t* p, uint32_t size)
{
    uint32_t n = 0;
    while (n < size && p[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}
inline void PutText(std::vector<uint8_t>& out, const std::string& text, uint32_t size)
{
    for (uint32_t i = 0; i < size; ++i)
        out.push_back(i < text.size() ? uint8_t(text[i]) : 0);
}
} // namespace award_list_detail

// The section's bytes for the awards (names and descriptions cut to their
// fields).
inline std::vector<uint8_t> AwardListSection(const std::vector<AwardInfo>& awards)
{
    using namespace award_list_detail;
    std::vector<uint8_t> out;
    Store(out, uint32_t(awards.size()));
    for (const AwardInfo& a : awards) {
        Store(out, a.id);
        Store(out, a.points);
        PutText(out, a.name, kAwardNameSize);
        PutText(out, a.description, kAwardDescriptionSize);
    }
    return out;
}

// The awards of a section; nothing when the section is shorter than its count
// says or the count is above kMostAwards.
inline std::optional<std::vector<AwardInfo>> ParseAwardList(std::span<const uint8_t> bytes)
{
    using namespace award_list_detail;
    if (bytes.size() < 4)
        return std::nullopt;
    const uint32_t count = Load(bytes.data());
    if (count > kMostAwards || bytes.size() < 4 + uint64_t(count) * kAwardEntrySize)
        return std::nullopt;
    std::vector<AwardInfo> out;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = bytes.data() + 4 + kAwardEntrySize * i;
        out.push_back({Load(e), Load(e + 4), Text(e + 8, kAwardNameSize),
                       Text(e + 8 + kAwardNameSize, kAwardDescriptionSize)});
    }
    return out;
}

} // namespace vell::online
