// The gl back end's cuts (GlOptions: work the rasteriser is spared) change no
// picture: the five sample scenes are played into from the first frame and
// each of their drawn frames goes to two gl back ends at once, in hidden
// windows of their own, one with every cut and one with none; their presented
// pictures and the layers' resolved pictures must match (run under Xvfb).
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>

#include <gtest/gtest.h>

#include "runtime/gpu/gl/gl_backend.h"
#include "tests/integration/sample_scenes.h"
#include "tests/runtime/gpu/gl/hidden_gl_window.h"
#include "tests/support/launch_fixture.h"

namespace vell::test {
namespace {

// Two gl back ends given the same calls, each drawing with its own context
// (made current before each of its calls, so that neither's idea of the GL
// state is disturbed by the other). Ids are the first back end's; the
// second's are mapped.
class TwinGl : public gpu::Backend {
  public:
    TwinGl(std::shared_ptr<HiddenGlWindow> firstWindow, gpu::GlOptions firstOptions,
           std::shared_ptr<HiddenGlWindow> secondWindow, gpu::GlOptions secondOptions)
        : windows_{std::move(firstWindow), std::move(secondWindow)},
          gl_{std::make_shared<gpu::GlBackend>(windows_[0], firstOptions),
              std::make_shared<gpu::GlBackend>(windows_[1], secondOptions)}
    {
    }

    gpu::GlBackend& First() { return *gl_[0]; }
    gpu::GlBackend& Second() { return *gl_[1]; }
    // Calls f(back end, its id of `id`) for both, each in its own context.
    template <class F> void Both(uint32_t id, F&& f)
    {
        for (int k = 0; k < 2; ++k) {
            windows_[k]->MakeCurrent();
            f(*gl_[k], k == 0 ? id : Mapped(id));
        }
    }

    const char* Name() const override { return "twin gl"; }
    bool Attach() override
    {
        bool ok = true;
        for (auto& gl : gl_)
            ok = gl->Attach() && ok;
        return ok;
    }
    uint32_t CreateSurface(uint32_t w, uint32_t h) override
    {
        return Made([&](gpu::GlBackend& gl) { return gl.CreateSurface(w, h); });
    }
    void DestroySurface(uint32_t s) override
    {
        Both(s, [](gpu::GlBackend& gl, uint32_t id) { gl.DestroySurface(id); });
    }
    uint32_t CreateTexture(uint32_t w, uint32_t h, uint32_t levels) override
    {
        return Made([&](gpu::GlBackend& gl) { return gl.CreateTexture(w, h, levels); });
    }
    void UpdateTexture(uint32_t t, uint32_t level, const gpu::Rect& area,
                       const uint8_t* rgba) override
    {
        Both(t, [&](gpu::GlBackend& gl, uint32_t id) { gl.UpdateTexture(id, level, area, rgba); });
    }
    void DestroyTexture(uint32_t t) override
    {
        Both(t, [](gpu::GlBackend& gl, uint32_t id) { gl.DestroyTexture(id); });
    }
    uint32_t CreateVertexBuffer(uint32_t size) override
    {
        return Made([&](gpu::GlBackend& gl) { return gl.CreateVertexBuffer(size); });
    }
    void UpdateVertexBuffer(uint32_t b, uint32_t offset, std::span<const uint8_t> bytes) override
    {
        Both(b, [&](gpu::GlBackend& gl, uint32_t id) { gl.UpdateVertexBuffer(id, offset, bytes); });
    }
    void DestroyVertexBuffer(uint32_t b) override
    {
        Both(b, [](gpu::GlBackend& gl, uint32_t id) { gl.DestroyVertexBuffer(id); });
    }
    uint32_t CreateShader(const gpu::ShaderSource& source) override
    {
        return Made([&](gpu::GlBackend& gl) { return gl.CreateShader(source); });
    }
    void DestroyShader(uint32_t s) override
    {
        Both(s, [](gpu::GlBackend& gl, uint32_t id) { gl.DestroyShader(id); });
    }
    void Clear(uint32_t target, const gpu::ClearRequest& request) override
    {
        Both(target, [&](gpu::GlBackend& gl, uint32_t id) { gl.Clear(id, request); });
    }
    void Draw(const gpu::DrawCall& call) override
    {
        windows_[0]->MakeCurrent();
        gl_[0]->Draw(call);
        windows_[1]->MakeCurrent();
        gl_[1]->Draw(WithIds(call, [this](uint32_t id) { return Mapped(id); }));
    }
    void Resolve(uint32_t s, const gpu::Rect& area, uint32_t t, uint32_t level, int32_t x,
                 int32_t y) override
    {
        for (int k = 0; k < 2; ++k) {
            windows_[k]->MakeCurrent();
            gl_[k]->Resolve(k == 0 ? s : Mapped(s), area, k == 0 ? t : Mapped(t), level, x, y);
        }
    }
    void Present(uint32_t s) override
    {
        Both(s, [](gpu::GlBackend& gl, uint32_t id) { gl.Present(id); });
    }

  private:
    template <class Make> uint32_t Made(Make&& make)
    {
        windows_[0]->MakeCurrent();
        const uint32_t first = make(*gl_[0]);
        windows_[1]->MakeCurrent();
        const uint32_t second = make(*gl_[1]);
        if (first != 0)
            toSecond_[first] = second;
        return first;
    }
    uint32_t Mapped(uint32_t id) const
    {
        auto found = toSecond_.find(id);
        return found == toSecond_.end() ? 0 : found->second;
    }

