/*
 * Replaces the phase machine's outgoing calls with recorders and sets up guest memory, so a test
 * can run a frame and then ask what was called. The constructor publishes the fixture through
 * g_fixture and installs the recorders; Frame writes the buttons and runs RunGamePhase, during
 * which the recorders append to calls. Count, Calls and Drawn then search that list by name. The
 * pointer and the call table are both global, so one fixture must be gone before the next is made.
 */
#include "tests/game/flow/phase_fixture.h"

#include <algorithm>
#include <cstring>

#include "game/core/game_state.h"
#include "game/flow/phase_machine.h"
#include "game/render/image_layout_render.h"
#include "game/text/sections.h"
#include "game/text/text_records.h"

namespace vell::test {

namespace {

// The recorders capture nothing and find the fixture here; it is null outside a fixture's
// lifetime, when no recorder may run.
PhaseFixture* g_fixture = nullptr;

// The returned reference lets a recorder add text or coordinates, and holds only until the next
// Record, which may move the vector's storage.
PhaseCall& Record(std::string name, std::vector<int64_t> args = {})
{
    PhaseCall call;
    call.name = std::move(name);
    call.args = std::move(args);
    return g_fixture->calls.emplace_back(std::move(call));
}

phases::PhaseCalls Recorders()
{
    phases::PhaseCalls r{};
    r.frontEndRun = [] {
        Record("frontEndRun");
        return g_fixture->frontEndResult;
    };
    r.resetRoundValues = [](int32_t flag) {
        Record("resetRoundValues", {flag});
        return 0;
    };
    r.setPresence = [](int32_t c, int32_t p) { Record("setPresence", {c, p}); };
    r.updateFloatingTexts = [](GuestAddr def, int32_t kind, int32_t spawn) {
        Record("updateFloatingTexts", {def, kind, spawn});
        // A spawn returns 0 and a plain update 77, a value tests can look for in FloatTextStatus.
        return spawn ? 0 : 77;
    };
    r.selectStyle = [](int32_t s) { Record("selectStyle", {s}); };
    r.drawString = [](GuestAddr font, GuestAddr text, uint32_t colour, uint32_t flags, float x,
                      float y) {
        PhaseCall& call = Record("drawString", {font, colour, flags});
        call.text = Memory().readString(text, 256);
        call.x = x;
        call.y = y;
    };
    r.setBlend = [](int32_t e, int32_t s, int32_t d) { Record("setBlend", {e, s, d}); };
    r.drawTransition = [](float x, GuestAddr y, float w, float h, int32_t object, int32_t second,
                          int32_t flags) {
        PhaseCall& call = Record("drawTransition", {object, second, flags});
        call.x = x;
        // y arrives as a guest address, so its value is read during the call, before later code
        // can change it.
        call.y = Memory().read<float>(y);
        call.text = std::to_string(w) + "x" + std::to_string(h);
    };
    r.sceneRebuild = [](GuestAddr set, GuestAddr block, int32_t mode, int32_t flag) {
        Record("sceneRebuild", {set, block, mode, flag});
    };
    r.runLayers = [](GuestAddr set) { Record("runLayers", {set}); };
    r.announceEvent = [](int32_t e) { Record("announceEvent", {e}); };
    r.addScore = [](int32_t points) { Record("addScore", {points}); };
    r.makeSeededName = [](uint32_t seed) {
        Record("makeSeededName", {seed});
        Memory().writeBytes(
            phases::Phase_SeededNameAddr(),
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("Seeded"), 7));
    };
    r.playCue = [](uint16_t cue) {
        Record("playCue", {cue});
        return 0;
    };
    return r;
}

} // namespace

PhaseFixture::PhaseFixture() : context(*FrontEnd_Context()), globals(phases::Phase_Globals())
{
    g_fixture = this;
    phases::Phase_Calls() = Recorders();

    text::LoadTextSections();
    state[gs::TextState] = img::render_layout::kTextState;
    memory.as<text::TextStateText>(img::render_layout::kTextState + text::kTextFieldsOffset)
        ->language = 0;

    layerSets = state.addressOf(gs::LayerSets);
    // The banks start only 16 bytes apart and overlap; the extra 256 bytes keep sixteen blocks in
    // range even from bank 15, which starts at offset 240.
    bankBase = memory.heap().alloc(16 * gs::kSceneBlockSize + 256, 16);
    for (uint32_t k = 0; k < 16; ++k)
        state[gs::SceneBankTable][k] = bankBase + 16 * k;

    context.signinStates[0] = 1;
    context.controllerPresent[0] = 1;
    // Past the splash: the front end rests on its main menu.
    SetWord(phases::Phase_FrontEndScreenAddr(), 0);
    state[gs::FadeLevel] = 0;
    state[gs::FadeStep] = 0;
}

PhaseFixture::~PhaseFixture()
{
    // The defaults go back before the pointer is cleared, so no recorder stays installed that
    // would use a null fixture.
    phases::Phase_Calls() = phases::Phase_DefaultCalls();
    g_fixture = nullptr;
}

void PhaseFixture::Frame(uint32_t pressed, uint32_t held)
{
    // The mask keeps the index in 0 to 3, even for a negative activeUser.
    uint32_t user = uint32_t(int32_t(context.activeUser)) & 3;
    state[gs::PlayerButtonsPressed][user] = pressed;
    state[gs::PlayerButtons][user] = held | pressed;
    RunGamePhase(layerSets);
}

int PhaseFixture::Count(const std::string& name) const
{
    return int(std::count_if(calls.begin(), calls.end(),
                             [&](const PhaseCall& c) { return c.name == name; }));
}

// The pointers lead into calls, so they must not be used after a further Frame or a Clear.
std::vector<const PhaseCall*> PhaseFixture::Calls(const std::string& name) const
{
    std::vector<const PhaseCall*> found;
    for (const PhaseCall& c : calls)
        if (c.name == name)
            found.push_back(&c);
    return found;
}

std::vector<std::string> PhaseFixture::Drawn() const
{
    std::vector<std::string> texts;
    for (const PhaseCall* c : Calls("drawString"))
        texts.push_back(c->text);
    return texts;
}

GuestAddr PhaseFixture::MakeAvatar()
{
    avatar = memory.heap().alloc(sizeof(PlayerAvatar), 16);
    std::memset(&Avatar(), 0, sizeof(PlayerAvatar));
    state[gs::PlayerAvatarPtr] = avatar;
    return avatar;
}

} // namespace vell::test
