// Layer-set runs per second on a full set: eight layers of eight elements, each
// element with its 32 source lanes and a binding, over the recording device
// without retention. Handlers are not registered, so this measures the
// dispatcher, the sources, the bindings, the channel recording and the
// render-target steps themselves.
#include <benchmark/benchmark.h>

#include <vector>

#include "game/core/game_state.h"
#include "game/display/element_types.h"
#include "game/display/layer_set.h"
#include "tests/support/render_fixture.h"

namespace {

using vell::test::RenderFixture;

void BM_LayerSetRun(benchmark::State& bench)
{
    RenderFixture game(false);
    ElementType_ClearAll();
    Display_RegisterElementTypes();
    std::vector<uint8_t> description;
    for (int layer = 0; layer < 8; ++layer) {
        description.push_back(0x00); // the clock
        for (int e = 1; e < 8; ++e)
            description.push_back(uint8_t(2 + e));
        description.push_back(0xFF);
    }
    description.push_back(0xFE);
    GuestAddr bytes = game.memory.heap().alloc(uint32_t(description.size()));
    game.memory.writeBytes(bytes, description);
    GuestAddr set = game.block + gs::MainLayerSet;
    LayerSet_Build(bytes, set);
    LayerSet_Start(set);
    int32_t frame = 0;
    for (auto _ : bench) {
        game.state[gs::FrameCounter] = frame++;
        LayerSet_Run(set);
    }
    bench.SetItemsProcessed(bench.iterations() * 64);
    ElementType_ClearAll();
}
BENCHMARK(BM_LayerSetRun);

} // namespace
