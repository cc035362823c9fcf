// The front end over a recording back end, the sample image's texts and the
// online services on a database of the test's own, with the default users
// (user 0 signed in online).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "game/core/front_end_context.h"
#include "game/core/game_state_fields.h"
#include "game/frontend/frontend.h"
#include "game/frontend/frontend_globals.h"
#include "game/frontend/frontend_internal.h"
#include "game/text/font.h"
#include "game/text/sections.h"
#include "platform/online/online.h"
#include "platform/sys/sys_requests.h"
#include "platform/sys/sys_settings.h"
#include "platform/sys/users.h"
#include "runtime/kernel/achievement_manager.h"
#include "runtime/kernel/data_roots.h"
#include "tests/support/render_fixture.h"
#include "tests/support/test_folder.h"

namespace vell::test {

struct FrontEndFixture : RenderFixture {
    FrontEndFixture() : context(*FrontEnd_Context()), g(fe::Globals())
    {
        std::filesystem::create_directories(base / "user");
        kernel::SetDataRoots({base / "game", base / "user", base / "cache"});
        sys::ApplySettings({});
        online::UseAchievementManager(&achievements);
        EXPECT_TRUE(online::StartServices(base / "user" / "online.db"));
        text::LoadTextSections();
        text::LoadFonts();
        SyncSignIn();
        context.controllerPresent[0] = 1;
    }
    ~FrontEndFixture()
    {
        online::StopServices();
        online::UseAchievementManager(nullptr);
        sys::ApplySettings({});
        kernel::SetDataRoots({});
    }

    // The sign-in states as the game core's notification handler keeps them.
    void SyncSignIn()
    {
        for (uint32_t u = 0; u < 4; ++u)
            context.signinStates[u] = int32_t(Sys_GetUserSigninState(u));
    }

    // One frame: the front end, then the services' step of the frame.
    int32_t Frame(uint32_t pressed = 0)
    {
        state[gs::PlayerButtonsPressed][0] = pressed;
        const int32_t result = FrontEnd_Run();
        state[gs::PlayerButtonsPressed][0] = 0u;
        sys::StepRequests();
        return result;
    }
    // The front end alone, without a service step.
    int32_t FrontEnd_RunOnce() { return FrontEnd_Run(); }
    // Frames until the screen is `screen` (at most `limit`); the last result.
    int32_t FramesUntil(int32_t screen, int limit = 20)
    {
        int32_t result = 0;
        for (int i = 0; i < limit && g.screen != screen; ++i)
            result = Frame();
        return result;
    }
    // Draws so far of the front end's dimming backdrop: one quad in its
    // translucent black (0x000000A0, a vertex word 0xAARRGGBB).
    size_t BackdropDraws() const
    {
        size_t count = 0;
        for (const gpu::RecordedDraw& d : Draws())
            for (const gpu::VertexElement& e : d.layout)
                if (e.usage == gpu::kUsageColour && d.vertexCount == 4 &&
                    d.WordAt(0, e.offset) == 0xA0000000u)
                    ++count;
        return count;
    }
    // Services whose database cannot be opened: every request fails.
    void BreakServices()
    {
        online::StopServices();
        const std::filesystem::path blocked = base / "blocked";
        {
            std::FILE* file = std::fopen(blocked.c_str(), "w");
            if (file)
                std::fclose(file);
        }
        kernel::SetDataRoots({base / "game", blocked, base / "cache"});
    }
    void Restart()
    {
        online::StopServices();
        kernel::SetDataRoots({base / "game", base / "user", base / "cache"});
        ASSERT_TRUE(online::StartServices(base / "user" / "online.db"));
    }

    FrontEndContext& context;
    fe::FrontEndGlobals& g;
    TestFolder folder{"vell-frontend"};
    std::filesystem::path base = folder.path();
    kernel::AchievementManager achievements;
};

} // namespace vell::test
