// The start-up settings record: 24 words the main function gathers from the
// title's start-up data, kept in the GameState and written once per run to a
// small text file that the game never reads back.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/memory/be.h"

inline constexpr uint32_t kGameSettingsWords = 24;

// Gathers the record from the title's start-up words into the 24 words at
// record. Start-up word 0x34 outside 50..200 becomes 100, there and in the record.
void GameSettings_Gather(vell::GuestAddr record);
// Copies the 24 words at record into GameSettings, derives SettingsDerivedFlag
// from word 16 and writes the settings file at path. Returns what the write
// returns.
int32_t Game_StoreSettings(vell::GuestAddr path, vell::GuestAddr record);
// Creates the file anew and writes the settings text. 0, or 1 when the file
// could not be created.
int32_t Game_WriteSettingsFile(vell::GuestAddr path);
