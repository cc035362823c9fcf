// Scripted play: the title started the way the program starts it (the runtime,
// the sample image, the game's main function on its own thread) over a graphics
// back end that records every call and holds the game after each presented
// frame, and a simulated controller in slot 0. A script of steps drives it
// frame by frame; each step names a checkpoint of what the player would see
// happen and checks it while the game is held, so no step waits on real time.
//
// To add a checkpoint: append a Step to a script (or write a new script) with
// the buttons to press or hold, how many frames to run or the condition to run
// until, and the checks to make once the step is over.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/gpu/recording/recording_backend.h"
#include "runtime/input/input_types.h"
#include "runtime/input/keyboard_pad.h"
#include "runtime/memory/guest_memory.h"
#include "tests/support/launch_fixture.h"

namespace vell::test {

// What one presented frame left behind, counted by the harness.
struct FrameRecord {
    uint64_t draws = 0;       // draw calls of the frame
    uint64_t vertices = 0;    // vertices those draws used
    uint64_t vertexBytes = 0; // their bytes at each draw's stride
    double seconds = 0; // the game thread's time for the frame, from the last present to this one
    double cpuSeconds = 0; // the game thread's processor time over the same stretch
    int32_t gamePhase = 0;
    int32_t gameMode = 0;
};

// A back end that really draws (the gl back end in a window) beside the
// recording one: it is handed every object the title makes, and the draws,
// clears, resolves and presents of the frames a script asks to see.
struct DrawingBackend {
    std::shared_ptr<gpu::Backend> backend;
    // The pixels of one of its surfaces or textures (level 0), as r, g, b, a
    // bytes, rows top first; called on the game's thread, where it draws.
    std::function<std::vector<uint8_t>(uint32_t surface)> readSurface;
    std::function<std::vector<uint8_t>(uint32_t texture)> readTexture;
    // False keeps only the recording back end's counters (for benchmarks).
    bool retainRecords = true;
    // True records the calls and draws of the drawn frames only (LastFrame
    // of another frame is empty): long stretches of play cost less.
    bool recordDrawnFramesOnly = false;
};

// The draw with every object id it names (target, shaders, vertex buffer,
// textures) turned into another back end's id for the same object.
template <class MapId> gpu::DrawCall WithIds(const gpu::DrawCall& call, MapId&& id)
{
    gpu::DrawCall mapped = call;
    for (uint32_t& texture : mapped.textures)
        texture = id(texture);
    mapped.target = id(call.target);
    mapped.vertexShader = id(call.vertexShader);
    mapped.pixelShader = id(call.pixelShader);
    mapped.vertexBuffer = id(call.vertexBuffer);
    return mapped;
}

// A picture the drawing back end drew.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba; // rows top first
};

// A frame as the drawing back end drew it: the presented picture, and the
// textures its resolves wrote (each layer's picture), in order.
struct DrawnFrame {
    Picture presented;
    std::vector<Picture> resolved;
};

class PlaySession;

// What the simulated controller in slot 0 holds for one frame.
struct PadInput {
    uint16_t buttons = 0;
    int16_t stickX = 0; // the left stick's x, -32768..32767
    uint8_t rightTrigger = 0;
    int16_t rightStickX = 0; // the right stick's x, -32768..32767
};

// One step of a script, written as
//   Step("what the player sees").Press(input::kButtonA).Frames(3).Until(cond).Check(checks)
// Buttons are input::Button bits. The step's buttons are pressed on its first frame (held for that
// frame, released after) or, with Hold, held for every frame of the step. It runs `frames` frames,
// or with Until as many frames as it takes for the condition to hold, at most `frames`; a condition
// that never holds fails the step and ends the script. Check runs once the step is over.
// On a runner whose slot 0 is the keyboard (ScriptRunner::UseKeyboard), Tap(key) presses
// and lets go the key before the step's first frame reads the pad: a tap quicker than a frame.
// Plug(slot) plugs a simulated controller into a slot at the same moment.
struct Step {
    using Condition = std::function<bool(PlaySession&)>;
    using Checks = std::function<void(PlaySession&)>;
    // Decides the controller for the next frame from what the game shows; it
    // may read the game's state (as a player reads the screen), never write it.
    using Player = std::function<PadInput(PlaySession&)>;

    explicit Step(std::string name) : checkpoint(std::move(name)) {}
    Step& Press(uint16_t pressed) { return buttons = pressed, hold = false, *this; }
    Step& Hold(uint16_t held) { return buttons = held, hold = true, *this; }
    Step& Frames(int32_t count) { return frames = count, *this; }
    // The left stick's x (-32768..32767) for every frame of the step.
    Step& Stick(int16_t x) { return stickX = x, *this; }
    // The right stick's x (-32768..32767) for every frame of the step.
    Step& RightStick(int16_t x) { return rightStickX = x, *this; }
    Step& Until(Condition condition) { return until = std::move(condition), *this; }
    // A player at the controller for every frame of the step (in place of the
    // step's buttons and stick).
    Step& PlayedBy(Player p) { return player = std::move(p), *this; }
    Step& Check(Checks checks) { return check = std::move(checks), *this; }
    Step& Tap(input::Key key) { return taps.push_back(key), *this; }
    // A simulated controller plugged into the slot before the step's first
    // frame reads the pads (slot 0 only on a keyboard runner, whose slot 0 is
    // the keyboard until a pad takes it): the game hears of it through the
    // input-devices notification.
    Step& Plug(uint32_t slot) { return plugs.push_back(slot), *this; }

    std::string checkpoint;
    uint16_t buttons = 0;
    bool hold = false;
    int16_t stickX = 0;
    int16_t rightStickX = 0;
    int32_t frames = 1;
    Condition until;
    Player player;
    Checks check;
    std::vector<input::Key> taps;
    std::vector<uint32_t> plugs;
};

