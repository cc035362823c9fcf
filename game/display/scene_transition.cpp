// The picture of the shown scene on the screen: the kept layer's render target
// as one textured quad, blended for 32 frames with the image the previous scene
// left behind after a scene change.
#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/display/image_layout_scenes.h"
#include "game/display/render_targets.h"
#include "game/display/scene.h"
#include "game/render/render_state.h"
#include "game/render/shaders.h"
#include "game/render/texture_bind.h"

namespace {

constexpr int32_t kPlainMode = 26;
constexpr int32_t kBlendMode = 2;
constexpr int32_t kCountdownStep = 8;
constexpr uint32_t kPlainColour = 0xFFFFFFFFu;
constexpr uint32_t kBlendColour = 0xFFFF00FFu; // bits 8-15 carry the blend

} // namespace

void Scene_DrawTransition(int32_t layer, float x, float y, float width, float height,
                          int32_t texelOffsetV)
{
    vell::GuestBlock state = Game_State();
    if (!state)
        return;
    Shader_SelectDrawingMode(kPlainMode);
    uint32_t colour = kPlainColour;
    GuestAddr released = 0;
    const GuestAddr image = state[gs::TransitionImage];
    if (image == 0) {
        Tex_BindObject0(0, layer);
    } else {
        Shader_SelectDrawingMode(kBlendMode);
        Tex_BindObject1(0, layer);
        Tex_BindRecord(image, 0);
        const int32_t c = state[gs::TransitionCountdown];
        state[gs::TransitionCountdown] = c - kCountdownStep;
        colour = kBlendColour | ((~uint32_t(c) & 0xFFu) << 8);
        if (c - kCountdownStep < 0)
            released = image;
    }
    const float centre = img::scenes::CentreFactor();
    Render_DrawQuad(width, height + img::scenes::TransitionHeightPad(), colour, x + width * centre,
                    y + height * centre, img::scenes::TransitionDepth(), 0, texelOffsetV);
    if (released != 0) {
        Layer_DropRenderTarget(released);
        state[gs::TransitionImage] = 0u;
    }
    Shader_SelectDrawingMode(kPlainMode);
}
