// SourceFunctionTable: the 56 source kinds. The functions are the shared game
// services' value sources; kind 9 is the identity.
#include <array>

#include "game/display/sources.h"
#include "game/services/value_sources.h"

namespace {

float Source_Identity(float phase)
{
    return phase;
}

// Stands in for the value sources the shared services have not published yet:
// every such kind gives 0.
float Placeholder_ValueSource(float /*phase*/)
{
    return 0.0f;
}

constexpr std::array<SourceFn, kSourceKindCount> MakeTable()
{
    std::array<SourceFn, kSourceKindCount> table{};
    table.fill(Placeholder_ValueSource);
    table[0] = Source_Sine;
    table[9] = Source_Identity;
    return table;
}

constexpr std::array<SourceFn, kSourceKindCount> kSourceFunctionTable = MakeTable();

} // namespace

SourceFn Source_Function(int32_t kind)
{
    if (kind < 0 || kind >= kSourceKindCount)
        return nullptr;
    return kSourceFunctionTable[size_t(kind)];
}