// The running title as the steps see it. Every method is called from the
// script's thread while the game's thread is held after a present.
class PlaySession {
  public:
    // The published GameState (an empty view before it exists).
    GuestBlock State() const;
    // The frames of the current step, in order, and of the whole script.
    const std::vector<FrameRecord>& StepFrames() const { return stepFrames_; }
    const std::vector<FrameRecord>& AllFrames() const { return allFrames_; }
    // Frames presented so far.
    uint64_t FrameCount() const { return allFrames_.size(); }
    // Runs one more frame with the buttons held during it (a check may run
    // frames of its own); false when the title stopped presenting.
    bool RunFrame(uint16_t buttons = 0, int16_t stickX = 0) { return runFrame_(buttons, stickX); }
    // Everything the last frame handed the graphics back end: its calls,
    // clears, resolves and draws with their state and vertices.
    const gpu::RecordingBackend& LastFrame() const { return *recorded_; }
    // With a drawing back end: from the next frame on, whether it draws the
    // frames (it draws none until asked), and the last frame it drew.
    void Draw(bool on) { draw_(on); }
    // Whether the recording back end keeps the calls, draws and vertices of
    // the frames from the next one on (a runner made to keep only counters
    // can be switched on for the frames a check reads).
    void Record(bool on) { record_(on); }
    const DrawnFrame& LastDrawn() const { return *drawn_; }

  private:
    friend class ScriptRunner;
    const gpu::RecordingBackend* recorded_ = nullptr;
    std::function<void(bool)> draw_;
    std::function<void(bool)> record_;
    const DrawnFrame* drawn_ = nullptr;
    std::function<bool(uint16_t, int16_t)> runFrame_;
    std::vector<FrameRecord> stepFrames_;
    std::vector<FrameRecord> allFrames_;
};

// Runs a script on the title. The caller's thread is the UI thread: it runs the
// message loop while the script runs on a thread of its own.
class ScriptRunner {
  public:
    // retainRecords = false keeps only the back end's counters (LastFrame holds
    // no calls or draws), for long runs and benchmarks.
    ScriptRunner(ui::SDLWindowedAppContext& context, const launcher::PathConfig& paths,
                 bool retainRecords = true);
    // Records as above and draws the frames the script asks for with drawing.
    ScriptRunner(ui::SDLWindowedAppContext& context, const launcher::PathConfig& paths,
                 DrawingBackend drawing);
    ~ScriptRunner();

    // Launches the title, runs the steps in order and ends the title (the quit
    // phase), whatever the steps found. Returns once the title's thread has
    // ended and the message loop has returned.
    void Run(const std::vector<Step>& script);
    // Called after every frame of the next Run, while the game is held (to
    // follow what the whole run shows).
    void EveryFrame(std::function<void(PlaySession&)> watch);
    // When the last Run's title presented its first frame.
    std::chrono::steady_clock::time_point FirstPresent() const;
    // From the next Run on, slot 0 is the program's keyboard driver (a
    // KeyboardPad) in place of the simulated controller: a step's buttons,
    // stick and right trigger are held on their keys (the first key of a
    // button, A or D for the stick, C for the trigger), and its taps reach it.
    void UseKeyboard();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Where the play stands, for a failure's message: the frame, the phase (or
// the game mode outside the in-game phases), the level, lives, score and the
// front end's screen. A step not reached and a failing check say it.
std::string Situation(PlaySession& play);

// Steps that several scripts share.

// The results of an ended run, within frames: they upload the score (the
// board of levels holds the player's row with it) and save the profile. The
// run's score is kept in score when one is given.
Step TheResultsUploadTheScore(int32_t frames, std::shared_ptr<int32_t> score = nullptr);

// True while the game runs its in-game phase machine in the given phase.
bool InPhase(PlaySession& play, int32_t phase);
// A step's condition: the game is in the given in-game phase.
Step::Condition InPhase(int32_t phase);

// A step's condition: the front end shows the given screen (an fe_state id).
Step::Condition OnScreen(int32_t screen);
// A step's condition: the game plays the given level (from 1).
Step::Condition Playing(int32_t level);

// The floating-text slots that show the phase machine's notice (the start
// bonus, a new best) now; empty while none shows.
std::vector<uint32_t> NoticeSlots();

// From the first frame: the splash runs out by itself and the title screen
// waits for a button (the bound is far above the sample splash's length).
Step TheSplashRunsOut();
// On the title screen: A opens the main menu.
Step TheMainMenuOpens();

// From the first frame: the splash runs out by itself, A leaves the title
// screen, Play opens the start choice.
std::vector<Step> ToTheStartChoice();

// On the start choice: A opens the level select.
Step TheLevelSelectOpens();
// The level select's cursor moved right, a press of the d-pad at a time, from
// level index `from` to `to` (each press waits until the cursor has moved).
void AddCursorRight(std::vector<Step>& script, int32_t from, int32_t to);
// On a level just started: until the player has arrived at the near rim.
Step ThePlayerArrives();

// From the first frame into level `index` (from 0) of the level select: the
// start choice, A to the level select, the cursor moved right `index` times, A
// to start, until the player has arrived at the near rim.
// `prepare`, if given, runs on the start choice before the level select opens
// (a profile's record made as an earlier run would have left it).
std::vector<Step> IntoLevel(int32_t index, Step::Checks prepare = {});
// A `prepare` for IntoLevel(index, ...): for index 9 (level 10, which the
// level select offers only then) the profile's record holds level 10 as the
// highest reached, as a run that reached it leaves it; for the other levels
// the record is left as it is (the prepare's frame runs all the same, so each
// level is reached after as many frames).
Step::Checks LevelTenOpenedFor(int32_t index);

} // namespace vell::test
