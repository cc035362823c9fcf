// Fuzz entry point of the title's award list: any byte string is refused or
// read into at most the largest number of awards, each name and description
// within its field, and an accepted list writes back to the same entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/online/award_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto list = vell::online::ParseAwardList(std::span<const uint8_t>(data, size));
    if (!list)
        return 0;
    if (list->size() > vell::online::kMostAwards ||
        4 + list->size() * vell::online::kAwardEntrySize > size)
        std::abort();
    for (const vell::online::AwardInfo& a : *list)
        if (a.name.size() > vell::online::kAwardNameSize ||
            a.description.size() > vell::online::kAwardDescriptionSize)
            std::abort();
    const auto again = vell::online::ParseAwardList(vell::online::AwardListSection(*list));
    if (!again || again->size() != list->size())
        std::abort();
    for (size_t i = 0; i < list->size(); ++i)
        if ((*again)[i].id != (*list)[i].id || (*again)[i].name != (*list)[i].name ||
            (*again)[i].description != (*list)[i].description)
            std::abort();
    return 0;
}
