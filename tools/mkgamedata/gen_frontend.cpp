#include <cstddef>
#include <vector>

#include "game/frontend/frontend.h"
#include "game/frontend/frontend_globals.h"
#include "game/frontend/image_layout_frontend.h"
#include "tools/mkgamedata/gamedata.h"

namespace mkgamedata {

namespace {

void PutValues(ImageBuilder& image)
{
    image.put(img::FrontEndUnit, 1.0f);
    image.put(img::FrontEndWidescreenScaleX, 0.75f);
    image.put(img::FrontEndMenuColumnX, -360.0f);
    image.put(img::FrontEndGridScale, 24.0f);
    image.put(img::FrontEndSpanScale, 1.0f);
    image.put(img::FrontEndTitleY, -200.0f);
    const float body[] = {-120.0f, -80.0f, -40.0f, 0.0f, 40.0f};
    image.put(img::FrontEndBodyY, std::span<const float>(body));
    image.put(img::FrontEndShortBodyY, -100.0f);
    image.put(img::FrontEndFooterY, 200.0f);
    image.put(img::FrontEndPromptY, 160.0f);
    image.put(img::FrontEndCentreX, 0.0f);
    image.put(img::FrontEndReducedScale, 0.85f);
    image.put(img::FrontEndBackdropWidth, 900.0f);
    image.put(img::FrontEndBackdropHeight, 520.0f);
    image.put(img::FrontEndQuadZ, 0.0f);
    image.put(img::FrontEndLogoWidth, 512.0f);
    image.put(img::FrontEndLogoHeight, 192.0f);
    image.put(img::FrontEndLogoY, -120.0f);
    image.put(img::FrontEndListScale, 1.0f);
    image.put(img::FrontEndListOffset, 40.0f);
    image.put(img::FrontEndListBase, 0.0f);
    image.put(img::FrontEndListGap, 8.0f);
    image.put(img::FrontEndPanelCap, 16.0f);
    image.put(img::FrontEndPanelHeight, 40.0f);
    image.put(img::FrontEndPanelWidth, 0.0f);
    image.put(img::SplashWidthA, 512.0f);
    image.put(img::SplashHeightA, 256.0f);
    image.put(img::SplashGrowthB1, 0.002f);
    image.put(img::SplashSizeB2, 320.0f);
    image.put(img::SplashGrowthB3, 40.0f);
    image.put(img::SplashRegionScale, 0.75f);
    image.put(img::SplashTimerAStart, 24);
    image.put(img::SplashTimerBStart, 72);
    image.put(img::FrontEndNarrowScale, 0.85f);
    image.put(img::FrontEndNarrowScale2, 0.75f);
    image.put(img::FrontEndQuitTitleScale, 1.25f);
    image.put(img::PauseListK1, -80.0f);
    image.put(img::PauseListK2, 1.0f);
    image.put(img::OptionsListX, 200.0f);
    image.put(img::OptionsListTop, 80.0f);
    image.put(img::AudioTop, 60.0f);
    image.put(img::AudioValueOffset, 12.0f);
    image.put(img::AudioValueWidth, 64.0f);
    image.put(img::FrontEndCaptionY, -160.0f);
}

void PutTables(ImageBuilder& image)
{
    const uint32_t mainRows[] = {0, 27, 28, 29, 30, 31};
    image.put(img::MainMenuRows, std::span<const uint32_t>(mainRows));
    const uint32_t optionsRows[] = {32, 33, 35, 36, 41};
    image.put(img::OptionsMenuRows, std::span<const uint32_t>(optionsRows));
    const uint32_t pauseRows[] = {149, 150, 29, 27, 28, 151};
    image.put(img::PauseMenuRows, std::span<const uint32_t>(pauseRows));
    const uint32_t audioRows[] = {152, 153};
    image.put(img::AudioSettingRows, std::span<const uint32_t>(audioRows));
    image.put(img::AudioValueFormat, "%d");
    image.put(img::SplashRegionText, "For sale and use in this region only");
}

// The globals: the front end starts on the splash with no handle open.
void PutGlobals(ImageBuilder& image)
{
    std::vector<uint8_t> block(sizeof(fe::FrontEndGlobals), 0);
    auto putWord = [&](size_t offset, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            block[offset + size_t(i)] = uint8_t(value >> (24 - 8 * i));
    };
    putWord(offsetof(fe::FrontEndGlobals, screen), uint32_t(fe_state::kSplash));
    putWord(offsetof(fe::FrontEndGlobals, enumHandle), 0xFFFFFFFFu);
    putWord(offsetof(fe::FrontEndGlobals, sessionHandle), 0xFFFFFFFFu);
    putWord(offsetof(fe::FrontEndGlobals, leaderboardStartRank), 1);
    putWord(offsetof(fe::FrontEndGlobals, leaderboardView), 2);
    image.putBytes(img::frontend_layout::kGlobals, block);
}

} // namespace

void GenFrontEnd(GameData& data)
{
    PutValues(data.image);
    PutTables(data.image);
    PutGlobals(data.image);
}

} // namespace mkgamedata