    std::shared_ptr<HiddenGlWindow> windows_[2];
    std::shared_ptr<gpu::GlBackend> gl_[2];
    std::unordered_map<uint32_t, uint32_t> toSecond_;
};

// How far apart two pictures of one frame are: pixels with a channel more
// than the tolerance apart, and the largest difference of a channel.
struct Apart {
    size_t pixels = 0;
    int largest = 0;
};

// The rasteriser may round a pixel's colour one or two steps differently when
// a pass is left out or reordered; more than that is a different picture.
constexpr int kRoundingTolerance = 2;

Apart Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    Apart apart;
    if (a.size() != b.size())
        return {std::max(a.size(), b.size()) / 4, 255};
    for (size_t p = 0; p + 4 <= a.size(); p += 4) {
        int most = 0;
        for (size_t c = 0; c < 4; ++c)
            most = std::max(most, std::abs(int(a[p + c]) - int(b[p + c])));
        apart.largest = std::max(apart.largest, most);
        apart.pixels += most > kRoundingTolerance ? 1 : 0;
    }
    return apart;
}

class DrawingCutsGl : public LaunchFixture, public ::testing::WithParamInterface<SampleScene> {
  protected:
    DrawingCutsGl() { dummyVideo_ = false; }
};

// Frames drawn and compared in each scene: the first drawn frame samples
// layer pictures that earlier, undrawn frames would have resolved, so the
// later ones count.
constexpr uint32_t kComparedFrames = 3;

TEST_P(DrawingCutsGl, DrawTheSceneAsWithoutThem)
{
    const SampleScene scene = GetParam();
    SCOPED_TRACE(kSampleSceneNames[scene]);
    auto first = HiddenGlWindow::Create(1280, 720);
    auto second = first ? HiddenGlWindow::Create(1280, 720) : nullptr;
    if (!first || !second)
        GTEST_SKIP() << "no display with an OpenGL 3.3 core context (run under Xvfb)";
    SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
    gpu::GlOptions cuts;
    cuts.countPixels = true;
    gpu::GlOptions none;
    none.skipCoveredClears = false;
    auto twin = std::make_shared<TwinGl>(first, cuts, second, none);
    // Each picture read from both back ends: the one with the cuts handed to
    // the harness, the other kept to compare.
    std::vector<uint8_t> withoutCuts;
    Apart worst;
    uint32_t compared = 0, comparedLayers = 0;
    auto read = [&](uint32_t id, bool surface) {
        std::vector<uint8_t> pictures[2];
        twin->Both(id, [&](gpu::GlBackend& gl, uint32_t mine) {
            pictures[&gl == &twin->First() ? 0 : 1] =
                surface ? gl.ReadSurface(mine) : gl.ReadTexture(mine, 0);
        });
        const Apart apart = Compare(pictures[0], pictures[1]);
        worst.pixels = std::max(worst.pixels, apart.pixels);
        worst.largest = std::max(worst.largest, apart.largest);
        if (surface)
            ++compared;
        else
            ++comparedLayers;
        return pictures[0];
    };
    DrawingBackend drawing{twin, [&](uint32_t s) { return read(s, true); },
                           [&](uint32_t t) { return read(t, false); }};
    drawing.recordDrawnFramesOnly = true;

    Step::Condition there;
    std::vector<Step> script = IntoSampleScene(scene, there);
    script.back().Check([prior = script.back().check](PlaySession& play) {
        if (prior)
            prior(play);
        play.Draw(true);
    });
    bool stayed = false;
    script.push_back(Step("frames drawn with and without the cuts")
                         .Frames(30)
                         .Until([&](PlaySession&) { return compared >= kComparedFrames; })
                         .Check([&](PlaySession& play) {
                             // The interlude's creature may fall out meanwhile.
                             stayed = there(play) || scene == kInterlude;
                             play.Draw(false);
                         }));
    ScriptRunner runner(context_, paths_, drawing);
    runner.Run(script);

    EXPECT_TRUE(stayed) << "the scene was not reached or did not last";
    EXPECT_GE(compared, kComparedFrames);
    EXPECT_GT(comparedLayers, 0u) << "no layer picture was resolved";
    EXPECT_EQ(worst.pixels, 0u) << "pixels apart by more than " << kRoundingTolerance
                                << " (largest difference " << worst.largest << ")";
    // The cuts were taken: the clears under the quads that cover the back
    // buffer and the layers' target were left out.
    const auto& parts = twin->First().Census().parts;
    const bool skipped = std::any_of(parts.begin(), parts.end(), [](const auto& part) {
        return part.first.find("not made") != std::string::npos && part.second.times > 0;
    });
    EXPECT_TRUE(skipped) << "no clear was left out";
}

std::string SceneTestName(const ::testing::TestParamInfo<SampleScene>& info)
{
    return kSampleSceneNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(SampleScenes, DrawingCutsGl,
                         ::testing::Values(kTitle, kMainMenu, kLevelOne, kLevelNine, kInterlude),
                         SceneTestName);

} // namespace
} // namespace vell::test
