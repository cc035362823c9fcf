// The controller set-up: eight control slots (six controls and the two stick
// roles) that hold the game's actions. The player selects a slot and presses
// another control to exchange their actions; START stores the assignment in
// the profile record's control words and writes the record.
#include <utility>

#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/core/pad_buttons.h"
#include "game/frontend/frontend_internal.h"
#include "game/frontend/image_layout_options.h"
#include "game/render/render_state.h"
#include "game/render/shaders.h"
#include "game/text/hud_text.h"
#include "game/text/text_draw.h"
#include "game/text/text_records.h"

namespace fe {

namespace {

// The buttons that start an exchange: A, B, X, Y and the two stick presses.
constexpr uint32_t kExchangeButtons =
    pad::kA | pad::kB | pad::kX | pad::kY | pad::kLeftThumb | pad::kRightThumb;
constexpr int32_t kControlCodes = 6;
constexpr int32_t kNoSlot = 8;
constexpr int32_t kFirstStickSlot = 5;
constexpr int32_t kSecondStickSlot = 6;
// Screen actions: the three button actions and the two stick roles.
constexpr int32_t kStickRoleA = 2;
constexpr int32_t kStickRoleB = 3;
// The screen action of each game action 0, 1, 2.
constexpr int32_t kScreenAction[3] = {1, 0, 4};
// The control code each game action has when the stored one is not a control.
constexpr int32_t kDefaultCode[3] = {0, 5, 4};

// The slot of a game action's stored control code; a code that names no
// control is taken as the action's default (the stored word stays).
int32_t SlotOfAction(const FrontEndContext& context, uint32_t action)
{
    int32_t code = context.profile.actionControl[action];
    if (code < 0 || code >= kControlCodes)
        code = kDefaultCode[action];
    const int32_t slot = img::ControlCodeToSlot[uint32_t(code)];
    return slot >= 0 && slot < int32_t(kControlSlots) ? slot : -1;
}

// Moves the cursor one slot at a time in the direction, over empty slots;
// with every slot empty it stays where it is.
void MoveCursor(ScreenGlobals& s, int32_t step)
{
    int32_t cursor = s.controlCursor;
    for (uint32_t tries = 0; tries < kControlSlots; ++tries) {
        cursor = (cursor + step + int32_t(kControlSlots)) % int32_t(kControlSlots);
        if (s.controlSlots[cursor] >= 0) {
            s.controlCursor = cursor;
            return;
        }
    }
}

// The cursor goes to the slot of game action 1, or the next slot holding
// an action when that one is empty.
void PlaceCursor(ScreenGlobals& s, const FrontEndContext& context)
{
    const int32_t slot = SlotOfAction(context, 1);
    s.controlCursor = slot < 0 ? 0 : slot;
    if (s.controlSlots[s.controlCursor] < 0)
        MoveCursor(s, 1);
}

void Rebuild(ScreenGlobals& s, const FrontEndContext& context)
{
    for (auto& slot : s.controlSlots)
        slot = -1;
    for (uint32_t action = 0; action < 3; ++action) {
        const int32_t slot = SlotOfAction(context, action);
        if (slot >= 0)
            s.controlSlots[slot] = kScreenAction[action];
    }
    const bool swapped = context.profile.stickSwap != 0;
    s.controlSlots[kFirstStickSlot] = swapped ? kStickRoleB : kStickRoleA;
    s.controlSlots[kSecondStickSlot] = swapped ? kStickRoleA : kStickRoleB;
    PlaceCursor(s, context);
    for (uint32_t i = 0; i < kControlSlots; ++i)
        s.controlSlotsBackup[i] = int32_t(s.controlSlots[i]);
}

void Defaults(ScreenGlobals& s)
{
    for (auto& slot : s.controlSlots)
        slot = -1;
    s.controlSlots[0] = 0;
    s.controlSlots[1] = 1;
    s.controlSlots[kFirstStickSlot] = kStickRoleA;
    s.controlSlots[kSecondStickSlot] = kStickRoleB;
    s.controlSlots[7] = 4;
    s.controlCursor = 0;
}

// The control code of the first slot holding the screen action; the word
// keeps its value when no slot holds it (no "no slot" code is ever stored).
void StoreCode(const ScreenGlobals& s, be<int32_t>& word, int32_t screenAction)
{
    int32_t slot = kNoSlot;
    for (int32_t i = 0; i < int32_t(kControlSlots); ++i) {
        if (s.controlSlots[i] == screenAction) {
            slot = i;
            break;
        }
    }
    const int32_t code = img::SlotToControlCode[uint32_t(slot)];
    if (code >= 0 && code < kControlCodes)
        word = code;
}

void Accept(ScreenGlobals& s, FrontEndContext& context)
{
    s.controlSetupSnapshot = 1;
    for (uint32_t action = 0; action < 3; ++action)
        StoreCode(s, context.profile.actionControl[action], kScreenAction[action]);
    context.profile.stickSwap = s.controlSlots[kFirstStickSlot] == kStickRoleA ? 0 : 1;
    FrontEnd_SaveProfile(kRequestOptionsWrite);
}

void Exchange(ScreenGlobals& s, FrontEndGlobals& g, uint32_t triggersPressed)
{
    uint32_t input = g.menuInput;
    int32_t pressed = -1;
    if (triggersPressed & 2) {
        pressed = 0;
        input = 0;
    }
    if (input & pad::kA) {
        pressed = 1;
        input = 0;
    }
    if (input & pad::kB)
        pressed = 2;
    if (input & pad::kY) {
        pressed = 3;
        input = 0;
    }
    if (input & pad::kX) {
        pressed = 4;
        input = 0;
    }
    if (triggersPressed & 1) {
        pressed = 7;
        input = 0;
    }
    g.menuInput = input;
    const int32_t cursor = s.controlCursor;
    if (cursor == kFirstStickSlot || cursor == kSecondStickSlot) {
        const int32_t first = s.controlSlots[kFirstStickSlot];
        s.controlSlots[kFirstStickSlot] = int32_t(s.controlSlots[kSecondStickSlot]);
        s.controlSlots[kSecondStickSlot] = first;
    } else if (pressed >= 0) {
        s.controlCursor = pressed;
        const int32_t held = s.controlSlots[pressed];
        s.controlSlots[pressed] = int32_t(s.controlSlots[cursor]);
        s.controlSlots[cursor] = held;
    }
}

} // namespace

void ControllerStep(FrontEndContext& context)
{
    FrontEndGlobals& g = Globals();
    ScreenGlobals& s = Screens();
    vell::GuestBlock state = Game_State();
    if (g.returnScreen == fe_state::kPauseMenu)
        FrontEnd_DrawPanel();
    const float x = float(int32_t(g.menuX));
    DrawRow(img::OptionsMenuRows[1], 1, x, img::FrontEndTitleY());
    Text_SelectStyle(1);
    DrawRow(102, 0, x, img::FrontEndCaptionY());
    DrawRow(104, 0, x, img::ControlCaptionY2());
    DrawRow(103, 0, x, img::ControlCaptionY3());
    Text_SelectStyle(0);

    const uint32_t user = uint32_t(int32_t(g.userIndex)) & 3;
    const float threshold = img::ControlTriggerThreshold();
    const uint32_t bits = (float(state[gs::LeftTriggers][user]) > threshold ? 1u : 0u) |
                          (float(state[gs::RightTriggers][user]) > threshold ? 2u : 0u);
    const uint32_t edge = bits ^ uint32_t(int32_t(s.triggerBitsPrevious));
    s.triggerBits = int32_t(bits);
    s.triggerBitsPrevious = int32_t(bits);
    uint32_t triggersPressed = bits & edge;

    if (s.controlSetupRebuild != 0) {
        Rebuild(s, context);
        s.controlSetupRebuild = 0;
    }
    if (s.controlSetupSnapshot != 0) {
        s.controlSetupSnapshot = 0;
        for (uint32_t i = 0; i < kControlSlots; ++i)
            s.controlSlotsBackup[i] = int32_t(s.controlSlots[i]);
    }

    BindPicture(ControllerTexture(context));
    Shader_SelectVertexShader(0);
    Shader_SelectDrawingMode(26);
    Render_DrawQuad(img::ControlPictureWidth() * float(g.layoutScale), img::ControlPictureHeight(),
                    0xFFFFFFFF, img::ControlPictureX(), img::ControlPictureY(),
                    img::FrontEndQuadZ(), 0, 0);
    int32_t slots[text::kMenuSlots];
    for (uint32_t i = 0; i < kControlSlots; ++i)
        slots[i] = s.controlSlots[i];
    FrontEnd_DrawTextBlock(img::ControlLabelBlock, text::Globals().languageIndex,
                           text::TextFields().widescreen, slots, s.controlCursor,
                           img::ControlBlockX(), img::ControlBlockY());

    // While the write of the assignment is in flight the screen takes no input.
    if (g.request == kRequestOptionsWrite) {
        g.menuInput = 0;
        triggersPressed = 0;
    }
    if (g.menuInput & (pad::kUp | pad::kLeft)) {
        MoveCursor(s, -1);
        g.menuInput = 0;
    }
    if (g.menuInput & (pad::kDown | pad::kRight)) {
        MoveCursor(s, 1);
        g.menuInput = 0;
    }
    if (g.menuInput & pad::kLeftShoulder) {
        Defaults(s);
        g.menuInput = 0;
    }
    if (g.menuInput & pad::kBack) {
        for (uint32_t i = 0; i < kControlSlots; ++i)
            s.controlSlots[i] = int32_t(s.controlSlotsBackup[i]);
        PlaceCursor(s, context);
        g.menuInput = 0;
    }
    if ((g.menuInput & kExchangeButtons) != 0 || triggersPressed != 0)
        Exchange(s, g, triggersPressed);
    if (g.menuInput & pad::kStart)
        Accept(s, context);
    g.textLayout.listMode = 2;
}

} // namespace fe
