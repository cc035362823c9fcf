// The game world's items: its constants, the level tables with their scripts and
// time values, and its texts. Surface coordinates span 0..1 in x and y; the
// playfield has 16 lanes across x.
#include <string>
#include <vector>

#include <cstddef>

#include "game/text/floating_text.h"
#include "game/world/image_layout_world.h"
#include "game/world/world_globals.h"
#include "platform/online/award_list.h"
#include "tools/mkgamedata/gamedata.h"

namespace mkgamedata {

namespace {

// Objects given words of their own. A target takes the live words as it
// lands, so such an object comes behind a gun with a second's launch spacing:
// the batch before it lands first, and its own words, committed after the
// gun, reach the launch it takes; `restore` (the level's words again) reaches
// the launch after it, once it has landed.
std::string WithWordsOfItsOwn(const char* words, const char* restore)
{
    return std::string("60_n!1G") + words + restore;
}

// One cube resting at the far edge of lane 6 (words i and j 0), which holds
// the level's end back until a shot destroys it.
std::string RestingCube(const char* restore)
{
    return WithWordsOfItsOwn("0_i!0_j!#D6701D#D000", restore);
}

// Gates that keep their lane at the playfield's ends (lane 16, and lane 1 when
// `bothEnds`), where a player who sweeps the stick from end to end turns: they
// fire along those lanes until the level ends (sideways drift w 0), and a
// player who stays off the rim is never in their beams.
std::string EdgeGates(bool bothEnds, const char* restore)
{
    return WithWordsOfItsOwn(bothEnds ? "0_w!#LGH01L#L1201L" : "0_w!#LGH01L", restore);
}

// Scripts of the timed variant (entry 0 is never played there) and of the
// untimed variant; each ends with ':' behind a counted batch or a finished repeat.
const std::vector<std::string> kTimedScripts = {
    "",
    "#A18+4A;3(2A)20_n!6B:",
    "#A1G+10_n!3A2(2B)2C;1?3E:",
    "#A5C0#B19-4A3B2+i!4D3G2J:",
    "2(3A1B)5?2E2F2H2I:",
    "#L3902L1M3K3A@4N:",
    "3+t!4A2(2C1E)3G3J1L:",
};
// The untimed variant is the one a run plays (the level timer stays negative):
// ten scripts that bring in the target letters a few at a time, then all
// fourteen, then faster mixes; the hundred levels of a run play them in turn.
// Each first sets the targets' sideways drift (i). From level 3 on a script
// sets the speed of the targets' shots (p: from 0.005 to 0.012 a step, from about
// three seconds down the playfield to one and a half, time to see one and
// leave its lane), and from level 4 on the gates' sideways drift (w, 0.002 a
// step) and charge (x: 0.004 or 0.005 a step in levels 4 to 6, about four
// seconds of charge before a shot, up to 0.009 in level 10, about two), so
// that no one kind of target makes a level a wall;
// each ends with extra waves. Level 3 ends on a spiked ball, its only one,
// which does not hold the level's end back, so a player who clears the level
// meets the award for clearing it while its first spiked ball stands: the ball
// comes with no charge rate (o 0: it never turns into a fireball) and a floor
// half way up (m), and lands in the leftmost lane (#B110), where the ship
// seldom is as it flies off up its lane at the level's end (a standing spiked
// ball strikes a ship in its lane that rises to its reach). Level 4 lets the
// letter B land anywhere again (#B000).
// Level 1 brings only cubes, with little drift: its first sixteen land in the
// four middle lanes (#A7A0), where the ship starts, and its last two drift
// toward the player (D), so that a new player nearly always clears it and a
// player who leaves the controller alone keeps a life longer there than in
// any other level; level 2's first pickup comes after four targets (l), so a
// new player meets the special early. A ship left alone stays in the middle
// lanes, where its guns shoot what comes down them: every level brings, after
// its first batch, one cube that rests at the far edge of lane 6 (#D670; 0_j:
// it never comes down, 0_i: it keeps its lane) and holds
// the level's end back until a shot destroys it. A player who moves meets it
// on the way; a ship left alone never does, and loses the run in that level.
// A target takes the words live when it lands, so the cube comes after a gun
// (1G) and a second's launch spacing (60_n), which let the batch before it
// land first, and itself lands before the next launch brings the level's own
// words back (#D000 lets D land anywhere again). Level 3 also ends on five
// cubes that take two hits and keep their lanes, landing in lanes 3 to 6 and
// 11 to 14, and one anywhere, and brings a gate into the middle lanes (#L7A),
// which a player who moves steps away from; level 6 brings one there before
// its last waves, one that stays in its lane (0_w) and so fires down a middle
// lane until the level ends, then lets the gates land in lanes 3 to 8 again
// (#L390) for level 7. Levels 2, 4 and 6 to 10 bring, behind the resting
// cube, a gate that keeps its lane at the playfield's right end (levels 4 and
// 7 one at the left end too, EdgeGates), where a player who sweeps the stick
// from end to end turns into its beam and a careful one seldom goes; levels
// 1, 3 and 5, where a sweeper clears no more often without them, have none.
// The soak (bench/game/soak, bench/README.md) measures
// each level's clear rate, beside a sweeper's, and with --idle how long a
// player who does nothing keeps a life in each and whether a level clears
// itself, over starts that vary as a player's do.
const std::vector<std::string> kUntimedScripts = {
    "1_i!#A7A04(4A)" + RestingCube("1_i!4+j!6_n!") + "#A1G04(4A)4(3A)2D:",
    "4_l1_i!#A18+3A" + RestingCube("1_i!4+j!6_n!") + EdgeGates(false, "#L39050_w!6_n!") +
        "4(1B2A)2C1E3(2A1C):",
    "3_i!10_p!2_w!4_x!#L7A04(2A1D)" + RestingCube("3_i!4+j!6_n!") +
        "1L1G3J1I2E5(2A1D1G1C)2D0_i!2_t!#D3703D#DBF02D#D0001D0_o!50_m!#B1101B:",
    "#B0002_i!10_p!2_w!5_x!2A1H1I1K1M" + RestingCube("2_i!4+j!6_n!") +
        EdgeGates(true, "#L3902_w!6_n!") + "@2(3A1C)2A1C2D:",
    "2_i!14_p!2_w!4_x!#L3903A" + RestingCube("2_i!4+j!6_n!") + "1L2F1(2C1F)2L3(2A1F1C):",
    "2_i!16_p!2_w!5_x!#A1G0#L3902A" + RestingCube("2_i!4+j!6_n!") +
        EdgeGates(false, "#L3902_w!6_n!") + "1B1C1D1E1F1G1I1J1L1M1N#L7A00_w!1L#L3902(2A1C1E):",
    "2_i!18_p!2_w!6_x!2_n!4(2A1C)" + RestingCube("2_i!4+j!2_n!") +
        EdgeGates(true, "#L3902_w!2_n!") + "1E1F2G2I1J1K@1L1M2N4(2A1G1I):",
    "2_i!18_p!2_w!7_x!4(1A1B)" + RestingCube("2_i!4+j!6_n!") + EdgeGates(false, "#L3902_w!6_n!") +
        "1H1K1M3(2A1C1K):",
    "2_i!22_p!2_w!8_x!3_n!3(2C1G)" + RestingCube("2_i!4+j!3_n!") +
        EdgeGates(false, "#L3902_w!3_n!") + "2A2J2E1L1N4(2A1J1F)3A:",
    "2_i!24_p!2_w!9_x!4_n!#A1G06A" + RestingCube("2_i!4+j!4_n!") +
        EdgeGates(false, "#L3902_w!4_n!") + "3D2F2H2I2K2M3N3(2A1D)4A:",
};
constexpr uint32_t kRunLevels = 100;
const int32_t kLevelTimes[] = {0, 90, 100, 110, 120, 130, 140};

// Word lists of the seeded level names, made from syllables: 123, 133 and 129
// different words.
std::vector<std::string> NameWords(uint32_t count, const char* const* first, uint32_t nFirst,
                                   const char* const* second, uint32_t nSecond)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; out.size() < count; ++i)
        out.push_back(std::string(first[i % nFirst]) + second[(i / nFirst) % nSecond]);
    return out;
}

