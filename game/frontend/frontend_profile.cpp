// The player's profile record: the read that fills the FrontEndContext's copy
// (a sized call, then the read itself), the defaults that stand while nothing
// is stored, and the write of the whole record.
#include <algorithm>
#include <cstring>

#include "game/core/game_log.h"
#include "game/frontend/frontend_internal.h"
#include "game/sound/sound.h"
#include "platform/crt/crt.h"
#include "platform/online/online.h"
#include "platform/sys/sys_overlapped.h"
#include "runtime/log/logging.h"

namespace fe {

namespace {

constexpr uint32_t kSettingIds[kProfileSettingCount] = {0x10040005, 0x10040003, 0x10040015,
                                                        0x63E83FFF};
constexpr uint32_t kGameSettingId = 0x63E83FFF;
constexpr uint8_t kBinaryType = 6;
constexpr uint32_t kRecordBytes = 544;
constexpr uint32_t kOldRecordBytes = 540;
constexpr uint32_t kHighestLevelOffset = 512;
constexpr uint32_t kBufferTooSmall = 122;
constexpr int32_t kMaxVolume = 10;
constexpr uint32_t kProfileLevels = 100; // best-score words 0..99
// The word the hundredth level's end files its best in.
constexpr uint32_t kAfterLastLevelWord = kProfileLevels;

GuestAddr ProfileCopyAddr()
{
    return img::FrontEndContextAddr + uint32_t(offsetof(FrontEndContext, profile));
}

void WriteDefaults(FrontEndContext& context)
{
    ProfileBlob& p = context.profile;
    p.musicVolumeOption = 10;
    p.volumeOption = 5;
    p.actionControl[0] = 0;
    p.actionControl[1] = 5;
    p.actionControl[2] = 4;
    p.stickSwap = 0;
    for (uint32_t level = 0; level < 100; ++level)
        p.bestTotalScore[level] = 0;
    p.highestLevel = 0;
}

// Volumes of a stored record outside the range the audio screen offers (a
// record damaged or written by something else) are kept as stored and limited
// where they are used; the log says so, so that a volume of -7 playing as
// silence does not go unexplained.
void ReportVolumesOutOfRange(const ProfileBlob& p)
{
    struct Option {
        const char* name;
        int32_t value, low, high;
    };
    const Option options[] = {
        {"music volume", p.musicVolumeOption, 0, kMaxVolume},
        {"sound volume", p.volumeOption, 0, kMaxVolume},
    };
    for (const Option& option : options)
        if (option.value < option.low || option.value > option.high)
            vell::Log(game_log::FrontEnd(), spdlog::level::warn,
                      "the stored profile's {} is {}, outside {}..{}: it is used as {}",
                      option.name, option.value, option.low, option.high,
                      std::clamp(option.value, option.low, option.high));
}

void FreeProfileBuffer(FrontEndGlobals& g)
{
    if (g.profileBuffer != 0u)
        crt::free(g.profileBuffer);
    g.profileBuffer = 0;
}

void ReadRefused(FrontEndGlobals& g)
{
    g.messageBox = 1;
    g.request = 0;
    g.screen = fe_state::kMessageBox;
}

// The fourth setting record of the results, checked against the buffer the
// results were written into; 0 when the results do not hold it.
GuestAddr GameSettingRecord(const FrontEndGlobals& g)
{
    const vell::GuestMemory& memory = vell::Memory();
    const GuestAddr buffer = g.profileBuffer;
    const uint32_t size = g.profileBufferSize;
    auto inside = [&](GuestAddr a, uint32_t n) {
        return a >= buffer && n <= size && a - buffer <= size - n;
    };
    if (buffer == 0 || !inside(buffer, 8))
        return 0;
    const uint32_t count = memory.read<uint32_t>(buffer);
    const GuestAddr records = memory.read<uint32_t>(buffer + 4);
    if (count < kProfileSettingCount ||
        !inside(records, kProfileSettingCount * kSettingRecordBytes))
        return 0;
    const GuestAddr record = records + (kProfileSettingCount - 1) * kSettingRecordBytes;
    const uint32_t length = memory.read<uint32_t>(record + 32);
    const GuestAddr data = memory.read<uint32_t>(record + 36);
    if (length != 0 && !inside(data, length))
        return 0;
    return record;
}

} // namespace

void StartProfileRead(FrontEndContext& context)
{
    FrontEndGlobals& g = Globals();
    if (g.request != 0)
        return;
    for (uint32_t i = 0; i < kProfileSettingCount; ++i)
        g.profileSettingIds[i] = kSettingIds[i];
    ClearCompletion();
    g.profileBufferSize = 0;
    FreeProfileBuffer(g);
    WriteDefaults(context);
    const uint32_t answer =
        Online_ReadProfileSettings(0, uint32_t(int32_t(g.userIndex)) & 3, kProfileSettingCount,
                                   VELL_GLOBAL_ADDR(::fe::FrontEndBlock, profileSettingIds),
                                   VELL_GLOBAL_ADDR(::fe::FrontEndBlock, profileBufferSize), 0,
                                   VELL_GLOBAL_ADDR(::fe::FrontEndBlock, completion));
    if (answer != kBufferTooSmall) {
        ReadRefused(g);
        return;
    }
    // The sized call completes nothing: the cleared record reads as done, so
    // the read itself starts on the next frame.
    g.request = kRequestSizedRead;
    g.requestInFlight = 1;
    g.messageBox = 0;
}

void ContinueProfileRead(FrontEndContext&)
{
    FrontEndGlobals& g = Globals();
    ClearCompletion();
    FreeProfileBuffer(g);
    g.profileBuffer = crt::malloc(g.profileBufferSize);
    const uint32_t answer =
        g.profileBuffer == 0u
            ? 0u
            : Online_ReadProfileSettings(
                  0, uint32_t(int32_t(g.userIndex)) & 3, kProfileSettingCount,
                  VELL_GLOBAL_ADDR(::fe::FrontEndBlock, profileSettingIds),
                  VELL_GLOBAL_ADDR(::fe::FrontEndBlock, profileBufferSize), g.profileBuffer,
                  VELL_GLOBAL_ADDR(::fe::FrontEndBlock, completion));
    if (answer != vell::sys::kErrorIoPending) {
        ReadRefused(g);
        return;
    }
    g.requestInFlight = 1;
    g.request = kRequestRead;
    g.messageBox = 0;
}

// A record with the lower filing mark holds the total brought into level
// index k + 1 in word k: the words move back up one place, so that word k again
// holds the total brought into level index k. Word 0 is then 0 (no run brings
// a total into the first level). The hundredth level's end filed word 99 under
// the lower filing and word 100 before it: word 100 keeps the higher of the
// two, so no best is lost. The mark word goes back to 0, as the program left
// it before it wrote the mark. It runs once: the record written next carries
// no mark.
void UndoLowerFiling(ProfileBlob& p)
{
    auto& best = p.bestTotalScore;
    if (best[kLowerFilingMarkWord] != kLowerFilingMark)
        return;
    best[kAfterLastLevelWord] =
        std::max(int32_t(best[kAfterLastLevelWord]), int32_t(best[kProfileLevels - 1]));
    for (uint32_t level = kProfileLevels - 1; level > 0; --level)
        best[level] = int32_t(best[level - 1]);
    best[0] = 0;
    best[kLowerFilingMarkWord] = 0;
    vell::Log(game_log::FrontEnd(), spdlog::level::info,
              "the profile's best scores, filed one word lower by an earlier build, were moved "
              "back up one word");
}

void TakeProfileRecord(FrontEndContext& context)
{
    FrontEndGlobals& g = Globals();
    context.storageChanged = 0;
    const vell::GuestMemory& memory = vell::Memory();
    const GuestAddr record = GameSettingRecord(g);
    if (record == 0) {
        vell::Log(game_log::FrontEnd(), spdlog::level::warn,
                  "the profile settings came back without the game's record");
        return;
    }
    const uint8_t type = memory.read<uint8_t>(record + 24);
    const uint32_t length = memory.read<uint32_t>(record + 32);
    const GuestAddr data = memory.read<uint32_t>(record + 36);
    if (type == 0 && length == 0)
        return; // never written: the defaults stand
    if (type != kBinaryType) {
        vell::Log(game_log::FrontEnd(), spdlog::level::warn,
                  "the stored profile record is of type {}, not binary: the defaults stand", type);
        return;
    }
    if (length == kRecordBytes) {
        std::memcpy(&context.profile, memory.translate(data), kRecordBytes);
        UndoLowerFiling(context.profile);
        ReportVolumesOutOfRange(context.profile);
        ApplyVolume(context);
    } else if (length == kOldRecordBytes) {
        context.profile.highestLevel = memory.read<int32_t>(data + kHighestLevelOffset);
    } else {
        vell::Log(game_log::FrontEnd(), spdlog::level::warn,
                  "the stored profile record is {} bytes, neither {} nor {}: the defaults stand",
                  length, kRecordBytes, kOldRecordBytes);
    }
}

void ApplyVolume(const FrontEndContext& context)
{
    Sound_SetCategoryVolumes(std::clamp(int32_t(context.profile.volumeOption), 0, kMaxVolume));
}

} // namespace fe

