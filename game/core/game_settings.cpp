/*
 * Carries the title's settings from the start-up data to a text file. GameSettings_Gather builds a
 * record of words, Game_StoreSettings copies such a record into GameState and then has
 * Game_WriteSettingsFile write it out. The file is produced from the GameState copy, not from the
 * record, so storing must come first. A word's position is its only identity: the order in
 * GameSettings_Gather and the indices in kPieces must change together.
 */
#include "game/core/game_settings.h"

#include <cstring>

#include "game/core/core_globals.h"
#include "game/core/game_state.h"
#include "game/core/image_layout_main.h"
#include "platform/crt/crt.h"
#include "platform/crt/format.h"
#include "platform/sys/sys_files.h"
#include "platform/sys/sys_handles.h"

namespace {

// The byte counts of the 17 fixed texts.
constexpr uint32_t kFixedSizes[img::kSettingsFixedTexts] = {47, 17, 46, 31, 33, 40, 30, 18, 55,
                                                            22, 60, 31, 26, 38, 17, 3,  8};

// One piece of the file: a fixed text, or a value with the next format text.
// word -1 stands for the number 9.
struct Piece {
    bool fixed;
    int32_t index; // fixed text number, or settings word
};
// Settings words count from 0, so -1 cannot be mistaken for one.
constexpr int32_t kNumberNine = -1;
constexpr Piece kPieces[] = {
    {true, 0},
    {true, 1},
    {false, 0},
    {true, 2},
    {false, 1},
    {false, 2},
    {false, 3},
    {false, 14},
    {true, 3},
    {false, 4},
    {true, 4},
    {false, 16},
    {true, 5},
    {false, 10},
    {true, 6},
    {false, 5},
    {true, 7},
    {false, 6},
    {true, 8},
    {false, 11},
    {false, 12},
    {true, 9},
    {false, 15},
    {true, 10},
    {false, 7},
    {true, 11},
    {false, 8},
    {true, 12},
    {false, kNumberNine},
    {true, 13},
    {true, 14},
    {false, 13},
    {true, 15},
    {true, 16},
};
// There are 17 fixed texts and 17 values. The nth value takes the nth format text, so moving or
// inserting a value shifts the formats of those after it.
static_assert(std::size(kPieces) == 34);

// Start-up words of TitleStartupData by offset.
uint32_t StartupWord(uint32_t offset)
{
    return vell::Memory().read<uint32_t>(img::TitleStartupData + offset);
}

constexpr uint32_t kPercentWord = 0x34;
constexpr int32_t kPercentDefault = 100;

} // namespace

void GameSettings_Gather(vell::GuestAddr record)
{
    vell::GuestMemory& memory = vell::Memory();
    int32_t percent = int32_t(StartupWord(kPercentWord));
    // Both 50 and 200 are accepted. A value of 49 becomes 100 here and in the start-up data, so
    // later readers of that word see the same number as the record.
    if (percent < 50 || percent > 200) {
        percent = kPercentDefault;
        memory.write<int32_t>(img::TitleStartupData + kPercentWord, percent);
    }
    // This word holds a float; StartupWord would return its bit pattern as an integer.
    const float startupFloat = memory.read<float>(img::TitleStartupData + 0x0C);
    // The position here is the settings word number: start-up offset 0x2C becomes word 7, which
    // kPieces places after fixed text 10.
    const int32_t words[kGameSettingsWords] = {
        int32_t(img::TitleStartupExtraWords[2]),
        int32_t(StartupWord(0x00)),
        int32_t(StartupWord(0x04)),
        int32_t(img::TitleStartupExtraWords[0]),
        0,
        int32_t(StartupWord(0x08)),
        int32_t(StartupWord(0x14)),
        int32_t(StartupWord(0x2C)),
        int32_t(StartupWord(0x20)),
        int32_t(StartupWord(0x24)),
        crt::trunc_sat(startupFloat * img::SettingsFloatFactor()),
        int32_t(StartupWord(0x28)),
        percent,
        int32_t(StartupWord(0x30)),
        int32_t(img::TitleStartupExtraWords[1]),
        int32_t(StartupWord(0x38)),
        int32_t(StartupWord(0x3C)),
    };
    for (uint32_t i = 0; i < kGameSettingsWords; ++i)
        memory.write<int32_t>(record + 4 * i, words[i]);
}

int32_t Game_StoreSettings(vell::GuestAddr path, vell::GuestAddr record)
{
    vell::GuestBlock state = Game_State();
    if (!state)
        return 1;
    vell::GuestMemory& memory = vell::Memory();
    auto settings = state[gs::GameSettings];
    for (uint32_t i = 0; i < kGameSettingsWords; ++i)
        settings[i] = memory.read<int32_t>(record + 4 * i);
    // The flag reduces word 16 to 0 or 1, so a value of 5 gives 1. It and the words are already
    // updated if the file then cannot be opened and 1 is returned.
    state[gs::SettingsDerivedFlag] = settings[16] != 0 ? 1 : 0;
    return Game_WriteSettingsFile(path);
}

int32_t Game_WriteSettingsFile(vell::GuestAddr path)
{
    vell::GuestBlock state = Game_State();
    if (!state)
        return 1;
    // An existing file is replaced, so no text of a longer earlier version remains.
    const uint32_t file = Sys_CreateFile(
        path, vell::sys::kGenericWrite, vell::sys::kShareWrite, 0, vell::sys::kCreateAlways,
        vell::sys::kFileAttributeNormal | vell::sys::kFileFlagSequentialScan, 0);
    if (file == vell::sys::kInvalidHandle)
        return 1;
    core::CoreGlobals& g = core::Globals();
    // This is the guest address of the buffer that g.settingsText reaches directly: sprintf fills
    // it through one, and strnlen measures it through the other.
    const vell::GuestAddr text = VELL_GLOBAL_ADDR(::core::CoreBlock, settingsText);
    const vell::GuestAddr written = VELL_GLOBAL_ADDR(::core::CoreBlock, settingsWritten);
    uint32_t format = 0;
    for (const Piece& piece : kPieces) {
        if (piece.fixed) {
            Sys_WriteFile(file, img::SettingsFixedTexts[uint32_t(piece.index)],
                          kFixedSizes[piece.index], written, 0);
            continue;
        }
        const int32_t value = piece.index == kNumberNine
                                  ? 9
                                  : int32_t(state[gs::GameSettings][uint32_t(piece.index)]);
        // The format index advances only for values, independently of the piece's position in the
        // table.
        crt::sprintf(text, sizeof(g.settingsText), img::SettingsFormats[format++], value);
        // The measured length leaves the terminator out of the file and cannot exceed the buffer.
        Sys_WriteFile(file, text, uint32_t(strnlen(g.settingsText, sizeof(g.settingsText))),
                      written, 0);
    }
    Sys_CloseHandle(file);
    return 0;
}
