#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/log/log_capture_sink.h"
#include "runtime/log/logging.h"
#include "tests/game/frontend/frontend_fixture.h"

namespace vell::test {
namespace {

constexpr uint32_t kGameSetting = 0x63E83FFF;

// Writes a game setting of `length` bytes for user 0 straight through the
// services, as an older edition of the game would have stored it.
void StoreSetting(FrontEndFixture& f, const std::vector<uint8_t>& bytes)
{
    GuestMemory& memory = f.memory;
    const GuestAddr data = memory.heap().alloc(uint32_t(bytes.size()));
    memory.writeBytes(data, bytes);
    const GuestAddr record = memory.heap().alloc(40);
    std::vector<uint8_t> zero(40, 0);
    memory.writeBytes(record, zero);
    memory.write<uint32_t>(record + 0, 2);
    memory.write<uint32_t>(record + 16, kGameSetting);
    memory.write<uint8_t>(record + 24, 6);
    memory.write<uint32_t>(record + 32, uint32_t(bytes.size()));
    memory.write<uint32_t>(record + 36, data);
    const GuestAddr done = memory.heap().alloc(28);
    memory.writeBytes(done, std::vector<uint8_t>(28, 0));
    ASSERT_EQ(Online_WriteProfileSettings(0, 1, record, done), 997u);
    for (int i = 0; i < 8 && memory.read<uint32_t>(done) == 997; ++i)
        sys::StepRequests();
    ASSERT_EQ(memory.read<uint32_t>(done + 24), 0u);
}

void ReadFromTheTitle(FrontEndFixture& f)
{
    f.g.screen = 990;
    f.Frame(0x1000);
    EXPECT_EQ(f.g.screen, 50);
    f.FramesUntil(0);
    ASSERT_EQ(f.g.screen, 0);
    EXPECT_EQ(f.g.request, 0);
    EXPECT_EQ(f.g.requestInFlight, 0);
}

TEST(FrontEndProfile, NothingStoredGivesTheDefaultsAndAWriteSurvivesARestart)
{
    FrontEndFixture f;
    ProfileBlob& p = f.context.profile;
    p.volumeOption = 9;
    p.highestLevel = 8;
    f.context.storageChanged = 1;
    ReadFromTheTitle(f);
    EXPECT_EQ(p.musicVolumeOption, 10);
    EXPECT_EQ(p.volumeOption, 5);
    EXPECT_EQ(p.actionControl[0], 0);
    EXPECT_EQ(p.actionControl[1], 5);
    EXPECT_EQ(p.actionControl[2], 4);
    EXPECT_EQ(p.stickSwap, 0);
    EXPECT_EQ(p.highestLevel, 0);
    EXPECT_EQ(f.context.storageChanged, 0);

    // The record is written whole: bytes the game does not use come back too.
    p.bestTotalScore[3] = 4321;
    p.highestLevel = 12;
    p.volumeOption = 7;
    p.bestTotalScore[110] = 0x5A5A5A5A; // inside the unused bytes 400..511
    p.unwritten540 = 99;
    f.g.screen = 53;
    f.Frame();
    EXPECT_EQ(f.g.request, fe::kRequestWrite);
    f.Frame();
    EXPECT_EQ(f.g.request, fe::kRequestWriteDone);

    f.g.request = 0; // the end-of-run screen takes the marker
    f.Restart();
    std::memset(&p, 0, sizeof(p));
    ReadFromTheTitle(f);
    EXPECT_EQ(p.bestTotalScore[3], 4321);
    EXPECT_EQ(p.highestLevel, 12);
    EXPECT_EQ(p.volumeOption, 7);
    EXPECT_EQ(p.bestTotalScore[110], 0x5A5A5A5A);
    EXPECT_EQ(p.unwritten540, 99);
}

// A 544-byte profile record as stored: big-endian words.
struct Record {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(544, 0);
    void Put(uint32_t word, int32_t value)
    {
        for (uint32_t b = 0; b < 4; ++b)
            bytes[4 * word + b] = uint8_t(uint32_t(value) >> (24 - 8 * b));
    }
    // Bytes 400..511, which the game does not use, each a value of its own.
    void FillUnused()
    {
        for (uint32_t b = 400; b < 512; ++b)
            bytes[b] = uint8_t(b * 7 + 3);
    }
};

// The copy the read left, compared with the record it should hold, word by word.
void ExpectCopyHolds(const ProfileBlob& copy, const Record& expected)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&copy);
    for (uint32_t word = 0; word < 544 / 4; ++word)
        EXPECT_EQ(0, std::memcmp(bytes + 4 * word, expected.bytes.data() + 4 * word, 4))
            << "word " << word << " (byte " << 4 * word << ")";
}