void GenWorldNames(ImageBuilder& image, TextArea& words)
{
    static const char* const kHeads[] = {"AR", "BEL", "COR", "DAN", "EL",  "FEN", "GAR", "HAL",
                                         "IR", "JOR", "KEL", "LUM", "MOR", "NAR", "OS"};
    static const char* const kTails[] = {"AX", "IS", "ON", "UM",  "EN",
                                         "IA", "OR", "US", "ETH", "AL"};
    static const char* const kStarts[] = {"BLUE", "DEEP", "FAR", "GREY", "HIGH", "LOW",
                                          "OLD",  "PALE", "RED", "SOFT", "WILD"};
    static const char* const kEnds[] = {"",     "ER",   "EST",  "EN",   "ISH",  "LY",  "WARD",
                                        "SIDE", "MOST", "LING", "NESS", "FOLD", "WISE"};
    static const char* const kPlaces[] = {"GATE",  "VALE", "REACH", "SPIRE", "DEEP", "FIELD",
                                          "CROSS", "HOLD", "WELL",  "MARK",  "RISE"};
    static const char* const kSuffix[] = {"",    "S",   "LAND", "WAY",  "FALL", "HOME",
                                          "END", "TON", "MERE", "BURY", "HEIM", "DALE"};
    auto a = NameWords(123, kHeads, 15, kTails, 10);
    auto b = NameWords(133, kStarts, 11, kEnds, 13);
    auto c = NameWords(129, kPlaces, 11, kSuffix, 12);
    for (uint32_t i = 0; i < a.size(); ++i)
        image.put<uint32_t>(img::NameWordsA.at(i), words.place(a[i]));
    for (uint32_t i = 0; i < b.size(); ++i)
        image.put<uint32_t>(img::NameWordsB.at(i), words.place(b[i]));
    for (uint32_t i = 0; i < c.size(); ++i)
        image.put<uint32_t>(img::NameWordsC.at(i), words.place(c[i]));
    // Level seeds from a fixed linear sequence.
    uint32_t seed = 0x5EED1234u;
    for (uint32_t level = 0; level < img::LevelSeedTable.size(); ++level) {
        seed = seed * 1664525u + 1013904223u;
        image.put<uint32_t>(img::LevelSeedTable.at(level), seed);
    }
}

