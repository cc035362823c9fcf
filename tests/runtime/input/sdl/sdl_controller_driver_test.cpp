#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "runtime/input/sdl/sdl_controller_driver.h"
#include "tests/support/virtual_joystick.h"

namespace {

using namespace vell::input;

// A game controller of SDL's own (a virtual joystick with a mapping) in slot 0
// of a controller driver; the test presses its buttons and hands SDL's button
// events to the driver as the window's event feed does.
class VirtualController {
  public:
    static constexpr int kA = 0, kB = 1;

    bool Open()
    {
        if (!joystick_.Attach("a:b0,b:b1,"))
            return false;
        driver_ = std::make_unique<SDLControllerDriver>();
        sdl_joystick_ =
            SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(joystick_.index()));
        Feed();
        return sdl_joystick_ != nullptr && driver_->IsConnected(0);
    }
    // The button goes down or up; its events reach the driver.
    void Set(int button, bool down)
    {
        Pump(button, down);
        Dispatch();
    }
    // The two halves of that, as the UI thread's loop has them: SDL pumps the
    // button's change into its polled state and its event queue, and later the
    // queued events are handed to the driver.
    void Pump(int button, bool down)
    {
        SDL_JoystickSetVirtualButton(sdl_joystick_, button, down ? 1 : 0);
        SDL_GameControllerUpdate();
    }
    void Dispatch()
    {
        SDL_Event event;
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1)
            if (event.type == SDL_CONTROLLERBUTTONDOWN || event.type == SDL_CONTROLLERBUTTONUP)
                driver_->OnButton(event.cbutton.which, event.cbutton.button,
                                  event.type == SDL_CONTROLLERBUTTONDOWN);
    }
    SDLControllerDriver& driver() { return *driver_; }

  private:
    void Feed()
    {
        SDL_GameControllerUpdate();
        Dispatch();
    }

    vell::test::VirtualJoystick joystick_;
    SDL_Joystick* sdl_joystick_ = nullptr;
    std::unique_ptr<SDLControllerDriver> driver_;
};

// The game reads a controller once a frame: a button pressed and let go
// between two frames shows held in the next frame and up in the one after; a
// held button shows held in every frame.
TEST(SDLControllerDriver, AButtonTappedBetweenTwoReadsCountsOnceAsAPress)
{
    VirtualController pad;
    if (!pad.Open())
        GTEST_SKIP() << "no virtual game controller: " << SDL_GetError();
    // One frame: its read, then its end.
    auto a_shown = [&] {
        const bool shown = (pad.driver().GetState(0).buttons & kButtonA) != 0;
        pad.driver().EndFrame();
        return shown;
    };
    EXPECT_FALSE(a_shown());

    pad.Set(VirtualController::kA, true);
    pad.Set(VirtualController::kA, false);
    EXPECT_TRUE(a_shown()) << "the tap, in the read after it";
    EXPECT_FALSE(a_shown()) << "and let go in the next";

    pad.Set(VirtualController::kA, true);
    EXPECT_TRUE(a_shown());
    EXPECT_TRUE(a_shown()) << "held across reads";
    pad.Set(VirtualController::kA, false);
    pad.Set(VirtualController::kA, true);
    EXPECT_FALSE(a_shown()) << "let go and pressed again between reads: up first";
    EXPECT_TRUE(a_shown()) << "then the new press";
    pad.Set(VirtualController::kA, false);
    EXPECT_FALSE(a_shown());
    EXPECT_EQ(pad.driver().GetState(0).buttons & kButtonB, 0u) << "B was never pressed";
}

// SDL takes a button's change into its polled state when it pumps events, and
// the UI thread hands the queued events on later: reads of the game in between
// see the tap once, whether they come before its events are handed on or
// after.
TEST(SDLControllerDriver, ATapCountsOnceWhateverReadsComeBetweenPumpAndDispatch)
{
    VirtualController pad;
    if (!pad.Open())
        GTEST_SKIP() << "no virtual game controller: " << SDL_GetError();
    int presses = 0;
    bool was = false;
    auto read = [&] {
        const bool now = (pad.driver().GetState(0).buttons & kButtonA) != 0;
        pad.driver().EndFrame();
        presses += now && !was;
        was = now;
    };

    pad.Pump(VirtualController::kA, true);
    read();
    pad.Pump(VirtualController::kA, false);
    read();
    pad.Dispatch();
    read();
    read();
    EXPECT_EQ(presses, 1) << "one tap, one press";
    EXPECT_FALSE(was);

    // A button held down: its press shows once its event is handed on, and
    // it shows held until the event of its release is.
    presses = 0;
    pad.Pump(VirtualController::kA, true);
    pad.Dispatch();
    read();
    pad.Pump(VirtualController::kA, false);
    read();
    EXPECT_TRUE(was) << "held until its release is handed on";
    pad.Dispatch();
    read();
    EXPECT_EQ(presses, 1);
    EXPECT_FALSE(was);
}

} // namespace
