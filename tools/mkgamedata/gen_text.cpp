// The text subsystem's items: the string table, line list and titled-record
// sections, the constants of text drawing, the numbered-name template, the
// rank thresholds and the number formats.
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "game/text/image_layout_text.h"
#include "game/text/string_rows.h"
#include "game/text/text_records.h"
#include "tools/mkgamedata/gamedata.h"
#include "tools/mkgamedata/gen_text_parts.h"

namespace mkgamedata {

namespace {

std::vector<uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

const std::string kBom = "\xEF\xBB\xBF";

// The hints the in-game ticker scrolls past, in hint order (text_row::HintRow
// gives each one's row). The ticker
// centres each on its place, 640 units apart: the hint it has scrolled in
// stands in the middle of the 1280 units the game camera sees, and the next
// one waits at the picture's right edge. Each hint is led by blanks wider
// than its words (19 blanks are about as wide as 13 letters in the style-1
// font), so that its words stand right of its place: the scrolled-in hint
// shows whole between the middle and the right edge, and the next one waits
// wholly beyond that edge until it is scrolled in.
const std::map<uint32_t, std::string>& TickerHints()
{
    static const std::map<uint32_t, std::string> hints = [] {
        static const char* const kWords[] = {
            "Steer under the targets: guns fire alone.", "Targets pay points times the multiplier.",
            "Keep hitting to raise the multiplier.",     "Crawlers at the near edge steal points.",
            "Shoot a thief before the far edge.",        "Spikes reach down their lane: clear it.",
            "A charged spike shrugs off shots: move.",   "Bouncers split each time they are hit.",
            "Hunters dive once they have your lane.",    "Gates arm, then fire along their lane.",
            "Catch the pickups drifting toward you.",    "The special works while its gauge holds.",
            "A full charge turns crawlers to tokens.",   "Hold the left trigger to reload faster.",
            "A level ends when nothing is left.",        "Every level has a name of its own.",
        };
        static_assert(std::size(kWords) == text_row::kHintCount);
        std::map<uint32_t, std::string> led;
        for (uint32_t hint = 0; hint < text_row::kHintCount; ++hint) {
            const std::string text = kWords[hint];
            led[text_row::HintRow(hint)] = std::string((19 * text.size() + 9) / 10, ' ') + text;
        }
        return led;
    }();
    return hints;
}

// English texts of the rows the front end and the phase screens draw
// (the other columns keep the sample texts). Each row has one role: a row
// drawn by two screens says the same thing on both. A main-menu entry that the
// pause menu offers too has a twin row there that reads the same (kOptions and
// kPauseOptions, kLeaderboards and kPauseLeaderboards, kAchievements and
// kPauseAchievements): change both (SampleTexts.PauseEntriesNameTheScreensTheyOpen
// holds them together). The results draw row 28
// where they draw row 160: its tab escape ("\\9") sets it right of the tab
// column, clear of row 160's text.
const std::map<uint32_t, std::string>& FrontEndTexts()
{
    static const std::map<uint32_t, std::string> texts = {
        {text_row::kPlay, "Play"},
        {text_row::kPleaseWait, "Please wait..."},
        {text_row::kQuitTitle, "Quit game?"},
        {text_row::kQuitWarning, "Your progress in this run will be lost."},
        {text_row::kQuitQuestion, "Are you sure?"},
        {text_row::kQuitFooter, "A: quit   B: back"},
        {text_row::kMainMenuTitle, "Main menu"},
        {text_row::kResumeFooter, "B: resume"},
        {text_row::kLeaderboards, "Leaderboards"},
        {text_row::kAchievements, "Achievements"},
        {text_row::kOptions, "Options"},
        {text_row::kStorage, "Storage"},
        {text_row::kQuit, "Quit"},
        {text_row::kHelp, "Help"},
        {text_row::kControllerSetup, "Controller set-up"},
        {text_row::kAudio, "Audio"},
        {text_row::kCredits, "Credits"},
        {text_row::kBack, "Back"},
        {text_row::kOptionsFooter, "A: choose   B: back"},
        {text_row::kResultsMenuFooter, "\\9B: main menu"},
        {text_row::kPreviousPage, "LB (Q): previous page"},
        {text_row::kNextPage, "RB (E): next page"},
        {text_row::kAudioFooter, "Left/right: change   B: back"},
        {text_row::kColumnRank, "Rank"},
        {text_row::kColumnPlayer, "Player"},
        {text_row::kColumnLevel, "Level"},
        {text_row::kColumnScore, "Score"},
        {text_row::kNoScores, "No scores on this board yet"},
        {text_row::kBackFooter, "B: back"},
        {text_row::kActionSpecial, "Special"},
        {text_row::kActionCharge, "Charge weapon"},
        {text_row::kActionSteer, "Steer"},
        {text_row::kActionAim, "Aim"},
        {text_row::kActionSpeedUp, "Speed up"},
        {text_row::kControlsCaption,
         "Select a control, then press the control to exchange it with"},
        {text_row::kControlsFooter, "START: keep and leave   BACK: undo   LB: defaults"},
        {text_row::kControlsSticksNote, "The sticks exchange their roles with any button"},
        {text_row::kNotOnlineTitle, "Not signed in online"},
        {text_row::kNotOnlineLine1, "Your scores will not be uploaded"},
        {text_row::kNotOnlineLine2, "to the leaderboards in this session."},
        {text_row::kNotOnlineLine3, "Sign in online to take part."},
        {text_row::kNotOnlineLine4, "Play on anyway?"},
        {text_row::kNotOnlineFooter, "A: play   B: back"},
        {text_row::kPressStart, "Press START"},
        {text_row::kPauseOptions, "Options"},
        {text_row::kPauseLeaderboards, "Leaderboards"},
        {text_row::kPauseAchievements, "Achievements"},
        {text_row::kMusicVolume, "Music volume"},
        {text_row::kSoundVolume, "Sound volume"},
        {text_row::kPausedTitle, "Paused"},
        {text_row::kPlayerCardHint, "A: player card"},
        {text_row::kResume, "Resume"},
        {text_row::kResumeUnseen, "Resume"},
        {text_row::kQuitGame, "Quit game"},
        {text_row::kScoreLabel, "Score"},
        {text_row::kTargetLabel, "Target"},
        {text_row::kBestBroughtIn, "Best brought in"},
        {text_row::kThisRun, "This run"},
        {text_row::kContinue, "A: continue"},
        {text_row::kResultsContinue, "A: continue"},
        {text_row::kStorageProblem, "Storage problem"},
        {text_row::kTitleOrRetryFooter, "A: title   B: try again"},
        {text_row::kStorageEmpty, "No saved content on this device yet."},
        {text_row::kStorageUnusable, "The storage device could not be used."},
        {text_row::kStorageHasContent, "Saved content is on this device."},
        {text_row::kProfileReadFailed, "Your profile could not be read."},
        {text_row::kDefaultsInUse, "Default settings are in use."},
        {text_row::kProfileWriteFailed, "Your profile could not be saved."},
        {text_row::kProgressNotStored, "Your progress was not stored."},
        {text_row::kCheckStorage, "Check the storage device."},
        {text_row::kCheckStorageLanguage3, "Check the storage device."},
        {text_row::kOnlineProblem, "Online problem"},
        {text_row::kBoardReadFailed, "The leaderboard could not be read."},
        {text_row::kUploadFailed, "Your score could not be uploaded."},
        {text_row::kStorageChanged, "The storage device changed."},
        {text_row::kTryAgainNow, "You can try again now."},
        {text_row::kRetryFooter, "A: continue   B: try again"},
        {text_row::kSignedOut, "You have been signed out."},
        {text_row::kBoardPageHint, "LB/RB: page"},
        {text_row::kBoardViewHint, "X: view"},
        {text_row::kBoardSwitchHint, "Y: board"},
        {text_row::kBoardAllRuns, "All runs"},
        {text_row::kBoardBestRuns, "Best runs"},
        {text_row::kBoardFromLevel1, "From level 1"},
        {text_row::kViewByRank, "By rank"},
        {text_row::kViewAroundYou, "Around you"},
        {text_row::kViewFriends, "Friends"},
        {text_row::kResultsHeading, "Results"},
        {text_row::kSignInForBoards, "Sign in online to see the leaderboards."},
        // The phase screens: start choice, level select, the tutorial's and the
        // finished game's results.
        {text_row::kCongratulations, "Congratulations!"},
        {text_row::kAllLevelsCleared, "Every level is cleared."},
        {text_row::kLevelSelectLine, "Level %d   best total brought in %s"},
        {text_row::kLevelSelectStick, "Stick: choose a level"},
        {text_row::kLevelSelectFooter, "A: play   B: back"},
        {text_row::kLevelLocked, "Locked: no run has reached this level yet"},
        {text_row::kLevelLockedHint, "Reach it in a run to open it"},
        {text_row::kLevelLockedFooter, "B: back"},
        {text_row::kStartChooseLevel, "A: choose a level"},
        {text_row::kStartTutorial, "X: tutorial"},
        {text_row::kStartChoiceBack, "B: main menu"},
    };
    return texts;
}

// The English rank titles, lowest first: eight ranks of five grades, then
// the top title.
std::string RankTitle(uint32_t rank)
{
    static const char* const kRanks[8] = {"Novice", "Cadet",   "Pilot",   "Gunner",
                                          "Ace",    "Veteran", "Marshal", "Legend"};
    static const char* const kGrades[5] = {"I", "II", "III", "IV", "V"};
    if (rank >= 40)
        return "Master of the grid";
    return std::string(kRanks[rank / 5]) + " " + kGrades[rank % 5];
}

// Eight language columns; rows kRankTitleFirst..kRankTitleLast are the 41 rank
// titles.
std::vector<uint8_t> StringTableSection()
{
    static const char* const kLanguages[8] = {"en", "ja", "de", "fr", "es", "it", "ko", "zh"};
    std::string text = kBom;
    text += std::string("key") + '\0';
    for (const char* language : kLanguages)
        text += std::string(language) + '\0';
    text += '\n';
    for (uint32_t row = 0; row < text::kStringTableRows; ++row) {
        std::string key = "ROW_" + std::to_string(row);
        const bool rank = row >= text_row::kRankTitleFirst && row <= text_row::kRankTitleLast;
        text += key + '\0';
        for (uint32_t column = 0; column < 8; ++column) {
            std::string cell;
            const auto own = FrontEndTexts().find(row);
            const auto hint = TickerHints().find(row);
            if (column == 0 && own != FrontEndTexts().end())
                cell = own->second;
            else if (column == 0 && hint != TickerHints().end())
                cell = hint->second;
            else if (rank && column == 0)
                cell = RankTitle(row - text_row::kRankTitleFirst);
            else if (rank)
                cell = "Rank " + std::to_string(row - text_row::kRankTitleFirst) + " [" +
                       kLanguages[column] + "]";
            else if (column == 0 || column == 2)
                cell = "Text " + std::to_string(row) + " [" + kLanguages[column] + "]";
            // Other columns stay empty: they show the key.
            text += cell + '\0';
        }
        text += '\n';
    }
    return Bytes(text);
}

// The credits: a line starting with '1' is a heading, any other first
// character (here a space) marks a plain line.
std::vector<uint8_t> LineListSection()
{
    return Bytes(kBom + "1Quorvandelle\r\n Desktop edition\r\n\r\n1Programming\r\n"
                        " The development team\r\n\r\n1Music and sound\r\n The audio team\r\n");
}

// The help pages of one language: a title line, then the body up to "#".
// English teaches what a player meets in a run, page by page (a body of at
// most six lines fits the box); a "$" pair marks a word in the highlight
// colour. The other languages keep three sample pages.
std::vector<uint8_t> RecordSection(uint32_t index)
{
    struct Page {
        const char* title;
        const char* body;
    };
    static const Page kEnglish[] = {
        {"Steering", "Steer with the left stick (keyboard: A and D). The ship\r\n"
                     "runs along the near rim of the playfield between its two\r\n"
                     "yellow $gun pods$, and the view follows it. As a level\r\n"
                     "starts or ends, $Speed up$ (the left trigger, Z) flies\r\n"
                     "the ship in and out up to three times as fast."},
        {"The guns", "The guns fire on their own up the lanes: steer a gun\r\n"
                     "under a $target$ coming down. The right stick (the Left\r\n"
                     "and Right arrows) bends the side guns' shots."},
        {"Scoring", "A destroyed target pays its points times the\r\n"
                    "$multiplier$, the figure in the ring at the top right.\r\n"
                    "Each hit in a row adds a bead to the ship's tail."},
        {"Lives", "A run starts with three $lives$: the figure at the top\r\n"
                  "right counts the ships left, the one in play too. A\r\n"
                  "target or a target's shot that strikes the ship costs\r\n"
                  "one, and so does a gun carried off to the far edge.\r\n"
                  "The run ends as the figure falls to 0; the results can\r\n"
                  "continue it at the level it reached."},
        {"Crawlers and thieves", "A target that reaches the near edge $crawls$ along it\r\n"
                                 "toward the ship: shoot it back up its lane or steer\r\n"
                                 "away. A crawler that takes a gun is a $thief$: it drags\r\n"
                                 "the gun off to the far edge, and the life is lost when\r\n"
                                 "it gets there. Shoot it on its way."},
        {"The charge weapon", "The beads of the ship's tail are its charges. A (Enter\r\n"
                              "or Space) fires them one by one: each destroys the\r\n"
                              "target nearest the ship, within a quarter of the\r\n"
                              "playfield, with a flash where it stood."},
        {"Pickups and the special", "Every few targets destroyed, a $pickup$ comes down a\r\n"
                                    "lane toward the ship: steer into it to take it. Each of\r\n"
                                    "the first five gives a $special$: a streamer trails from\r\n"
                                    "the ship for each one held. The right trigger (C) spends\r\n"
                                    "one: the guns glow and fire streams of shots up the\r\n"
                                    "lanes for two seconds."},
        {"The tally", "A level ends when nothing is left to shoot. The $tally$\r\n"
                      "shows the rank its score earns and its bonuses: 1,000 a\r\n"
                      "pickup, targets, 10,000 a life left. The score takes\r\n"
                      "each times the $multiplier$, and a twentieth more for\r\n"
                      "each level cleared before. Last, the levels left to the\r\n"
                      "interlude, or NO SPECIAL TAKEN if no pickup gave one."},
        {"The interlude", "After two levels, then four, five...: a bonus stage.\r\n"
                          "Steer the creature round the rim (left stick), spread\r\n"
                          "its $claws$ (right stick) to catch the lit lanes' items.\r\n"
                          "Each catch pays 1 point, more as catches, lit lanes,\r\n"
                          "lives and the creature's rises add up. Misses dim a\r\n"
                          "lane; with fewer than two lit, the next level starts."},
    };
    constexpr uint32_t kSamplePages = 3;
    const uint32_t pages = index == 0 ? uint32_t(std::size(kEnglish)) : kSamplePages;
    std::string text = kBom + "ItemCount: " + std::to_string(pages) + "\r\n";
    for (uint32_t r = 0; r < pages; ++r) {
        // The screen shows no page count of its own: each title ends with
        // its page's number and the count ("Steering  1/9").
        const std::string of = "  " + std::to_string(r + 1) + "/" + std::to_string(pages);
        if (index == 0)
            text += std::string(kEnglish[r].title) + of + "\r\n" + kEnglish[r].body;
        else
            text += "Help " + std::to_string(index) + " page " + std::to_string(r) + of +
                    "\r\nBody of page " + std::to_string(r) + ".\r\nSecond line.";
        text += "\r\n#\r\n";
    }
    return Bytes(text);
}

void GenSections(ImageBuilder& image, TextArea& texts)
{
    image.put(img::StringTableSectionName, "strings");
    image.put(img::LineListSectionName, "linelist");
    image.addSection("strings", StringTableSection());
    image.addSection("linelist", LineListSection());
    std::vector<uint32_t> names;
    for (uint32_t i = 0; i < img::kRecordSectionCount; ++i) {
        std::string name = "records" + std::to_string(i);
        image.addSection(name, RecordSection(i));
        names.push_back(texts.place(name));
    }
    image.put(img::RecordSectionNames, std::span<const uint32_t>(names));
    image.put(img::RecordCountKeyword, "ItemCount");
    image.put(img::RecordCountFormat, "%d");
}

void GenNumbers(ImageBuilder& image, TextArea& texts)
{
    image.put(img::NumberedNameTemplate, texts.place("0000 shape"));
    image.put(img::ThousandsFormat, "%d");
    image.put(img::RankFactor, 10.0f);
    std::vector<int32_t> thresholds;
    for (int32_t level = 0; level < int32_t(img::kRankThresholdCount); ++level)
        thresholds.push_back(LevelTargetScore(uint32_t(level)));
    image.put(img::RankThresholds, std::span<const int32_t>(thresholds));
    // The start-up name list: three names, then its end.
    const uint32_t names[] = {1, 2, 42, 0};
    for (uint32_t i = 0; i < 4; ++i)
        image.put<uint32_t>(img::InitNameList + 4 * i, names[i]);
}

void GenDrawingConstants(ImageBuilder& image)
{
    // Shared with the spectrum analyser, which uses it as its minus one.
    image.put(img::TextStartHeight, -1.0f);
    image.put(img::TextAltFactor, 0.75f);
    image.put(img::TextDepth, 0.0f);
    image.put(img::TextAlignK1, -0.5f);
    image.put(img::TextTabColumn, 400.0f);
    image.put(img::PanelCapScale, 0.5);
    image.put(img::NullSourceText, "<no text>");
}

} // namespace

void GenText(GameData& data)
{
    TextArea texts(data.image, img::text_layout::kTexts, img::text_layout::kTextsEnd,
                   "text subsystem's text area");
    GenSections(data.image, texts);
    GenNumbers(data.image, texts);
    GenDrawingConstants(data.image);
    PlaceText placeText = [&](const std::string& name) { return texts.place(name); };
    GenFonts(data, placeText);
    GenFileTextures(data, placeText);
    TextArea samples(data.image, img::text_layout::kSampleData, img::text_layout::kSampleDataEnd,
                     "text subsystem's sample area");
    GenFloatingTexts(data, [&](const std::string& bytes) { return samples.place(bytes); });
}

} // namespace mkgamedata
