// The type-18 element: the camera that follows the player over the playfield
// surface, and the surface's drawing passes for the world draw pass.
#include <algorithm>
#include <cmath>

#include "game/core/game_phase.h"
#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/display/element_frame.h"
#include "game/elements/elements_b_globals.h"
#include "game/elements/player_avatar.h"
#include "game/elements/surface/surface.h"
#include "game/elements/surface_grid.h"
#include "game/render/batch.h"
#include "game/render/matrix.h"
#include "game/render/shader_constants.h"
#include "game/render/shaders.h"
#include "game/render/texture_bind.h"
#include "game/services/vector.h"
#include "game/text/text_records.h"
#include "game/world/surface_mapping.h"
#include "game/world/world_frame.h"

namespace {

namespace k = img::eb;
namespace cp = surface_camera::param;
using elements_b::ScratchMatrix;
using elements_b::Vec3;

// Scratch matrices of the camera and the passes.
enum : uint32_t { kM0, kM1, kM2, kM3, kM4 };

Vec3 Lerp(Vec3 a, Vec3 b, float t)
{
    return {Math_Lerp(a.x, b.x, t), Math_Lerp(a.y, b.y, t), Math_Lerp(a.z, b.z, t)};
}

// Evaluates the position against the vertex block and record the caller passes in, so the camera
// works on the registered element's own blocks and not on the published words.
Vec3 SurfacePoint(GuestAddr vertices, GuestAddr record, Vec3 in)
{
    WorldVec out = World_SurfacePointOf({in.x, in.y, in.z}, vertices, record);
    return {out.x, out.y, out.z};
}

Vec3 Load(const be<float> (&v)[3])
{
    return {v[0], v[1], v[2]};
}
void Store(be<float> (&v)[3], Vec3 p)
{
    v[0] = p.x;
    v[1] = p.y;
    v[2] = p.z;
}

// The result can be null while no avatar exists, and callers test it before use.
PlayerAvatar* Avatar(vell::GuestBlock state)
{
    return vell::Memory().as<PlayerAvatar>(state[gs::PlayerAvatarPtr]);
}

// Adds a motion vector to the first point of a trail that has points.
void DriftTrail(const PlayerTrailSlot& trail, const PlayerVec3& motion)
{
    // The second trail reaches this test without an earlier one, since the caller checks the
    // points of trail 0 alone.
    const GuestAddr points = trail.points;
    if (points == 0u)
        return;
    Vec3 p = elements_b::LoadVec(points);
    elements_b::StoreVec(points,
                         {p.x + float(motion.x), p.y + float(motion.y), p.z + float(motion.z)});
}

float Clamp(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Moves eye and target towards the avatar while its progress is not the base value.
void Transition(const PlayerAvatar& avatar, GuestAddr vertices, GuestAddr recordAddr,
                SurfaceRecord& record)
{
    const float p = avatar.transitionOffset;
    const float base = k::kBase(), unit = k::kUnit();
    const double targetScale = k::kTargetScale();
    // Written as two comparisons so that a NaN progress leaves the camera alone as well as one
    // equal to the base value.
    if (!(p > base) && !(p < base))
        return;
    const bool ahead = p > base;
    const float q = ahead ? p : -p;
    // e is a ramp that starts once q passes kEase1 and is held between base and unit, so the
    // formulas below never see an overshoot.
    const float e = Clamp(float(targetScale * double(q - k::kEase1())), base, unit);
    const float m = ahead ? std::max(float(double(p * k::kMid()) - targetScale), base)
                          : std::max(float(double(p * k::kDepthScale()) - targetScale), base);
    // The swing angle closes as the ramp fills. Once e equals unit, a is 0, so the sine term
    // vanishes and the eye offset lies wholly along z.
    const float a = k::kAngleScale() * m * (unit - e);
    // The avatar's own surface point serves twice: the target is drawn towards it, and the eye
    // towards a copy moved off it.
    const Vec3 qPoint = SurfacePoint(vertices, recordAddr,
                                     {avatar.displayed.x, avatar.displayed.y, avatar.displayed.z});
    Vec3 lifted = qPoint;
    const float r = p * (k::kEase2() - e) * (ahead ? k::kEaseRadiusA() : k::kEaseRadiusB());
    lifted.z = lifted.z - (k::kSwayRadius() + r) * float(std::cos(double(a)));
    // kNear is also the near plane of the projection, and kSwayRadius also sets the level-select
    // sway. Changing either constant here moves those as well.
    lifted.x = lifted.x - (k::kNear() + r) * float(std::sin(double(a)));
    if (ahead)
        lifted.y =
            float(double(lifted.y) - (k::kEaseLiftBase() + double(p * k::kEaseLiftScale()) *
                                                               (k::kEaseLiftRef() - double(e))));
    else
        lifted.y = base;
    // Capping the weight at unit stops the blend at its end point. With unit at one, a progress of
    // 0.25 covers a quarter of the way and a progress of 3 lands exactly on it.
    const float w = ahead ? std::min(p, unit) : std::min(unit, q);
    Store(record.target, Lerp(Load(record.target), qPoint, w));
    Store(record.eye, Lerp(Load(record.eye), lifted, w));
}

// Advances a phase-3 angle, keeping it below one turn.
float AdvanceAngle(be<float>& angle, double step)
{
    // The stored angle is reduced by one turn at most, so the step has to stay below a turn. With
    // a turn of T, an angle of T - 0.01 and a step of 0.03 give 0.02.
    float a = float(double(float(angle)) + step);
    if (a > k::kAngleScale())
        a = a - k::kAngleScale();
    angle = a;
    return a;
}

} // namespace

// The surface record is the working state here: the ordinary eye and target go in first,
// Transition blends them, level select replaces them, and the direction and view matrix are then
// taken from the record. A new adjustment must write the record before that last reading.
void Element18_UpdateCamera(GuestAddr camera, GuestAddr surface, GuestAddr layerMatrix)
{
    (void)camera;
    vell::GuestMemory& memory = vell::Memory();
    vell::GuestBlock state = Game_State();
    const Element* s = Element_At(surface);
    if (!state || s == nullptr)
        return;
    const GuestAddr recordAddr = s->Private[0];
    const GuestAddr vertices = s->Private[1];
    SurfaceRecord* record = memory.as<SurfaceRecord>(recordAddr);
    if (record == nullptr || vertices == 0u)
        return; // no surface to place the camera on
    const float base = k::kBase(), unit = k::kUnit();
    elements_b::Globals& g = elements_b::Globals_Get();

    // The look-at matrix needs an up direction, so one whose components sum to almost nothing is
    // replaced by the y axis.
    if (std::fabs(double(float(record->up[0]) + float(record->up[1]) + float(record->up[2]))) <
        k::kDegenerate())
        Store(record->up, {base, unit, base});

    auto published = state[gs::PlayerSlotPositions];
    Vec3 focus{published[0], published[1], published[2]};
    // Kept before focus.y is replaced below: the target is measured from the published y, the eye
    // from the avatar's displayed y.
    const float publishedY = focus.y;
    const Element* player = Element_At(state[gs::RegisteredType13Element]);
    PlayerAvatar* avatar = Avatar(state);
    const bool motion = state[gs::WorldMotionFlag] != 0;
    // Without a player the eye keeps the grid's scale and is not lifted.
    float eyeScaleX = unit, eyeScaleY = unit, eyeLiftY = base, eyeLiftZ = base, targetLiftY = base,
          targetLiftZ = base;
    if (player != nullptr) {
        Store(record->up, {base, unit, base});
        if (avatar != nullptr)
            focus.y = float(double(float(avatar->displayed.y)) * k::kHeightScale());
        namespace pp = player_param;
        eyeScaleX = player->FloatValue[pp::kEyeScaleX];
        eyeScaleY = player->FloatValue[pp::kEyeScaleY];
        // kMinStart and kLiftScale3 act here as plain multipliers. kMinStart is also the starting
        // minimum of the curve extents and the scale of curve A's and B's offsets in the surface
        // set-up, so it cannot be tuned for the camera alone.
        eyeLiftY = k::kMinStart() * float(player->FloatValue[pp::kEyeLiftY]);
        eyeLiftZ = float(player->FloatValue[pp::kEyeLiftZ]) * k::kLiftScale3();
        targetLiftY = k::kMinStart() * float(player->FloatValue[pp::kTargetLiftY]);
        targetLiftZ = k::kLiftScale3() * float(player->FloatValue[pp::kTargetLiftZ]);
        // downTimer is advanced further down, so this update uses the value left by the previous
        // one.
        if (motion && avatar != nullptr)
            eyeLiftZ = eyeLiftZ - float(avatar->downTimer) * k::kOffsetScale();
    }

    // Eye and target are taken at two places along the grid's y, one kEyeBack before the focus and
    // one kTargetAhead beyond the published position, so both follow the curvature of the surface.
    Vec3 eye = SurfacePoint(vertices, recordAddr,
                            {focus.x, float(double(focus.y) - k::kEyeBack()), focus.z});
    Vec3 target = SurfacePoint(vertices, recordAddr,
                               {focus.x, float(double(publishedY) + k::kTargetAhead()), base});
    const double targetScale = k::kTargetScale();
    // Scale comes before lift, so the lift parameter is not multiplied by the eye scale.
    eye.y = eye.y * eyeScaleY + eyeLiftY;
    eye.x = eyeScaleX * eye.x;
    eye.z = eyeLiftZ + eye.z;
    target.z = target.z + targetLiftZ;
    // Just z survives from the target's surface point. Its x and y are derived from the finished
    // eye, which is why the eye must be scaled and lifted first.
    target.x = float(double(eye.x) * targetScale);
    target.y = float(targetScale * double(eye.y) + double(targetLiftY));

    if (player != nullptr && avatar != nullptr) {
        // Tilt pulls the target towards the axis x = y = 0. With unit at one, a tilt of 0.25 keeps
        // three quarters of x and y, and a tilt of 1 puts the target on the axis.
        const float keep = unit - float(avatar->tilt);
        target.x = target.x * keep;
        target.y = target.y * keep;
    }
    Store(record->eye, eye);
    Store(record->target, target);
    // Points in trail 0 gate the whole block, the timer included. A pause holds the timer but not
    // the drift of the trails.
    if (motion && avatar != nullptr && avatar->trails[0].points != 0u) {
        if (state[gs::WorldPaused] == 0)
            avatar->downTimer = float(avatar->downTimer) + float(avatar->downRate);
        DriftTrail(avatar->trails[0], avatar->trailDrift[0]);
        DriftTrail(avatar->trails[1], avatar->trailDrift[1]);
    }
    // Must follow the two stores above, because it blends from the eye and target in the record.
    // They are stored afresh on each update, so the blend does not build up from one to the next.
    if (avatar != nullptr)
        Transition(*avatar, vertices, recordAddr, *record);

    const bool phase3 = Game_Phase(state) == PhaseLevelSelect;
    // Level select discards the eye and target computed so far. The eye swings in y with the sine
    // of the angle: a quarter turn gives +kSwayRadius, three quarters give -kSwayRadius.
    if (phase3) {
        const float sway = AdvanceAngle(g.cameraSwayAngle, k::kSwayStep());
        Store(record->eye,
              {base, float(std::sin(double(sway))) * k::kSwayRadius(), k::kMaxStart()});
        Store(record->target, {base, base, k::kSwayTargetZ()});
    }
    // Read back because Transition and the level-select branch change the record and not these
    // locals.
    eye = Load(record->eye);
    target = Load(record->target);
    auto direction = state[gs::CameraLookDirection];
    // Points from the target to the eye and is not normalised, so its length is the distance
    // between them.
    direction[0] = eye.x - target.x;
    direction[1] = eye.y - target.y;
    direction[2] = eye.z - target.z;

    const GuestAddr projection = ScratchMatrix(kM0);
    const float grid = k::kGridScale(), frustum = k::kFrustumB();
    Mat_PerspectiveOffCenter(projection, grid, frustum, frustum, grid, k::kNear(), k::kFar());
    Mat_Copy(projection, state.addressOf(gs::CameraProjection));
    Mat_SetScreenMatrix(projection);

    const GuestAddr view = ScratchMatrix(kM1);
    const GuestAddr step = ScratchMatrix(kM2);
    const vell::GuestAddr textState = state[gs::TextState];
    // Without a text state the picture counts as not wide, and x keeps the unit scale.
    const bool wide =
        textState != 0u && memory.read<uint32_t>(textState + text::kWidescreenOffset) != 0u;
    // The view is built up in place: widescreen scale, layer matrix, playfield rotation, look-at,
    // then the level-select spin. Matrix products depend on their order, so these steps cannot be
    // swapped.
    Mat_Scaling(view, wide ? k::kWidescreenScaleX() : unit, unit, unit);
    Mat_Multiply(view, layerMatrix, view);
    Mat_Multiply(state.addressOf(gs::PlayfieldRotation), view, view);
    const GuestAddr recordBase = recordAddr;
    // The argument order is eye, up, target. The vectors are passed as addresses inside the
    // record, which must hold its final values by now.
    Mat_LookAt(step, recordBase + uint32_t(offsetof(SurfaceRecord, eye)),
               recordBase + uint32_t(offsetof(SurfaceRecord, up)),
               recordBase + uint32_t(offsetof(SurfaceRecord, target)));
    Mat_Multiply(step, view, view);
    if (phase3) {
        // step is reused for the rotation and then the translation, so each has to be multiplied
        // into the view before the next is built.
        const float spin = AdvanceAngle(g.cameraSpinAngle, k::kSpinStep());
        Mat_RotationAxis(step, 'y', spin);
        Mat_Multiply(step, view, view);
        Mat_Translation(step, base, base, k::kSpinDistance());
        Mat_Multiply(step, view, view);
    }
    Mat_Copy(view, state.addressOf(gs::CameraView));
}

// Pass 0 uses the scroll of the B parameters and pass 1 that of the A parameters. Textures,
// drawing mode and matrix slot 0 are the caller's to set beforehand.
void Element18_DrawSurfacePass(GuestAddr cameraAddr, int32_t pass, float uScaleA, float vScaleA,
                               float uScaleB, float vScaleB)
{
    vell::GuestBlock state = Game_State();
    const Element* camera = Element_At(cameraAddr);
    // pass indexes the scroll array, so a value other than 0 or 1 must not get further.
    if (camera == nullptr || !state || pass < 0 || pass > 1)
        return;
    elements_b::Globals& g = elements_b::Globals_Get();
    const float base = k::kBase(), unit = k::kUnit(), mid = k::kMid();
    // The scroll advances once per call and not by elapsed time, so drawing a pass twice in a
    // frame doubles its speed. A pause freezes it while the mesh is still drawn.
    if (state[gs::WorldPaused] == 0) {
        // The scroll parameters lie in pairs: pass 0 reads 12 and 13, pass 1 reads 12 + 2 = 14 and
        // 13 + 2 = 15, which are kScrollA0 and kScrollA1.
        g.surfaceScroll[pass][0] =
            float(double(float(g.surfaceScroll[pass][0])) +
                  double(float(camera->FloatValue[cp::kScrollB0 + 2 * pass])) * k::kScrollRate());
        g.surfaceScroll[pass][1] =
            float(double(float(g.surfaceScroll[pass][1])) +
                  double(float(camera->FloatValue[cp::kScrollB1 + 2 * pass])) * k::kScrollRate());
    }
    const float s0 = g.surfaceScroll[pass][0];
    const float s1 = g.surfaceScroll[pass][1];
    // Element18_Run builds its model matrix in kM0 and kM1, so this pass keeps to the other
    // scratch matrices.
    const GuestAddr m = ScratchMatrix(kM2);
    const GuestAddr f = ScratchMatrix(kM3);
    // Leaves the result in m and overwrites f: shift to the pivot, rotate about z, scale, shift
    // back with lastY.
    auto textureMatrix = [&](float scroll, float angle, float uScale, float vScale, float lastY) {
        Mat_Translation(m, k::kPivotX(), scroll - mid, base);
        Mat_RotationAxis(f, 'z', angle);
        Mat_Multiply(m, f, m);
        Mat_Scaling(f, uScale, vScale, unit);
        Mat_Multiply(m, f, m);
        Mat_Translation(f, mid, lastY, base);
        Mat_Multiply(m, f, m);
    };
    // The closing shifts differ between the textures. Without rotation and at scale one, the y
    // shifts of texture 0 add up to (s0 - mid) + (s0 + mid) = 2 * s0, while those of texture 1,
    // (s1 - mid) + (mid - s1), cancel.
    textureMatrix(s0, camera->FloatValue[cp::kAngle0], uScaleA, vScaleA, s0 + mid);
    Render_SetShaderMatrix(m, 0, 0);
    Render_LoadShaderMatrix(0, 1, 4, 0);
    textureMatrix(s1, camera->FloatValue[cp::kAngle1], uScaleB, vScaleB, mid - s1);
    Render_SetShaderMatrix(m, 1, 0);
    Render_LoadShaderMatrix(1, 1, 5, 1);
    Batch_DrawRetained(1);
    // Puts identity back into both texture matrices, so that later draws do not inherit this
    // pass's scroll and rotation.
    Mat_Identity(m);
    Render_SetShaderMatrix(m, 0, 0);
    Render_SetShaderMatrix(m, 1, 0);
    Render_LoadShaderMatrix(0, 1, 4, 0);
    Render_LoadShaderMatrix(1, 1, 5, 1);
}

void Element18_Run(GuestAddr cameraAddr, GuestAddr matrix, uint32_t flags)
{
    vell::GuestBlock state = Game_State();
    if (!state || Game_WorldElementsReady() == 0)
        return;
    if (cameraAddr != 0u) {
        state[gs::RegisteredType18Element] = cameraAddr;
        Element18_UpdateCamera(cameraAddr, state[gs::RegisteredType10Element], matrix);
        return;
    }
    if (state[gs::RegisteredType10Element] == 0u)
        return;
    const GuestAddr cameraReg = state[gs::RegisteredType18Element];
    const Element* c = Element_At(cameraReg);
    if (c == nullptr)
        return;
    const float base = k::kBase(), unit = k::kUnit();
    if (flags & 0x8000u) {
        // Sampler 0 is bound even for a zero parameter. A zero for sampler 1 or 2 leaves whatever
        // was bound there before.
        Tex_BindSlot0(c->IntValue[cp::kTexturesA]);
        if (c->IntValue[cp::kTexturesA + 1] != 0)
            Tex_BindSlot1(c->IntValue[cp::kTexturesA + 1]);
        if (c->IntValue[cp::kTexturesA + 2] != 0)
            Tex_BindSlot2(c->IntValue[cp::kTexturesA + 2]);
        const GuestAddr w = ScratchMatrix(kM0);
        const GuestAddr s = ScratchMatrix(kM1);
        Mat_Translation(w, base, c->FloatValue[cp::kOffsetYA],
                        float(int32_t(c->IntValue[cp::kOffsetZA])));
        Shader_SelectDrawingMode(c->IntValue[cp::kModeA]);
        // The parameter is an addition to one, so 0 draws the mesh at its own size and 0.5 at one
        // and a half times that.
        const float scale = unit + float(c->FloatValue[cp::kModelScaleA]);
        Mat_Scaling(s, scale, scale, scale);
        Mat_Multiply(w, s, w);
        Mat_Multiply(w, matrix, w);
        Mat_SetSlot(w, 0);
        Element18_DrawSurfacePass(cameraReg, 1, unit + float(c->FloatValue[cp::kScaleUA0]),
                                  unit + float(c->FloatValue[cp::kScaleVA0]),
                                  unit + float(c->FloatValue[cp::kScaleUA1]),
                                  unit + float(c->FloatValue[cp::kScaleVA1]));
    }
    if (flags & 0x20u) {
        if (c->IntValue[cp::kTexturesB] != 0)
            Tex_BindSlot0(c->IntValue[cp::kTexturesB]);
        if (c->IntValue[cp::kTexturesB + 1] != 0)
            Tex_BindSlot1(c->IntValue[cp::kTexturesB + 1]);
        if (c->IntValue[cp::kTexturesB + 2] != 0)
            Tex_BindSlot2(c->IntValue[cp::kTexturesB + 2]);
        Shader_SelectDrawingMode(c->IntValue[cp::kModeB]);
        // Replaces the offset and scaled matrix that pass A may have left in slot 0, so pass B is
        // drawn with the caller's matrix.
        Mat_SetSlot(matrix, 0);
        Element18_DrawSurfacePass(cameraReg, 0, unit + float(c->FloatValue[cp::kScaleUB0]),
                                  unit + float(c->FloatValue[cp::kScaleVB0]),
                                  unit + float(c->FloatValue[cp::kScaleUB1]),
                                  unit + float(c->FloatValue[cp::kScaleVB1]));
    }
}

void Element18_Destroy(GuestAddr element)
{
    vell::GuestBlock state = Game_State();
    // The comparison keeps a newer camera registered when an older one is destroyed.
    if (state && state[gs::RegisteredType18Element] == element)
        state[gs::RegisteredType18Element] = 0u;
}

void Surface_RegisterElementTypes()
{
    ElementType_Register(element_type::kPlayfieldSurface,
                         {element_call::ElementOnly<Element10_Run>, Element10_Destroy});
    // The table passes the element's address and flags 0, which leads to the update branch.
    // Drawing needs a call with a zero address and pass flags.
    ElementType_Register(
        element_type::kSurfaceCamera,
        {[](const ElementCall& call) { Element18_Run(call.element, call.view, 0); },
         Element18_Destroy});
}