// A floating-text definition of the world: line list, drawing values and the
// colour numbers of its lines.
void PutWorldText(ImageBuilder& image, GuestAddr addr, GuestAddr lines, float rate, float posY,
                  float velY, uint32_t colour)
{
    text::FloatingTextDefinition def{};
    def.lines = lines;
    def.scaleX = 1.0f;
    def.scaleY = 1.0f;
    def.rate = rate;
    def.posY = posY;
    def.velY = velY;
    for (auto& line : def.lineColours)
        for (auto& c : line)
            c = colour;
    image.putBytes(addr, std::span(reinterpret_cast<const uint8_t*>(&def), sizeof(def)));
}

// Pictures of kind-6 bursts: rows of '*' cells, all rows as wide as the first.
const std::vector<std::vector<std::string>> kBurstPictures = {
    {"..*..", "..*..", "*****", "..*..", "..*.."},
    {"*...*", ".*.*.", "..*..", ".*.*.", "*...*"},
    {".*.*.", "*****", "*****", ".***.", "..*.."},
    {"..*..", ".***.", "*****", ".***.", "..*.."},
    {"*****", "*...*", "*...*", "*...*", "*****"},
    {"*.*.*", ".....", "*.*.*", ".....", "*.*.*"},
    {"..*..", ".*.*.", "*...*", ".*.*.", "..*.."},
    {"*..*.***.", "*..*.*..*", "*..*.***.", "*..*.*...", ".**..*..."},
    {"*...*.***.*...*", "*...*..*..**..*", "*.*.*..*..*.*.*", "**.**..*..*..**", "*...*.***.*...*"},
};