// A stored record reads into the copy as stored, with bytes 400..511 as read,
// and is written back so: a restart reads the same again. A record an earlier
// build wrote with the lower filing mark reads once with its bests one word up
// (word 100, the hundredth level's, keeping the higher of the two that build
// and the one before it filed), the mark cleared and the other bytes as read;
// the record written then reads the same again, with no second move.
TEST(FrontEndProfile, ARecordRoundTripsAndOneFiledLowerMovesItsBestsUpOnce)
{
    struct Case {
        const char* what;
        bool marked;
        int32_t word99, word100; // as stored
        int32_t hundredth;       // word 100 after the read
    };
    const Case cases[] = {
        {"no mark: as stored", false, 900, 700, 700},
        {"the mark, the hundredth level's best in word 99", true, 900, 700, 900},
        {"the mark, the higher best in word 100", true, 600, 700, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrontEndFixture f;
        Record stored;
        stored.FillUnused();
        stored.Put(0, 37200);
        stored.Put(1, 50000);
        stored.Put(98, 800);
        stored.Put(99, c.word99);
        stored.Put(100, c.word100);
        stored.Put(kLowerFilingMarkWord, c.marked ? kLowerFilingMark : 0x01020304);
        stored.Put(128, 3);  // highest level reached
        stored.Put(130, 6);  // sound volume
        stored.Put(135, 77); // word 540
        Record expected = stored;
        if (c.marked) {
            expected.Put(0, 0);
            expected.Put(1, 37200);
            expected.Put(2, 50000);
            for (uint32_t word = 3; word < 99; ++word)
                expected.Put(word, 0);
            expected.Put(99, 800);
            expected.Put(100, c.hundredth);
            expected.Put(kLowerFilingMarkWord, 0);
        }
        StoreSetting(f, stored.bytes);
        ReadFromTheTitle(f);
        ProfileBlob& p = f.context.profile;
        ExpectCopyHolds(p, expected);

        f.g.screen = 53;
        f.Frame();
        EXPECT_EQ(f.g.request, fe::kRequestWrite);
        f.Frame();
        EXPECT_EQ(f.g.request, fe::kRequestWriteDone);
        f.g.request = 0;
        f.Restart();
        std::memset(&p, 0, sizeof(p));
        ReadFromTheTitle(f);
        ExpectCopyHolds(p, expected);
    }
}

TEST(FrontEndProfile, TheOlderRecordGivesOnlyTheHighestLevel)
{
    FrontEndFixture f;
    std::vector<uint8_t> old(540, 0x11);
    const uint8_t level[4] = {0, 0, 0, 42};
    std::memcpy(old.data() + 512, level, 4);
    StoreSetting(f, old);
    ReadFromTheTitle(f);
    EXPECT_EQ(f.context.profile.highestLevel, 42);
    EXPECT_EQ(f.context.profile.volumeOption, 5);
    EXPECT_EQ(f.context.profile.bestTotalScore[0], 0);
}

TEST(FrontEndProfile, StoredValuesOutOfRangeAreKeptAndTheVolumeIsLimitedWhenUsed)
{
    FrontEndFixture f;
    std::vector<uint8_t> record(544, 0);
    const uint8_t big[4] = {0x7F, 0xFF, 0xFF, 0xFF};
    std::memcpy(record.data() + 520, big, 4); // volume
    std::memcpy(record.data() + 524, big, 4); // a control code
    std::memcpy(record.data() + 512, big, 4); // highest level
    std::memcpy(record.data() + 516, big, 4); // music volume
    StoreSetting(f, record);
    ReadFromTheTitle(f);
    EXPECT_EQ(f.context.profile.volumeOption, 0x7FFFFFFF) << "the stored bytes stay";
    EXPECT_EQ(f.context.profile.actionControl[0], 0x7FFFFFFF);
    EXPECT_EQ(f.context.profile.highestLevel, 0x7FFFFFFF);
    EXPECT_EQ(Profile_HighestLevel(f.context.profile), 100);
    EXPECT_EQ(Profile_MusicVolume(f.context.profile), 10);
    f.context.profile.highestLevel = -4;
    f.context.profile.musicVolumeOption = -4;
    EXPECT_EQ(Profile_HighestLevel(f.context.profile), 0);
    EXPECT_EQ(Profile_MusicVolume(f.context.profile), 0);
}

// A stored record of a size the game never writes leaves the defaults, and
// the log says why the saved options are gone.
TEST(FrontEndProfile, AnUnreadableRecordLeavesTheDefaultsAndSaysSo)
{
    for (const size_t size : {size_t(100), size_t(0), size_t(545)}) {
        SCOPED_TRACE(size);
        FrontEndFixture f;
        StoreSetting(f, std::vector<uint8_t>(size, 0xEE));
        InitLoggingEarly();
        auto sink = std::make_shared<LogCaptureSink>();
        AddSink(sink);
        ReadFromTheTitle(f);
        InitLoggingEarly(); // drops the capture sink
        EXPECT_EQ(f.context.profile.volumeOption, 5);
        EXPECT_EQ(f.context.profile.bestTotalScore[24], 0);
        bool said = false;
        for (const LogCaptureSink::Line& line : sink->Lines())
            said |= line.level == spdlog::level::warn &&
                    line.text.find("the stored profile record is " + std::to_string(size) +
                                   " bytes") != std::string::npos;
        EXPECT_TRUE(said);
    }
}

TEST(FrontEndProfile, ReadsAndWritesThatFailShowTheirBoxes)
{
    FrontEndFixture f;
    // The services are down: the read fails.
    f.BreakServices();
    f.g.screen = 50;
    f.FramesUntil(999, 5);
    EXPECT_EQ(f.g.screen, 999);
    EXPECT_EQ(f.g.messageBox, 1);
    EXPECT_EQ(f.g.request, 0);

    // Writes that fail show the box of the screen that asked.
    struct Case {
        int32_t screen, code, box, afterScreen;
    };
    const Case cases[] = {{0, 54, 2, 999}, {30, 54, 8, 999}, {26, 58, 6, 999}, {28, 58, 7, 999}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        f.g.screen = c.screen;
        f.g.messageBox = 0;
        FrontEnd_SaveProfile(c.code);
        EXPECT_EQ(f.g.requestInFlight, 1);
        f.Frame();
        f.Frame();
        EXPECT_EQ(f.g.messageBox, c.box);
        EXPECT_EQ(f.g.screen, c.afterScreen);
    }

    // A write the services refuse at once (the menu user is not signed in)
    // completes as a failure on the next frame, never as saved.
    f.Restart();
    f.g.screen = 30;
    f.g.userIndex = 1;
    f.context.signinStates[1] = 2;
    FrontEnd_SaveProfile(54);
    f.FrontEnd_RunOnce();
    EXPECT_EQ(f.g.requestInFlight, 0);
    EXPECT_NE(f.g.request, fe::kRequestWriteDone);
    EXPECT_EQ(f.g.messageBox, 8);
    EXPECT_EQ(f.g.screen, 990) << "the system says the user is signed out";
}

TEST(FrontEndProfile, AnOptionsWriteReturnsToTheOptionsMenu)
{
    FrontEndFixture f;
    f.g.screen = 26;
    f.g.cursor = 0;
    f.g.helpFirstLine = 7;
    FrontEnd_SaveProfile(58);
    f.Frame();
    f.Frame();
    EXPECT_EQ(f.g.screen, 24);
    EXPECT_EQ(f.g.cursor, 2);
    EXPECT_EQ(f.g.helpFirstLine, 0);
    EXPECT_EQ(f.g.request, 0);
}

} // namespace
} // namespace vell::test
