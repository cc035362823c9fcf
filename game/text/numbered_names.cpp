// Numbered names and the name lists that refer to them.
#include "game/text/numbered_names.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "game/text/text_records.h"
#include "platform/crt/crt.h"

namespace {

// Builds a block of equally sized name slots and a table of pointers to them, then uses that table
// to turn lists of name numbers into name pointers in place. Both addresses live in the text
// globals, so lists can be resolved only after a successful build. The row comparator at the end
// shares none of this.
constexpr uint32_t kNameBlockBytes = 160000;
// Fifteen characters and a NUL make the widest slot, 16 bytes, so 10,000 slots still fit the
// 160,000-byte block.
constexpr uint32_t kTemplateChars = 15;
// Four digits and a space replace the template's first five characters.
constexpr uint32_t kNumberChars = 5;

} // namespace

int32_t Text_BuildNumberedNames()
{
    text::TextGlobals& g = text::Globals();
    vell::GuestAddr block = crt::malloc(kNameBlockBytes);
    if (block == 0)
        return 1;
    vell::GuestAddr table = crt::malloc(uint32_t(kNumberedNameCount) * 4u);
    if (table == 0) {
        crt::free(block);
        return 3;
    }
    // Published only once both allocations have succeeded, so a failed build leaves the earlier
    // globals untouched.
    g.numberedNameBlock = block;
    g.numberedNameTable = table;

    vell::GuestMemory& memory = vell::Memory();
    char local[16] = {};
    std::string name = memory.readString(img::NumberedNameTemplate(), kTemplateChars);
    std::memcpy(local, name.data(), name.size());
    // A template shorter than the number and its space still gets whole
    // names: the slot holds at least those five characters.
    uint32_t length = std::max<uint32_t>(uint32_t(name.size()), kNumberChars);
    uint32_t slot = length + 1;
    uint8_t* names = memory.translate(block);
    for (int32_t n = 0; n < kNumberedNameCount; ++n) {
        std::string digits = memory.readString(Text_FormatDecimal16(n), 15);
        // Numbers stay below 10,000, so exactly four digits are copied and the template's tail
        // survives in local. With an eight-character template, slots are 9 bytes and name 42
        // starts at block + 378.
        std::memcpy(local, digits.data(), 4);
        local[4] = ' ';
        std::memcpy(names + uint32_t(n) * slot, local, length);
        names[uint32_t(n) * slot + length] = 0;
        memory.write<uint32_t>(table + 4u * uint32_t(n), block + uint32_t(n) * slot);
    }
    return 0;
}

void Text_ResolveNumberedNames(vell::GuestAddr list, int32_t maxCount)
{
    vell::GuestAddr table = text::Globals().numberedNameTable;
    if (table == 0)
        return; // the names were never built
    if (maxCount <= 0 || maxCount > kNumberedNameCount)
        maxCount = kNumberedNameCount;
    vell::GuestMemory& memory = vell::Memory();
    for (int32_t i = 0; i < maxCount; ++i) {
        vell::GuestAddr word = list + 4u * uint32_t(i);
        uint32_t number = 0;
        // An unreadable word also ends the list. Since 0 is the end mark, name 0 cannot be asked
        // for.
        if (!memory.read<uint32_t>(word, number) || number == 0 ||
            number >= uint32_t(kNumberedNameCount))
            return;
        memory.write<uint32_t>(word, memory.read<uint32_t>(table + 4u * number));
    }
}

void Text_ResolveInitNames()
{
    Text_ResolveNumberedNames(img::InitNameList, 0);
}

int32_t FrontEnd_CompareRows(vell::GuestAddr a, vell::GuestAddr b)
{
    vell::GuestMemory& memory = vell::Memory();
    uint32_t left = memory.read<uint32_t>(a + 8);
    uint32_t right = memory.read<uint32_t>(b + 8);
    // Gives ascending order: 5 against 7 yields -2. The sign is right as long as the two values
    // lie less than 2^31 apart.
    return int32_t(left - right);
}