// Burst words, award texts and the records of scoring and pickups.
void GenWorldPlay(ImageBuilder& image, TextArea& words)
{
    const char* const words16[] = {"ZAP",  "BANG",  "POW",   "WHAM", "BOOM",  "CRASH",
                                   "ZING", "WOW",   "YES",   "HIT",  "BURST", "SNAP",
                                   "NICE", "FLASH", "KAPOW", "BLAM"};
    std::vector<uint32_t> table16;
    for (const char* w : words16)
        table16.push_back(words.place(w));
    image.put(img::BurstWords16, std::span<const uint32_t>(table16));
    std::vector<uint32_t> table64;
    for (uint32_t i = 0; i < 64; ++i)
        table64.push_back(words.place("GRID " + std::to_string(i)));
    // Entries that share a word: 0, 3 and 62; 1 and 63; 12 and 18; 37 and 51;
    // entry 31 is entry 12 of the sixteen.
    table64[3] = table64[62] = table64[0];
    table64[63] = table64[1];
    table64[18] = table64[12];
    table64[51] = table64[37];
    table64[31] = table16[12];
    image.put(img::BurstWords64, std::span<const uint32_t>(table64));
    const uint32_t table8[] = {words.place("ONE"),  words.place("TWO"),  words.place("THREE"),
                               words.place("FOUR"), words.place("FIVE"), 0};
    image.put(img::BurstWords8, std::span<const uint32_t>(table8));
    std::vector<uint32_t> pictures;
    GuestAddr list = img::BurstPictureRows;
    for (const auto& picture : kBurstPictures) {
        pictures.push_back(list);
        for (const std::string& row : picture) {
            image.put<uint32_t>(list, words.place(row));
            list += 4;
        }
        image.put<uint32_t>(list, 0);
        list += 4;
    }
    if (list > img::BurstPictureRowsEnd)
        ImageBuilder::Fail("burst pictures do not fit");
    image.put(img::BurstTextLists, std::span<const uint32_t>(pictures));

    // Marker pictures by target type: 5 x 5 signs (a cross, a ring and a
    // diamond in turn) in palette colours 4 + type, which destroyed targets
    // leave on the playfield.
    static const char* const kSigns[3][5] = {{"..#..", "..#..", "#####", "..#..", "..#.."},
                                             {".###.", "#...#", "#...#", "#...#", ".###."},
                                             {"..#..", ".#.#.", "#...#", ".#.#.", "..#.."}};
    std::vector<uint32_t> markerPictures;
    for (uint32_t type = 0; type < img::MarkerPictures.size(); ++type) {
        std::string picture{char(5), char(5)};
        for (const char* row : kSigns[type % 3])
            for (int j = 0; j < 5; ++j)
                picture.push_back(row[j] == '#' ? char(4 + type) : '\0');
        markerPictures.push_back(words.place(picture));
    }
    image.put(img::MarkerPictures, std::span<const uint32_t>(markerPictures));
    image.put(img::BurstNumberFormat, "%d");

    // Award events: one text per event number (entry 0 unused), and what each
    // asks, as the world and the phase machine announce them (the list's
    // descriptions, which the awards dialogs show beside the names).
    struct Event {
        const char* name;
        const char* asks;
    };
    const Event events[] = {
        {"", ""},
        {"FROM LEVEL ONE", "Clear all hundred levels in one run started at level 1"},
        {"THE LONG ROAD", "Clear the hundredth level"},
        {"SPIKE DANCER", "Clear a level while its first spiked ball still stands"},
        {"CATCHER", "Catch more than 20 targets' shots as one level ends"},
        {"TEN MILLION", "Score 10,000,000 in the tutorial"},
        {"UNTOUCHED 64", "Clear level 64 without being hit"},
        {"PICKUP STREAK", "Take twenty pickups in a row, missing none"},
        {"MAXED OUT", "Clear five levels in a row at multiplier 9"},
        {"CLEAN SIXTEEN", "Clear sixteen levels in a row without being hit"},
        {"PURE SIXTEEN", "Clear sixteen levels in a row without using a special"},
        // A token is a crawler (or a gun) the ship touches while fully charged: it
        // raises the multiplier instead of striking the ship.
        {"CHAIN LIFE", "Take a token at multiplier 9 in a chain of 8 quick rises. Token: a crawler "
                       "met at full charge"},
        {"NINE AND NINE", "Hold nine lives at multiplier 9"},
    };
    std::vector<uint32_t> eventTexts;
    for (const Event& e : events)
        eventTexts.push_back(words.place(e.name));
    image.put(img::EventTexts, std::span<const uint32_t>(eventTexts));
    // The same events as the title's award list, which the system's award
    // overlays show.
    std::vector<vell::online::AwardInfo> awards;
    for (uint32_t n = 1; n < std::size(events); ++n)
        awards.push_back({n, 10, events[n].name, events[n].asks});
    image.addSection(vell::online::kAwardListSection, vell::online::AwardListSection(awards));
    const uint32_t lines[] = {words.place("EVENT"),          eventTexts[1], 0,
                              words.place("AWARD UNLOCKED"), eventTexts[1], 0};
    image.put(img::AnnounceLines, std::span<const uint32_t>(lines));
    image.put(img::EventNumberFormat, "AWARD %d");
    image.put(img::ReachFormat, "%.2f");
    const uint32_t recordLines[] = {
        words.place("MAX MULTIPLIER"), 0, words.place("QUICK KILL"),   0,
        words.place("POWER UP"),       0, words.place("HOMING SHOTS"), 0};
    image.put(img::RecordLines, std::span<const uint32_t>(recordLines));
    PutWorldText(image, img::ScoreTextTemplate, 0, 0.04f, 0.0f, 0.002f, 24);
    PutWorldText(image, img::AnnounceTextRecord, img::AnnounceLines.addr, 0.01f, -0.3f, 0.0f, 27);
    PutWorldText(image, img::MaxMultiplierTextRecord, img::RecordLines.at(0), 0.02f, 0.2f, 0.0f,
                 28);
    PutWorldText(image, img::QuickKillTextRecord, img::RecordLines.at(2), 0.02f, 0.1f, 0.0f, 29);
    PutWorldText(image, img::PickupLevelTextRecord, img::RecordLines.at(4), 0.02f, 0.0f, 0.0f, 30);
    PutWorldText(image, img::HomingShotsTextRecord, img::RecordLines.at(6), 0.02f, -0.1f, 0.0f, 31);
}

