// What the sound tests share: the sample image in fresh guest memory, an offline
// audio system made current, a game data root on disk holding the sample sound
// content, and the game functions of the function map installed.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "game/sound/image_layout_sound.h"
#include "game/sound/sound.h"
#include "game/sound/sound_state.h"
#include "generated/default/quorvandelle_pch.h"
#include "platform/audio/audio_layer.h"
#include "runtime/audio/audio_system.h"
#include "runtime/kernel/data_roots.h"
#include "tests/support/game_fixture.h"
#include "tests/support/test_folder.h"

namespace vell::test {

struct SoundFixture : ::testing::Test, GameFixture {
    SoundFixture()
    {
        system->MakeCurrent();
        InstallGuestFunctionTable(memory, g_GuestFunctionMap, nullptr);
        roots = {base / "game", base / "user", base / "cache"};
        for (const auto& dir : {roots.gameData, roots.userData, roots.cache})
            std::filesystem::create_directories(dir);
        for (const auto& [path, bytes] : SampleData().files)
            if (path.starts_with("sound/"))
                WriteGameFile(path, bytes);
        kernel::SetDataRoots(roots);
    }
    ~SoundFixture()
    {
        AudioLayer_ReleaseEngine();
        kernel::SetDataRoots({});
    }

    void WriteGameFile(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        const auto file = roots.gameData / path;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // Sound_Initialize with the three file names of the image.
    int32_t InitializeSound()
    {
        return Sound_Initialize(img::SoundSettingsFile.addr, img::SoundWaveBankFile.addr,
                                img::SoundSoundBankFile.addr);
    }

    // Renders whole 256-frame packets of the mix (interleaved stereo).
    std::vector<float> Render(uint32_t frames)
    {
        frames = (frames + 255) / 256 * 256;
        std::vector<float> out(size_t(frames) * 2);
        system->renderOffline(out.data(), frames);
        return out;
    }

    GuestAddr Word(uint32_t value = 0)
    {
        const GuestAddr addr = memory.heap().alloc(4, 4);
        memory.write<uint32_t>(addr, value);
        return addr;
    }

    std::unique_ptr<audio::AudioSystem> system = audio::AudioSystem::CreateOffline();
    TestFolder folder{"vell-sound"};
    std::filesystem::path base = folder.path();
    GuestPathRoots roots;
};

// Mean square of the samples.
inline double Energy(const std::vector<float>& out)
{
    double sum = 0.0;
    for (float s : out)
        sum += double(s) * s;
    return out.empty() ? 0.0 : sum / double(out.size());
}

} // namespace vell::test
