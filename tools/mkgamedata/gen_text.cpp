// The text subsystem's items: the string table, line list and titled-record
// sections, the constants of text drawing, the numbered-name template, the
// rank thresholds and the number formats.
#include <map>
#include <string>
#include <vector>

#include "game/text/image_layout_text.h"
#include "tools/mkgamedata/gamedata.h"
#include "tools/mkgamedata/gen_text_parts.h"

namespace mkgamedata {

namespace {

std::vector<uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

const std::string kBom = "\xEF\xBB\xBF";

// The hints the in-game ticker scrolls past (rows 65..79 and 81). The ticker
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
        const std::map<uint32_t, std::string> words = {
            {65, "Steer under the targets: guns fire alone."},
            {66, "Targets pay points times the multiplier."},
            {67, "Keep hitting to raise the multiplier."},
            {68, "Crawlers at the near edge steal points."},
            {69, "Shoot a thief before the far edge."},
            {70, "Spikes reach down their lane: clear it."},
            {71, "A charged spike shrugs off shots: move."},
            {72, "Bouncers split each time they are hit."},
            {73, "Hunters dive once they have your lane."},
            {74, "Gates arm, then fire along their lane."},
            {75, "Catch the pickups drifting toward you."},
            {76, "The special works while its gauge holds."},
            {77, "A full charge turns crawlers to tokens."},
            {78, "Hold the left trigger to reload faster."},
            {79, "A level ends when nothing is left."},
            {81, "Every level has a name of its own."},
        };
        std::map<uint32_t, std::string> led;
        for (const auto& [row, text] : words)
            led[row] = std::string((19 * text.size() + 9) / 10, ' ') + text;
        return led;
    }();
    return hints;
}

// English texts of the rows the front end and the phase screens draw
// (the other columns keep the sample texts). Each row has one role: a row
// drawn by two screens says the same thing on both. The results draw row 28
// where they draw row 160: its tab escape ("\\9") sets it right of the tab
// column, clear of row 160's text.
const std::map<uint32_t, std::string>& FrontEndTexts()
{
    static const std::map<uint32_t, std::string> texts = {
        {0, "Play"},
        {21, "Please wait..."},
        {22, "Quit game?"},
        {23, "Your progress in this run will be lost."},
        {24, "Are you sure?"},
        {25, "A: quit   B: back"},
        {26, "Main menu"},
        {41, "B: resume"},
        {10, "Leaderboards"},
        {11, "Achievements"},
        {12, "Options"},
        {13, "Storage"},
        {14, "Quit"},
        {15, "Help"},
        {16, "Controller set-up"},
        {17, "Audio"},
        {18, "Credits"},
        {19, "Back"},
        {27, "A: choose   B: back"},
        {28, "\\9B: main menu"},
        {29, "LB: previous page"},
        {30, "RB: next page"},
        {31, "Left/right: change   B: back"},
        {32, "Rank"},
        {33, "Player"},
        {34, "Level"},
        {35, "Score"},
        {36, "No scores on this board yet"},
        {40, "B: back"},
        {60, "Special"},
        {61, "Charge weapon"},
        {62, "Steer"},
        {63, "Aim"},
        {64, "Faster reload"},
        {102, "Select a control, then press the control to exchange it with"},
        {103, "START: keep and leave   BACK: undo   LB: defaults"},
        {104, "The sticks exchange their roles with any button"},
        {42, "Not signed in online"},
        {43, "Your scores will not be uploaded"},
        {44, "to the leaderboards in this session."},
        {45, "Sign in online to take part."},
        {46, "Play on anyway?"},
        {47, "A: play   B: back"},
        {80, "Press START"},
        {54, "Options"},
        {55, "Leaderboards"},
        {56, "Achievements"},
        {57, "Music volume"},
        {58, "Sound volume"},
        {148, "Paused"},
        {152, "A: player card"},
        {149, "Resume"},
        {150, "Resume"},
        {151, "Quit game"},
        {105, "Score"},
        {156, "Target"},
        {157, "Best brought in"},
        {158, "This run"},
        {159, "A: continue"},
        {160, "A: continue"},
        {161, "Storage problem"},
        {168, "A: title   B: try again"},
        {153, "No saved content on this device yet."},
        {154, "The storage device could not be used."},
        {155, "Saved content is on this device."},
        {162, "Your profile could not be read."},
        {163, "Default settings are in use."},
        {164, "Your profile could not be saved."},
        {165, "Your progress was not stored."},
        {166, "Check the storage device."},
        {167, "Check the storage device."},
        {169, "Online problem"},
        {170, "The leaderboard could not be read."},
        {171, "Your score could not be uploaded."},
        {172, "The storage device changed."},
        {173, "You can try again now."},
        {174, "A: continue   B: try again"},
        {176, "You have been signed out."},
        {37, "LB/RB: page"},
        {38, "X: view"},
        {39, "Y: board"},
        {48, "All runs"},
        {49, "Best runs"},
        {50, "From level 1"},
        {51, "By rank"},
        {52, "Around you"},
        {53, "Friends"},
        {106, "Game over"},
        {175, "Sign in online to see the leaderboards."},
        // The phase screens: start choice, level select, the tutorial's and the
        // finished game's results.
        {87, "Congratulations!"},
        {88, "Every level is cleared."},
        {91, "Level %d   best total brought in %s"},
        {92, "Stick: choose a level"},
        {93, "A: play   B: back"},
        {94, "This level is locked"},
        {95, "Reach it in a run to open it"},
        {96, "B: back"},
        {97, "A: choose a level"},
        {98, "X: tutorial"},
        {101, "B: main menu"},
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

// Eight language columns; rows 107..147 are the 41 rank titles.
std::vector<uint8_t> StringTableSection()
{
    static const char* const kLanguages[8] = {"en", "ja", "de", "fr", "es", "it", "ko", "zh"};
    std::string text = kBom;
    text += std::string("key") + '\0';
    for (const char* language : kLanguages)
        text += std::string(language) + '\0';
    text += '\n';
    for (uint32_t row = 0; row < 177; ++row) {
        std::string key = "ROW_" + std::to_string(row);
        text += key + '\0';
        for (uint32_t column = 0; column < 8; ++column) {
            std::string cell;
            const auto own = FrontEndTexts().find(row);
            const auto hint = TickerHints().find(row);
            if (column == 0 && own != FrontEndTexts().end())
                cell = own->second;
            else if (column == 0 && hint != TickerHints().end())
                cell = hint->second;
            else if (row >= 107 && row <= 147 && column == 0)
                cell = RankTitle(row - 107);
            else if (row >= 107 && row <= 147)
                cell = "Rank " + std::to_string(row - 107) + " [" + kLanguages[column] + "]";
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
std::vector<uint8_t> RecordSection(uint32_t index)
{
    static const char* const kEnglish[3][2] = {
        {"Playing", "Steer with the left stick: the guns\r\n"
                    "fire on their own at the $targets$.\r\n"
                    "The right stick bends the side guns."},
        {"Scoring", "A target scores its points times\r\n"
                    "the $multiplier$. Keep hitting to\r\n"
                    "raise it."},
        {"The end of a level", "A level ends when nothing is left\r\n"
                               "to shoot. Its name comes from its\r\n"
                               "number."},
    };
    std::string text = kBom + "ItemCount: 3\r\n";
    for (uint32_t r = 0; r < 3; ++r) {
        if (index == 0)
            text += std::string(kEnglish[r][0]) + "\r\n" + kEnglish[r][1];
        else
            text += "Help " + std::to_string(index) + " page " + std::to_string(r) +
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
        thresholds.push_back(10000 * (level + 1));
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
