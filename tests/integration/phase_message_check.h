// The check that the phase machine's message (the dot-matrix text element,
// type 21, which shows the text the screen word selects) is on and draws, for
// scripts run with a drawing back end.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "game/core/game_state_fields.h"
#include "game/display/element_record.h"
#include "game/display/layer_records.h"
#include "tests/integration/scripted_play.h"

namespace vell::test {

// The elements of one type in the main set's layers.
inline std::vector<Element*> ElementsOfType(PlaySession& play, int32_t type)
{
    std::vector<Element*> found;
    const LayerSet* set = LayerSet_At(play.State().address() + gs::MainLayerSet);
    for (uint32_t slot = 0; set && slot < kLayerSlotCount; ++slot) {
        const Layer* layer = Layer_At(set->Layers[slot]);
        for (int32_t e = 0;
             layer && e < std::min<int32_t>(layer->ElementCount, kLayerElementCapacity); ++e)
            if (Element* element = Element_At(layer->Elements[e]); element && element->Type == type)
                found.push_back(element);
    }
    return found;
}

// The message elements of the main set's layers.
inline std::vector<Element*> MessageElements(PlaySession& play)
{
    constexpr int32_t kMessageElement = 21;
    return ElementsOfType(play, kMessageElement);
}

// A pad that lets each of the tutorial's waits (the world paused under a
// hint's message) go on with A, and does nothing else.
inline PadInput LetTheTutorialsWaitsGoOn(PlaySession& play)
{
    PadInput pad;
    if (play.State()[gs::WorldPaused] == 2 && play.FrameCount() % 2 == 0)
        pad.buttons = input::kButtonA;
    return pad;
}

// The pixels of two pictures whose colours differ by more than 60 in a
// channel within rows y0..y1 and columns x0..x1 (both ends excluded), and the
// columns and rows they span.
struct PictureDifference {
    int64_t pixels = 0;
    int32_t left = INT32_MAX, right = -1, top = INT32_MAX, bottom = -1;
};

inline PictureDifference ComparePictures(const Picture& a, const Picture& b, int32_t y0, int32_t y1,
                                         int32_t x0 = 0, int32_t x1 = INT32_MAX)
{
    PictureDifference d;
    for (int32_t y = std::max(y0, 0); y < std::min(y1, int32_t(a.height)); ++y)
        for (int32_t x = std::max(x0, 0); x < std::min(x1, int32_t(a.width)); ++x) {
            const size_t at = (size_t(y) * a.width + size_t(x)) * 4;
            int32_t most = 0;
            for (size_t c = 0; c < 3; ++c)
                most = std::max(most, std::abs(int32_t(a.rgba[at + c]) - int32_t(b.rgba[at + c])));
            if (most <= 60)
                continue;
            ++d.pixels;
            d.left = std::min(d.left, x), d.right = std::max(d.right, x);
            d.top = std::min(d.top, y), d.bottom = std::max(d.bottom, y);
        }
    return d;
}

// The scene's message elements are on while the screen word holds the
// message, and their dots reach the presented picture: the frame drawn with
// them differs from the next one drawn without them in a line of text across
// the top sixth of the picture (above the texts the phases draw in its
// middle), at least a quarter of its width and a twentieth of its height,
// where the rest of the picture changes less from one frame to the next.
inline Step::Checks MessageShows(int32_t message)
{
    return [message](PlaySession& play) {
        EXPECT_EQ(int32_t(play.State()[gs::PhaseScreen]), message);
        const std::vector<Element*> elements = MessageElements(play);
        ASSERT_FALSE(elements.empty()) << "the scene places the message element";
        for (Element* element : elements)
            EXPECT_NE(int32_t(element->Enabled), 0);
        play.Draw(true);
        ASSERT_TRUE(play.RunFrame());
        const Picture with = play.LastDrawn().presented;
        for (Element* element : elements)
            element->Enabled = 0;
        ASSERT_TRUE(play.RunFrame());
        const Picture without = play.LastDrawn().presented;
        for (Element* element : elements)
            element->Enabled = 1;
        play.Draw(false);
        ASSERT_GT(with.width, 0u);
        ASSERT_EQ(with.rgba.size(), without.rgba.size());
        const int32_t w = int32_t(with.width), h = int32_t(with.height);
        const PictureDifference top = ComparePictures(with, without, 0, h / 6);
        const PictureDifference rest = ComparePictures(with, without, h / 6, h);
        EXPECT_GT(top.pixels, int64_t(w) * h / 200) << "the message's dots";
        EXPECT_GT(top.right - top.left, w / 4) << "a line of text across";
        EXPECT_GT(top.bottom - top.top, h / 20) << "dots of several rows";
        EXPECT_GT(top.left, 0) << "the whole line inside the picture";
        EXPECT_LT(top.right, w - 1);
        EXPECT_LT(rest.pixels, top.pixels) << "the message stands at the top";
    };
}

} // namespace vell::test
