// The in-game phase machine's items: the transition and world-float constants,
// speeds and score-factor steps, level-end values, text positions, the level
// names, the fixed formats, the notice and tally floating-text definitions, and
// its globals block (reserved as zeros, so that nothing else is placed over
// it).
#include <string>
#include <vector>

#include "game/core/image_layout_phases.h"
#include "game/core/phase_globals.h"
#include "game/text/floating_text.h"
#include "tools/mkgamedata/gamedata.h"

namespace mkgamedata {

namespace {

void PutConstants(ImageBuilder& image)
{
    // The scene's picture fills the screen: the game camera sees 1280 x 720
    // units at depth 0, y down. The quad runs from the top edge down, so that
    // the picture's first row is its top, and slides up by the screen's height
    // as the picture fades out (-400).
    image.put(img::TransitionSlope, -1.8f);
    image.put(img::TransitionRest, 360.0f);
    image.put(img::TransitionX, -640.0f);
    image.put(img::TransitionWidth, 1280.0f);
    image.put(img::TransitionHeight, 720.0f);
    image.put(img::TransitionDirectRest, 360.0f);
    image.put(img::TransitionDirectX, -640.0f);
    image.put(img::TransitionDirectWidth, 1280.0f);
    image.put(img::TransitionDirectHeight, 720.0f);

    image.put(img::RestMusicFadeRate, 0.01f);
    image.put(img::RestAmbienceFadeRate, 0.01f);
    image.put(img::ChoiceAmbienceFadeRate, 0.02f);
    image.put(img::QuitMusicFadeRate, 0.03f);
    image.put(img::QuitAmbienceFadeRate, 0.03f);
    image.put(img::ChoiceMusicFadeRate, 0.02f);

    image.put(img::BaseSpeed, 1.0f);
    image.put(img::ShuffledSpeedFactor, 1.25);
    image.put(img::ScoreFactorStep, 0.05);
    image.put(img::ShuffledScoreFactorStep, 0.05);

    image.put(img::LevelCompleteThreshold, 1.0f);
    // The tally's timer runs out with the level-end timer's 400 frames: its
    // five lines come in over the first two seconds and stay until the level
    // ends (the palette's colours are opaque, so the text does not fade).
    image.put(img::TallyRate, 1.0f / 390.0f);
    // The notices' colours: two palette entries of the cycle from blue to
    // cyan, whose full blue the floating texts' added light brings to the
    // levels' yellow playfields as to their dark backdrops.
    image.put(img::NoticeBonusColour, 24u);
    image.put(img::NoticeBestColour, 28u);
    image.put(img::LevelEndGuard, 0);
}

void PutPositions(ImageBuilder& image)
{
    const float startChoice[] = {-56.0f, 0.0f, 56.0f};
    image.put(img::StartChoiceTextX, 0.0f);
    image.put(img::StartChoiceTextY, std::span<const float>(startChoice));
    const float levelSelect[] = {200.0f, 252.0f, 304.0f};
    image.put(img::LevelSelectTextX, 0.0f);
    image.put(img::LevelSelectTextY, std::span<const float>(levelSelect));
    const float results[] = {-260.0f, -200.0f, -80.0f, 0.0f, 56.0f, 112.0f};
    image.put(img::ResultsTextX, -400.0f);
    image.put(img::ResultsTextY, std::span<const float>(results));
    const float tutorial[] = {-56.0f, 56.0f};
    image.put(img::TutorialResultTextX, 0.0f);
    image.put(img::TutorialResultTextY, std::span<const float>(tutorial));
}

// Two words for every level: 10 x 10 distinct names.
void PutLevelNames(ImageBuilder& image, TextArea& texts)
{
    static const char* const kFirst[10] = {"Amber",  "Bright", "Cobalt", "Distant", "Electric",
                                           "Frozen", "Golden", "Hollow", "Iron",    "Jade"};
    static const char* const kSecond[10] = {"Gate", "Spiral", "Tunnel", "Lattice", "Bloom",
                                            "Rift", "Pulse",  "Crown",  "Orbit",   "Drift"};
    std::vector<uint32_t> names;
    for (uint32_t level = 0; level < img::kLevelCount; ++level)
        names.push_back(texts.place(std::string(kFirst[level / 10]) + " " + kSecond[level % 10]));
    image.put(img::LevelNameTable, std::span<const uint32_t>(names));
}

void PutFormats(ImageBuilder& image)
{
    image.put(img::BonusNoticeFormat, "START BONUS %d");
    image.put(img::BestNoticeFormat, "NEW BEST %d BROUGHT INTO LEVEL %d");
    image.put(img::TallyRankFormat, "RANK  %s");
    image.put(img::TallyTutorialFormat, "TRAINING LEVEL CLEAR");
    // The three bonuses are shown as they are counted; the score takes each
    // times the multiplier (and the score factor, which grows level by level),
    // as every award of points: the lines say so, so that they add up.
    image.put(img::TallyPickupFormat, "PICKUPS  %d  X MULTIPLIER");
    image.put(img::TallyTargetFormat, "TARGET BONUS  %d  X MULTIPLIER");
    image.put(img::TallyLivesFormat, "LIVES BONUS  %d  X MULTIPLIER");
    image.put(img::InterludeNoBonusFormat, "NO SPECIAL TAKEN");
    image.put(img::InterludeNextFormat, "INTERLUDE NEXT");
    // One text for every count: the number stands last, so that it reads
    // right for 1 as for more.
    image.put(img::InterludeCountFormat, "LEVELS TO THE INTERLUDE  %d");
    image.put(img::TutorialResultFormat, "%s %s");
    image.put(img::ResultsLevelFormat, "%s %d: %s");
    image.put(img::ResultsScoreFormat, "%s  %s  %s");
    image.put(img::ResultsRowFormat, "%s");
}

// A floating text of the phases: dot spacing `scale` (units of the picture
// the phases' texts are drawn in, about a pixel each) and dots `dotSize`
// pixels across (the dot texts' vertex shader takes the shader value as the
// point size).
void PutDefinition(ImageBuilder& image, GuestAddr addr, GuestAddr lines, float posY, float velY,
                   uint32_t lineCount, float scale, float dotSize, float rate = 0.01f)
{
    text::FloatingTextDefinition def{};
    def.lines = lines;
    def.shaderValue = dotSize;
    def.scaleX = scale;
    def.scaleY = scale;
    def.rate = rate;
    def.posX = 0.0f;
    def.velX = 0.0f;
    def.posY = posY;
    def.velY = velY;
    // Palette entries 32..47 cycle through bright yellows, which stand out
    // from the levels' backdrops.
    for (uint32_t line = 0; line < lineCount; ++line)
        for (uint32_t c = 0; c < 4; ++c)
            def.lineColours[line][c] = 40 + c;
    image.putBytes(addr, std::span(reinterpret_cast<const uint8_t*>(&def), sizeof(def)));
}

void PutFloatingTexts(ImageBuilder& image)
{
    const uint32_t notice[] = {phases::kNoticeTextAddr, 0};
    image.put(img::NoticeLines, std::span<const uint32_t>(notice));
    std::vector<uint32_t> tally;
    for (uint32_t line = 0; line < phases::kTallyLineCount; ++line)
        tally.push_back(phases::kTallyLinesAddr + line * phases::kTextBytes);
    tally.push_back(0);
    image.put(img::TallyLineArray, std::span<const uint32_t>(tally));
    // The level-end tally reads over the level's backdrop: dots four units
    // apart (its longest lines, of 32 letters, some 770 units wide), three and
    // a half pixels across. The tally's five lines stand from a third of the
    // picture down to just past its middle, below the row the tutorial's
    // ticker keeps its hint in (168 units above the middle) through the level's
    // end. A notice (one line, in the middle of the picture, where kind 5
    // places it) comes as a level ends and stays for three seconds at 60
    // frames a second while the next level's scene comes in (its timer's
    // window ends at an eighth): its dots, five units apart and twelve
    // across, run together into strokes that read over the bright far side
    // of a playfield as over the dark backdrop (a line of 38 letters some
    // 1,140 units wide).
    PutDefinition(image, img::PhaseAnnouncementText, img::NoticeLines.addr, -120.0f, -0.5f, 1, 5.0f,
                  12.0f, 0.125f / 180.0f);
    PutDefinition(image, img::PhaseTallyText, img::TallyLineArray.addr, -30.0f, 0.0f,
                  phases::kTallyLineCount, 4.0f, 6.0f);
}

// The globals, zero.
void PutGlobals(ImageBuilder& image)
{
    image.putBytes(img::phase_layout::kGlobals,
                   std::vector<uint8_t>(sizeof(phases::PhaseGlobals), 0));
}

} // namespace

void GenCorePhases(GameData& data)
{
    ImageBuilder& image = data.image;
    TextArea texts(image, img::phase_layout::kTexts, img::phase_layout::kTextsEnd,
                   "phase machine's text area");
    PutConstants(image);
    PutPositions(image);
    PutLevelNames(image, texts);
    PutFormats(image);
    PutFloatingTexts(image);
    PutGlobals(image);
}

} // namespace mkgamedata