void GenWorldPlayConstants(ImageBuilder& image)
{
    // Point-taking targets.
    image.put(img::CarrySpeed, 0.01f);
    image.put(img::LostRumble, 1.0f);
    image.put(img::LostSpin, 0.2f);
    // Spiking targets: the reach grows to the near edge in 100 steps.
    image.put(img::SpikePushVariant, 1.5f);
    image.put(img::SpikeHeatStep, 0.05f);
    image.put(img::SpikeQuickKillTime, 300.0f);
    image.put(img::SpikeReachEnd, 0.0f);
    image.put(img::SpikeReachStep, 0.01f);
    image.put(img::FireballRemove, -0.1f);
    // Splitting and hunting targets.
    image.put(img::HunterPushDecay, 0.1f);
    image.put(img::HunterBrake, 0.5f);
    image.put(img::HunterVyMax, -0.002f);
    image.put(img::HunterVyMin, -0.006f);
    image.put(img::HunterTopRumble, 0.8f);
    image.put(img::KillRumble, 0.6f);
    image.put(img::HunterFireLimit, 0.3f);
    image.put(img::HuntAimRange, 0.4f);
    image.put(img::DriftAimRange, 0.3f);
    image.put(img::HunterNear, 0.05f);
    image.put(img::HunterFar, 0.2f);
    image.put(img::LaneAlignOffset, 0.0f);
    image.put(img::LaneAlignModulus, 1.0f);
    image.put(img::LaneAlignTolerance, 0.2f);
    image.put(img::DiveLimit, 0.15f);
    // Firing, bouncing and gate targets: gates span y 0.1..0.9; an armed
    // gate shows its line a second and a half before it fires for three
    // quarters of a second, time for a player to leave its lane.
    image.put(img::LeaveLimit, -0.2f);
    image.put(img::LeaveShotCue, 1.0f);
    image.put(img::TwistGrowth, 0.01f);
    image.put(img::BounceShotFacing, 1.0f);
    image.put(img::GateEndA, 0.1f);
    image.put(img::GateEndB, 0.9f);
    image.put(img::GateArmTime, 90.0f);
    image.put(img::GateFireTime, 45.0f);
    image.put(img::GateSparkBase, 2.0f);
    image.put(img::GateSparkScale, 8.0f);
    image.put(img::GateCycleRate, 0.05f);
    image.put(img::GateCycleWrap, 1.0f);
    // Throws fly 0.02 a step; firing by chance from y 0.2 up.
    image.put(img::ThrowStep, 0.02f);
    image.put(img::ThrowFrames, -50.0);
    image.put(img::ThrowChargeHeight, 0.25f);
    image.put(img::FireChanceMinY, 0.2);
    // Scoring.
    image.put(img::ScoreTextSizeStep, 0.00002f);
    image.put(img::ScoreTextSizeLimit, 0.01f);
    image.put(img::ChainRumbleStep, 0.1f);
    image.put(img::ChainRumbleBase, 0.3f);
    const float announceSizes[] = {0.01f, 0.008f};
    image.put(img::AnnounceSizes, std::span<const float>(announceSizes));
    image.put(img::ScreenBurstDepth, 2.0f);
    image.put(img::HitRumble, 1.0f);
    image.put(img::HitRecovery, 0.3f);
    image.put(img::HitSpread, 0.02f);
    image.put(img::HitOffset, 0.01f);
    image.put(img::HitDepth, 0.01f);
    // Pulled projectiles.
    image.put(img::PullGain, 0.05f);
    image.put(img::CatchBand, 0.03);
    image.put(img::LiftChargeThreshold, 1.0f);
    image.put(img::LiftStep, 0.0005);
    image.put(img::LiftCap, 0.01);
    image.put(img::LiftCapValue, 0.01f);
    image.put(img::ScatterLimit, 1.5f);
    image.put(img::ScatterRange, 0.01f);
    image.put(img::PullCeiling, 1.8f);
    image.put(img::PullPushFactor, 0.5f);
    image.put(img::LiftLineY, 0.05f);
    image.put(img::LiftLineLength, 0.5f);
    // Bonuses, pickups and markers.
    // A pickup comes down from the middle of the playfield (two seconds from
    // the ship at the targets' pace, which a player sees coming) in the lane
    // of the target that released it, kept off the two outermost lanes on
    // either side, which the camera shows least.
    image.put(img::BonusLowLimit, 0.15);
    image.put(img::BonusHighLimit, 0.85);
    image.put(img::BonusLowValue, 0.15f);
    image.put(img::BonusHighValue, 0.85f);
    image.put(img::BonusStartY, 0.5f);
    image.put(img::BonusSpeed, -0.004f);
    image.put(img::BonusFacing, 1.0f);
    image.put(img::PickupFadeStep, 1.0f / 64.0f);
    image.put(img::PickupLineHalf, 0.03f);
    image.put(img::PickupFlashDepth, 1.0f);
    // The glow a pickup adds is the speed factor of the ship's new shots: a
    // tenth of their base speed per pickup, so that a shot still stops within
    // the hit tolerance of a target on its way up the lane at every frame.
    image.put(img::PickupGlowStep, 0.0005f);
    image.put(img::BonusFloor, -0.05f);
    image.put(img::MarkerRowOffset, 32.0f);
    image.put(img::MarkerRiseSpeed, 0.02f);
    image.put(img::MarkerRiseAccel, -0.0005f);
    image.put(img::MarkerStartAge, 1.0f);
    // Points by type; types 4, 5, 6 and 11 are never shot down and pay nothing.
    const int32_t scores[] = {100, 150, 200, 500, 0, 0, 0, 250, 400, 200, 350, 0};
    image.put(img::TargetScoreTable, std::span<const int32_t>(scores));
    // Rings, sparks, pictures and words.
    image.put(img::RingSpreadDJ, 0.002);
    image.put(img::RingAngleKA, 6.2831855f);
    image.put(img::RingDampingKR, 0.92f);
    image.put(img::RingLifeLR, 40.0f);
    image.put(img::SparkSpreadDX, 0.01);
    image.put(img::SparkPhaseC5, 1.0f);
    image.put(img::PictureStepKX, 0.01f);
    image.put(img::PictureStepKY, 0.01f);
    image.put(img::PictureFirstRowKY0, -0.005f);
    image.put(img::PictureSpeedDP, 0.05);
    image.put(img::PictureSpeedDZ, 0.002);
    image.put(img::PictureDampingKP, 0.97f);
    image.put(img::PictureDriftKF, 0.02f);
    image.put(img::PictureZSpeedKZ8, 0.01f);
    image.put(img::PictureZAccelKG, -0.0002f);
    // Words (the special's over the ship, the bursts' every 64th frame) are
    // laid out in the world's units centred on their burst point (C2 below):
    // the playfield is some 600 units across, and a column of 0.8 units puts
    // a word's cells in a row about as far apart on the screen as a particle
    // is wide where the special's word bursts (just in front of the near rim,
    // below the ship: BurstLift), so a letter's rows read as whole strokes
    // rather than dots (four letters make a word some 120 pixels wide at
    // 1280 x 720 in the middle lanes; 1.2 and more left them dots apart
    // there). The row step takes the call's whole random spread (-1..1) on
    // top of its base, so the letters' height varies by a third from word to
    // word; their cells scatter by up to a twentieth of a unit a frame.
    image.put(img::WordLifeLT, 90.0f);
    image.put(img::WordSizeDB, 0.002);
    image.put(img::WordColumnDC, -0.8);
    image.put(img::WordColumnDE, -0.01);
    image.put(img::WordRowKL, -2.8f);
    image.put(img::WordRowKN, 0.01f);
    image.put(img::WordBiasDU, 0.0);
    image.put(img::WordBiasDV, 0.0);
    image.put(img::WordScatterDT, 0.05);
    image.put(img::WordZSpeedKW, 0.005f);
    image.put(img::WordZAccelKG2, -0.0001f);
    image.put(img::NumberLifeLN, 50.0f);
}

} // namespace

