// Image loading: parsing the sample default.xex and placing it in guest memory.
#include <benchmark/benchmark.h>

#include "runtime/image/loaded_module.h"
#include "runtime/memory/address_map.h"
#include "tools/mkgamedata/xex_writer.h"

namespace {

// Built on the first call and kept for the whole process, so both benchmarks read the same bytes.
const std::vector<uint8_t>& SampleXex()
{
    static const std::vector<uint8_t> xex = mkgamedata::BuildDefaultXex(mkgamedata::Build());
    return xex;
}

void BM_ParseSampleXex(benchmark::State& state)
{
    // Fetched before the loop, which keeps building the sample out of the timing.
    const std::vector<uint8_t>& xex = SampleXex();
    for (auto _ : state) {
        vell::Xex2ParseResult r = vell::ParseXex2(xex);
        benchmark::DoNotOptimize(r);
    }
    // Counts the size of the image in memory, not the length of the file parsed.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(vell::guest_map::kImageSize));
}
BENCHMARK(BM_ParseSampleXex);

void BM_LoadSampleXexIntoGuestMemory(benchmark::State& state)
{
    const std::vector<uint8_t>& xex = SampleXex();
    // One guest memory serves all iterations, so its set-up is not timed and every load goes to
    // the same region.
    vell::GuestMemory memory;
    const vell::ImageRegion region{vell::guest_map::kImageBase, vell::guest_map::kImageSize};
    for (auto _ : state) {
        vell::ModuleLoadResult r = vell::LoadXexModule(memory, xex, "default.xex", region);
        if (!r.module)
            state.SkipWithError(r.error.c_str());
        // The result is destroyed at the end of each pass, so releasing it is part of the measured
        // time.
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_LoadSampleXexIntoGuestMemory);

} // namespace

BENCHMARK_MAIN();
