// Fuzz entry point of the readers of a database's version from its files:
// any bytes, read as a database's first page, a write-ahead log and a
// rollback journal, are refused or read without a byte read past their end.
// The same bytes are read again as a log sealed the way SQLite writes one
// (salts and checksums made to hold) and as a journal with a valid header,
// so that the frames and records behind the checks are walked too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "platform/online/database_header.h"
#include "tests/platform/online/sealed_log.h"

namespace {

using namespace vell::online;

void ReadAll(const std::string& bytes)
{
    const ReadAt read = [&bytes](uint64_t offset, std::span<uint8_t> into) {
        if (offset > bytes.size() || into.size() > bytes.size() - offset)
            std::abort();
        std::memcpy(into.data(), bytes.data() + offset, into.size());
        return true;
    };
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto page = HeaderOfFirstPage(std::span(data, bytes.size()));
    if (page && bytes.size() < 100)
        std::abort();
    (void)HeaderInLog(read, bytes.size());
    (void)HeaderInJournal(read, bytes.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    ReadAll(bytes);
    std::string sealed = bytes;
    vell::test::SealLog(sealed);
    ReadAll(sealed);
    if (bytes.size() >= 28) {
        // The journal's magic, a sector of 512 bytes and pages of 512.
        const uint8_t header[] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
        std::memcpy(bytes.data(), header, sizeof header);
        const uint8_t sizes[] = {0, 0, 2, 0, 0, 0, 2, 0};
        std::memcpy(bytes.data() + 20, sizes, sizeof sizes);
        ReadAll(bytes);
    }
    return 0;
}