void FrontEnd_SaveProfile(int32_t code)
{
    fe::FrontEndGlobals& g = fe::Globals();
    uint8_t* record = g.settingRecord;
    std::memset(record, 0, fe::kSettingRecordBytes);
    const uint32_t user = uint32_t(int32_t(g.userIndex)) & 3;
    vell::StoreBE<uint32_t>(record + 0, 2);
    vell::StoreBE<uint32_t>(record + 8, user);
    vell::StoreBE<uint32_t>(record + 16, fe::kGameSettingId);
    record[24] = fe::kBinaryType;
    vell::StoreBE<uint32_t>(record + 32, fe::kRecordBytes);
    vell::StoreBE<uint32_t>(record + 36, fe::ProfileCopyAddr());
    fe::ClearCompletion();
    const uint32_t answer =
        Online_WriteProfileSettings(user, 1, VELL_GLOBAL_ADDR(::fe::FrontEndBlock, settingRecord),
                                    VELL_GLOBAL_ADDR(::fe::FrontEndBlock, completion));
    // A write refused at once leaves the record cleared, which would read as
    // saved: it completes as a failure instead, so the message box shows.
    if (answer != vell::sys::kErrorIoPending && answer != 0) {
        g.completion[0] = answer;
        g.completion[6] = 0x80070000u | (answer & 0xFFFF);
    }
    g.request = code;
    g.requestInFlight = 1;
}