void GenWorld(GameData& data)
{
    ImageBuilder& image = data.image;

    // World frame.
    image.put(img::MultiplierTimerStep, 0.02f);
    image.put(img::LaneScale, 16.0f);
    image.put(img::HitToleranceX, 0.03);
    image.put(img::HitToleranceY, 0.04);
    image.put(img::ProjectileHitTolerance, 0.035);
    image.put(img::TrailResetZ, 0.25f);
    image.put(img::HitGameValue3, 0.5f);
    image.put(img::ChargeMaximum, 4.0f);
    image.put(img::IdleParticleSize, 6.0f);

    // Surface mapping: one grid cell per unit of the scaled coordinates.
    image.put(img::SurfacePeriod, 1.0);
    image.put(img::SurfaceFrontExtension, 0.5f);
    image.put(img::Mode2Threshold, 0.75);

    // Level script scales S1..S6.
    const float scriptScales[] = {0.01f, 0.001f, 0.0005f, 0.005f, 0.0005f, 0.0002f};
    image.put(img::ScriptScales, std::span<const float>(scriptScales));

    // Effect flashes: lifetimes in frames and colour phase steps.
    const float effectLife[] = {16.0f, 20.0f, 24.0f, 30.0f, 20.0f, 40.0f};
    const float effectStep[] = {0.05f, 0.04f, 0.025f};
    image.put(img::EffectLife, std::span<const float>(effectLife));
    image.put(img::EffectPhaseStep, std::span<const float>(effectStep));
    image.put(img::ContactExtentX, 0.0625);
    image.put(img::ContactExtentYZ, 0.0625);
    image.put(img::PointExtentX, 0.03);
    image.put(img::PointExtentY, 0.04);
    image.put(img::RightEdge, 0.995f);

    // Incoming objects circle beyond the far edge and fly in at 0.02 a step.
    image.put(img::IncomingYOffset, 1.1);
    image.put(img::IncomingSpeedRange, 0.006f);
    image.put(img::IncomingSpeedOffset, 0.003);
    image.put(img::IncomingLaunchSpeed, 0.02);
    image.put(img::IncomingLaneScale, 16.0f);
    image.put(img::LaneOffset, 0.5);
    image.put(img::LaneWidth, 1.0 / 16.0);

    // Level tables and scripts.
    TextArea scripts(image, img::world_layout::kScripts, img::world_layout::kScriptsEnd,
                     "world scripts");
    for (size_t i = 1; i < kTimedScripts.size(); ++i)
        image.put<uint32_t>(img::LevelTableTimed.at(uint32_t(i)), scripts.place(kTimedScripts[i]));
    // The hundred levels of a run play the ten scripts in turn.
    std::vector<uint32_t> untimed;
    for (const std::string& script : kUntimedScripts)
        untimed.push_back(scripts.place(script));
    for (uint32_t i = 0; i < kRunLevels; ++i)
        image.put<uint32_t>(img::LevelTableUntimed.at(i), untimed[i % untimed.size()]);
    image.put(img::LevelTimeTable, std::span<const int32_t>(kLevelTimes));

    image.put(img::IdleTextA, "THE GRID RESTS");
    image.put(img::IdleTextB, "PRESS START");
    image.put(img::LevelNumberFormat, "LEVEL %d");
    image.put(img::WorldAllocFailedText, "World pools not allocated");

    // Target initialisation: lanes 1/16 wide, snapping with a tilt band in the
    // middle fifth of a lane.
    image.put(img::TargetFacing, 1.0f);
    image.put(img::LaneWidthF, 1.0f / 16.0f);
    image.put(img::SnapBandStart, 0.4);
    image.put(img::SnapBandEnd, 0.6);
    image.put(img::SnapLanePeriod, 1.0);
    image.put(img::SnapLowOffset, 0.5f);
    image.put(img::SnapHighOffset, 1.5f);
    image.put(img::SnapBandScale, 5.0f);
    image.put(img::SnapTiltScale, 0.5f);
    image.put(img::HalfWidth, 0.5f);
    image.put(img::LetterDSpeed, 1.5f);
    image.put(img::LetterEFrames, 120.0f);
    image.put(img::LetterFFireFrames, 90.0f);
    image.put(img::TargetFlash, 0.5f);
    image.put(img::TargetFloatA, 0.25f);
    image.put(img::TargetSpinRange, 6.2831855f);
    image.put(img::TargetDriftBase, 0.002f);
    image.put(img::TargetDriftScale, 1.0f);
    image.put(img::LetterJSpeed, 1.0);
    image.put(img::LetterKSpeed, 1.5);

    // Player shots.
    image.put(img::ShotLimitX, 0.98);
    image.put(img::ShotReplaceX, 0.97f);
    image.put(img::ShotBounceEdge, 0.995f);
    image.put(img::SteerDistance, 0.25f);
    image.put(img::SteerAcceleration, 0.002f);
    image.put(img::SteerDamping, 0.5f);

    // Projectiles.
    image.put(img::ProjectileStruckLift, 0.02);

    // Particles.
    image.put(img::BurstDirectionStep, 0.05);
    image.put(img::BurstR1, 0.02f);
    image.put(img::BurstR3, 0.04f);
    image.put(img::BurstR4, 0.03f);
    image.put(img::BurstR5, 0.02f);
    image.put(img::BurstR6, 0.05f);
    image.put(img::FlickerRange, 4.0f);
    image.put(img::ParticleColourScale, 255.0f);
    image.put(img::BurstSpeedDM, 0.001);
    image.put(img::BurstSpeedDB, 1.0);
    image.put(img::BurstSpeedKC, 0.01f);
    image.put(img::BurstKV, 1.0f / 8192.0f);
    image.put(img::BurstKH, 1.0f / 8192.0f);
    image.put(img::BurstKL, 0.002f);
    image.put(img::BurstKD, 1.0f / 2048.0f);
    image.put(img::SparkSpeedKSN, 0.004f);
    image.put(img::SparkSpeedKSB, 0.01f);
    image.put(img::ThrowSpeedDD, 0.5);
    image.put(img::ThrowSpreadKE, 1.0f / 2048.0f);
    image.put(img::DampingDG, 0.02);
    image.put(img::DampingDN, 0.95);
    image.put(img::DampingDF, 0.8);
    // C2 (the second) is also the factor of the words' and the burst
    // pictures' centring offsets: a half lays them out centred on their burst
    // point. As a colour it is the sparks' alpha, which their additive
    // drawing leaves unused, and the signal's red.
    const float burstColours[] = {0.5f, 0.5f, 0.75f, 0.25f};
    image.put(img::BurstColourC, std::span<const float>(burstColours));
    image.put(img::SignalLife, 40.0f);
    image.put(img::SignalReferenceY, 0.9f);
    image.put(img::SignalSpeed, 0.05f);
    image.put(img::ParticleMessage, "... --- ...  THE GRID SEES YOU");

    // Target update.
    image.put(img::TargetRampStep, 0.05f);
    image.put(img::TargetLevelScale, 255.0f);
    image.put(img::PointReachX, 0.03);
    image.put(img::PointReachY, 0.04);
    image.put(img::NearWrapThreshold, 0.5f);
    image.put(img::NearWrapHalf, 0.5f);

    // Approaching targets.
    image.put(img::DescentMoveLimit, 0.5f);
    image.put(img::DescentFireLimit, 0.3f);
    image.put(img::TargetPushFactor, 0.5f);
    image.put(img::TargetTurn, 1.0f);
    image.put(img::TargetSpinStep, 0.3f);

    // Target death: debris from the front third of the playfield.
    image.put(img::DebrisLine, 0.33f);
    image.put(img::DebrisLaunch, 0.05f);
    image.put(img::DebrisGravityY, 0.0f);
    image.put(img::DebrisGravityZ, 0.004f);
    image.put(img::DeathFadeStep, 1.0f / 32.0f);
    image.put(img::DebrisSpinStep, 0.2f);

    // Level progress: the intro rewinds to below -1 and climbs back, the outro
    // climbs past its marks to the finish at 3.
    image.put(img::ProgressOutroSparkMark, 0.25f);
    image.put(img::ProgressCompleteMark, 1.5f);
    image.put(img::ProgressSparkStart, 0.5f);
    image.put(img::ProgressSparkEnd, 2.5f);
    image.put(img::ProgressSparkHeight, 0.05f);
    image.put(img::ProgressFinishMark, 3.0f);
    image.put(img::ProgressHitDamping, 0.9f);
    image.put(img::ProgressRewindMark, -1.0f);
    image.put(img::ProgressTitleMark, -0.75f);
    image.put(img::LevelCompleteFormat, "LEVEL %d COMPLETE");
    image.put(img::TitleFormatNewA, "LEVEL %d");
    image.put(img::TitleFormatNewB, "NEW GROUND %d");
    image.put(img::TitleFormatVariant, "LEVEL %d");
    image.put(img::TitleFormatScene, "LEVEL %d");
    image.put(img::NameFormat, "%s %s %s");

    // The idle title: its two lines are the world's title buffers.
    const GuestAddr title = img::TitleText;
    image.put<uint32_t>(title + 0,
                        img::world_layout::kGlobals + uint32_t(offsetof(WorldGlobals, titleLines)));
    const float style[] = {1.0f, 1.0f, 1.0f, 1.0f / 16.0f,
                           0.0f, 0.0f, 0.0f, 0.0f}; // shader value .. velY
    for (uint32_t i = 0; i < 8; ++i)
        image.put<float>(title + 4 + 4 * i, style[i]);
    for (uint32_t i = 0; i < 64; ++i)
        image.put<uint32_t>(title + 36 + 4 * i, 25);

    // The level-clear text: one line of its own.
    TextArea words(image, img::world_layout::kWords, img::world_layout::kWordsEnd, "world words");
    image.put<uint32_t>(img::LevelClearLines.at(0), words.place("SECTOR CLEAR"));
    image.put<uint32_t>(img::LevelClearLines.at(1), 0);
    const GuestAddr clear = img::LevelClearText;
    image.put<uint32_t>(clear + 0, img::LevelClearLines.addr);
    for (uint32_t i = 0; i < 8; ++i)
        image.put<float>(clear + 4 + 4 * i, style[i]);
    for (uint32_t i = 0; i < 64; ++i)
        image.put<uint32_t>(clear + 36 + 4 * i, 26);

    // One title per scene: bank b, block k at 16 b + k.
    for (uint32_t scene = 0; scene < img::TitleTextTable.size(); ++scene)
        image.put<uint32_t>(
            img::TitleTextTable.at(scene),
            words.place("SCENE " + std::to_string(scene >> 4) + "." + std::to_string(scene & 15)));
    GenWorldNames(image, words);
    GenWorldPlay(image, words);
    GenWorldPlayConstants(image);
}

} // namespace mkgamedata
