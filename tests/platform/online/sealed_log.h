// Seals a write-ahead log's bytes as SQLite writes them: the header's salts
// copied into every whole frame and the header's and frames' running
// checksums computed again, so that a test or a fuzz input that changed a
// frame (its page, its page number, its commit mark) still has a log SQLite
// takes, up to where the change itself stops it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace vell::test {

inline void SealLog(std::string& log)
{
    auto byte = [&log](size_t at) { return uint32_t(uint8_t(log[at])); };
    auto big = [&](size_t at) {
        return byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
    };
    auto put = [&log](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            log[at + size_t(i)] = char(value >> (24 - 8 * i));
    };
    if (log.size() < 32)
        return;
    const bool bigEndian = (big(0) & 1) != 0;
    const uint32_t pageSize = big(8);
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return;
    uint32_t first = 0;
    uint32_t second = 0;
    auto add = [&](size_t from, size_t to) {
        for (size_t at = from; at + 8 <= to; at += 8) {
            const uint32_t a = bigEndian ? big(at) : __builtin_bswap32(big(at));
            const uint32_t b = bigEndian ? big(at + 4) : __builtin_bswap32(big(at + 4));
            first += a + second;
            second += b + first;
        }
    };
    add(0, 24);
    put(24, first);
    put(28, second);
    const size_t frame = 24 + size_t(pageSize);
    for (size_t at = 32; at + frame <= log.size(); at += frame) {
        std::memcpy(log.data() + at + 8, log.data() + 16, 8);
        add(at, at + 8);
        add(at + 24, at + frame);
        put(at + 16, first);
        put(at + 20, second);
    }
}

} // namespace vell::test
