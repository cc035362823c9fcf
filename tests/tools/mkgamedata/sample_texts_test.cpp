// The sample string table as the screens draw it: every row a screen shows has
// a readable English text, the texts of one screen differ from each other, and
// a row that two screens draw plays the same role on both (a row cannot be a
// menu entry on one screen and a button hint on another).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/elements/dot_text/dot_text.h"
#include "game/frontend/image_layout_frontend.h"
#include "game/text/image_layout_text.h"
#include "game/text/sections.h"
#include "game/text/string_rows.h"
#include "platform/online/award_list.h"
#include "tests/support/game_fixture.h"
#include "tools/mkgamedata/gamedata.h"

namespace {

using vell::test::GameFixture;

// One text a screen draws: the row and what it is for. Rows from the image's
// lists are read from the sample image, so a list pointing at the wrong row
// shows up as a row with two roles.
struct Use {
    std::string role;
    uint32_t row;
};

struct Screen {
    std::string name;
    std::vector<Use> uses;
};

std::vector<Screen> Screens()
{
    auto mainRow = [](uint32_t i) { return img::MainMenuRows[i]; };
    auto optionRow = [](uint32_t i) { return img::OptionsMenuRows[i]; };
    auto pauseRow = [](uint32_t i) { return img::PauseMenuRows[i]; };
    std::vector<Screen> screens = {
        {"main menu",
         {{"main menu caption", text_row::kMainMenuTitle},
          {"play", mainRow(0)},
          {"leaderboards", mainRow(1)},
          {"achievements", mainRow(2)},
          {"options", mainRow(3)},
          {"quit", mainRow(5)}}},
        {"options menu",
         {{"options", mainRow(3)},
          {"options caption", text_row::kOptionsFooter},
          {"help", optionRow(0)},
          {"controller set-up", optionRow(1)},
          {"audio", optionRow(2)},
          {"credits", optionRow(3)},
          {"options back", optionRow(4)}}},
        {"help",
         {{"help", optionRow(0)},
          {"back", text_row::kBackFooter},
          {"previous page", text_row::kPreviousPage},
          {"next page", text_row::kNextPage}}},
        {"credits", {{"credits", optionRow(3)}, {"back", text_row::kBackFooter}}},
        {"audio",
         {{"audio", optionRow(2)},
          {"audio caption", text_row::kAudioFooter},
          {"music volume", img::AudioSettingRows[0]},
          {"sound volume", img::AudioSettingRows[1]}}},
        {"controller set-up",
         {{"controller set-up", optionRow(1)},
          {"controller caption 1", text_row::kControlsCaption},
          {"controller caption 2", text_row::kControlsSticksNote},
          {"controller caption 3", text_row::kControlsFooter}}},
        {"leaderboards",
         {{"leaderboards", mainRow(1)},
          {"heading rank", text_row::kColumnRank},
          {"heading name", text_row::kColumnPlayer},
          {"level", text_row::kColumnLevel},
          {"heading score", text_row::kColumnScore},
          {"page", text_row::kBoardPageHint},
          {"player card", text_row::kPlayerCardHint},
          {"view", text_row::kBoardViewHint},
          {"board", text_row::kBoardSwitchHint},
          {"back", text_row::kBackFooter}}},
        {"leaderboards, empty",
         {{"leaderboards", mainRow(1)},
          {"no scores", text_row::kNoScores},
          {"back", text_row::kBackFooter}}},
        {"leaderboards, not online",
         {{"leaderboards", mainRow(1)},
          {"leaderboards not online", text_row::kSignInForBoards},
          {"back", text_row::kBackFooter}}},
        {"pause menu",
         {{"paused", text_row::kPausedTitle},
          {"resume hint", text_row::kResumeFooter},
          {"resume", pauseRow(0)},
          {"options", pauseRow(2)},
          {"leaderboards", pauseRow(3)},
          {"achievements", pauseRow(4)},
          {"quit game", pauseRow(5)}}},
        {"quit confirmation",
         {{"quit title", text_row::kQuitTitle},
          {"quit body 1", text_row::kQuitWarning},
          {"quit body 2", text_row::kQuitQuestion},
          {"quit footer", text_row::kQuitFooter}}},
        {"wait panel", {{"please wait", text_row::kPleaseWait}}},
        {"profile read box",
         {{"storage title", text_row::kStorageProblem},
          {"read failed", text_row::kProfileReadFailed},
          {"defaults", text_row::kDefaultsInUse},
          {"check storage", text_row::kCheckStorage},
          {"continue", text_row::kContinue}}},
        {"profile write box",
         {{"storage title", text_row::kStorageProblem},
          {"write failed", text_row::kProfileWriteFailed},
          {"not stored", text_row::kProgressNotStored},
          {"check storage", text_row::kCheckStorage},
          {"continue", text_row::kContinue}}},
        {"storage changed box",
         {{"storage title", text_row::kStorageProblem},
          {"read failed", text_row::kProfileReadFailed},
          {"defaults", text_row::kDefaultsInUse},
          {"check storage", text_row::kCheckStorage},
          {"storage changed", text_row::kStorageChanged},
          {"try again", text_row::kTryAgainNow},
          {"retry footer", text_row::kRetryFooter}}},
        {"leaderboard read box",
         {{"online title", text_row::kOnlineProblem},
          {"leaderboard failed", text_row::kBoardReadFailed},
          {"continue", text_row::kContinue}}},
        {"upload box",
         {{"online title", text_row::kOnlineProblem},
          {"upload failed", text_row::kUploadFailed},
          {"continue", text_row::kContinue}}},
        {"not-online notice",
         {{"not online", text_row::kNotOnlineTitle},
          {"not online 1", text_row::kNotOnlineLine1},
          {"not online 2", text_row::kNotOnlineLine2},
          {"not online 3", text_row::kNotOnlineLine3},
          {"not online 4", text_row::kNotOnlineLine4},
          {"not online footer", text_row::kNotOnlineFooter}}},
        {"signed-out notice",
         {{"signed out", text_row::kSignedOut}, {"continue", text_row::kResultsContinue}}},
        {"title", {{"press start", text_row::kPressStart}}},
        {"results",
         {{"results heading", text_row::kResultsHeading},
          {"score", text_row::kScoreLabel},
          {"level", text_row::kColumnLevel},
          {"target", text_row::kTargetLabel},
          {"best", text_row::kBestBroughtIn},
          {"this run", text_row::kThisRun},
          {"continue", text_row::kResultsContinue},
          {"to main menu", text_row::kResultsMenuFooter}}},
        {"hud pause message", {{"continue", text_row::kContinue}}},
        {"start choice",
         {{"choose a level", text_row::kStartChooseLevel},
          {"tutorial", text_row::kStartTutorial},
          {"back to the title", text_row::kStartChoiceBack}}},
        {"level select",
         {{"level line", text_row::kLevelSelectLine},
          {"level select hint", text_row::kLevelSelectStick},
          {"level select footer", text_row::kLevelSelectFooter}}},
        {"level select, locked",
         {{"locked", text_row::kLevelLocked},
          {"locked hint", text_row::kLevelLockedHint},
          {"back", text_row::kLevelLockedFooter}}},
        {"tutorial result", {{"score", text_row::kScoreLabel}, {"back", text_row::kBackFooter}}},
        {"finished game",
         {{"congratulations", text_row::kCongratulations},
          {"all cleared", text_row::kAllLevelsCleared},
          {"level", text_row::kColumnLevel},
          {"target", text_row::kTargetLabel},
          {"best", text_row::kBestBroughtIn},
          {"this run", text_row::kThisRun}}},
    };
    for (Screen& screen : screens) {
        if (screen.name != "leaderboards")
            continue;
        for (uint32_t k = 0; k < 3; ++k) {
            screen.uses.push_back({"board " + std::to_string(k), img::BoardNameRows[k]});
            screen.uses.push_back({"view " + std::to_string(k), img::ViewNameRows[k]});
        }
    }
    Screen controls{"controller labels", {}};
    for (uint32_t code = 0; code < img::kMenuTextCodes; ++code)
        controls.uses.push_back({"control " + std::to_string(code), img::MenuTextRowTable[code]});
    screens.push_back(controls);
    Screen hints{"hint ticker", {}};
    for (uint32_t i = 0; i < img::kHintRows; ++i)
        hints.uses.push_back({"hint " + std::to_string(i), img::HintRowTable[i]});
    screens.push_back(hints);
    return screens;
}

std::string English(uint32_t row)
{
    const vell::GuestAddr text = text::StringTableText(row, 0);
    return text != 0u ? vell::Memory().readString(text, 256) : std::string();
}

// A text the generator left as a stand-in: empty, the row's key, or a
// numbered sample text.
bool Placeholder(const std::string& text)
{
    return text.empty() || text.rfind("ROW_", 0) == 0 || text.rfind("Text ", 0) == 0 ||
           text.find('[') != std::string::npos;
}

TEST(SampleTexts, EveryScreenShowsReadableDistinctTextsAndEachRowHasOneRole)
{
    GameFixture game;
    text::LoadTextSections();
    std::map<uint32_t, std::pair<std::string, std::string>> roleOfRow; // row -> role, screen
    for (const Screen& screen : Screens()) {
        std::map<std::string, std::string> roleOfText;
        for (const Use& use : screen.uses) {
            SCOPED_TRACE(screen.name + ", " + use.role + ", row " + std::to_string(use.row));
            const std::string text = English(use.row);
            EXPECT_FALSE(Placeholder(text)) << '"' << text << '"';
            const auto [sameText, newText] = roleOfText.emplace(text, use.role);
            EXPECT_TRUE(newText) << '"' << text << "\" also reads as " << sameText->second;
            const auto [sameRow, newRow] =
                roleOfRow.emplace(use.row, std::pair{use.role, screen.name});
            EXPECT_EQ(sameRow->second.first, use.role)
                << "the row is also " << sameRow->second.first << " on the "
                << sameRow->second.second;
        }
    }
}

// The letters of a text in capitals, without spaces: how a dot-matrix
// message and a heading would read alike.
std::string Letters(const std::string& text)
{
    std::string out;
    for (const char c : text)
        if (c != ' ')
            out.push_back(c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);
    return out;
}

// The dot-matrix message across the top of the results says how the run
// ended ("GAME OVER"); the results' own heading under it says something of
// its own rather than the same words again.
TEST(SampleTexts, TheResultsHeadingIsNotTheMessageAboveIt)
{
    GameFixture game;
    text::LoadTextSections();
    const std::string heading = English(text_row::kResultsHeading);
    for (uint32_t i = 0; i < img::dot_text_layout::kMessageCount; ++i) {
        const std::string message =
            vell::Memory().readString(img::dot_text_layout::MessageTexts[i], 64);
        EXPECT_NE(Letters(heading), Letters(message))
            << '"' << heading << "\" reads as \"" << message << '"';
    }
}

// The pause menu's entries open the same screens as the main menu's entries of
// those names, and say so in the same words.
TEST(SampleTexts, PauseEntriesNameTheScreensTheyOpen)
{
    GameFixture game;
    text::LoadTextSections();
    const struct {
        uint32_t pauseEntry, mainEntry;
    } cases[] = {{2, 3}, {3, 1}, {4, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(English(img::PauseMenuRows[c.pauseEntry]),
                  English(img::MainMenuRows[c.mainEntry]))
            << "the pause menu's entry " << c.pauseEntry << " reads as the main menu's entry "
            << c.mainEntry << " (a twin row in FrontEndTexts(): change both)";
    EXPECT_NE(English(img::PauseMenuRows[0]), English(img::PauseMenuRows[5]));
}

// The conversions of a text used as a format, in order.
std::string Conversions(const std::string& format)
{
    std::string out;
    for (size_t i = 0; i + 1 < format.size(); ++i)
        if (format[i] == '%')
            out += format.substr(i, 2), ++i;
    return out;
}

// The level select formats its line from row 91 with the level number and the
// best score's text.
TEST(SampleTexts, TheLevelLineFormatTakesANumberThenAText)
{
    GameFixture game;
    text::LoadTextSections();
    EXPECT_EQ(Conversions(English(91)), "%d%s") << English(91);
}

TEST(SampleTexts, RankTitlesAreReadableAndDistinct)
{
    GameFixture game;
    text::LoadTextSections();
    std::set<std::string> titles;
    for (uint32_t row = 107; row <= 147; ++row) {
        const std::string title = English(row);
        EXPECT_FALSE(Placeholder(title)) << row << ": " << title;
        EXPECT_TRUE(titles.insert(title).second) << row << ": " << title;
    }
}

// The title's award list, which the awards dialogs show: the twelve award
// events in order, each with a name of its own and a description of what it
// asks (the dialog shows it beside the name).
TEST(SampleTexts, EveryAwardSaysWhatItAsks)
{
    const mkgamedata::GameData data = mkgamedata::Build();
    std::optional<std::vector<vell::online::AwardInfo>> list;
    for (const auto& section : data.image.sections())
        if (section.name == vell::online::kAwardListSection)
            list = vell::online::ParseAwardList(
                std::span(data.image.bytes())
                    .subspan(section.address - data.image.kBase, section.size));
    ASSERT_TRUE(list.has_value()) << "the image holds a readable award list";
    ASSERT_EQ(list->size(), 12u);
    std::set<std::string> names, descriptions;
    for (uint32_t i = 0; i < list->size(); ++i) {
        const vell::online::AwardInfo& award = (*list)[i];
        EXPECT_EQ(award.id, i + 1);
        EXPECT_TRUE(names.insert(award.name).second) << award.name;
        EXPECT_GT(award.description.size(), 12u) << award.name << ": what it asks";
        EXPECT_TRUE(descriptions.insert(award.description).second) << award.description;
    }
}

} // namespace
