// Image items and the state block of the options branch's own screens (help
// pages, credits roll, controller set-up) and of the storage screen, in a part
// of the front end's region of their own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/core/image_layout.h"
#include "game/text/hud_text.h"
#include "runtime/memory/be.h"
#include "runtime/memory/guest_globals.h"

namespace img {

namespace options_layout {
inline constexpr GuestAddr kBase = region::kFrontEnd + 0x4000;
inline constexpr GuestAddr kValues = kBase + 0x000; // scalar constants, 4 or 8 bytes
inline constexpr GuestAddr kTables = kBase + 0x200; // tables and the label block
inline constexpr GuestAddr kTexts = kBase + 0x800;  // fixed texts
// The screens' state (ScreenGlobals below), zero in the image but for the
// words the generator sets.
inline constexpr GuestAddr kGlobals = region::kFrontEnd + 0xA000;
inline constexpr uint32_t kGlobalsSize = 0x1000;
inline constexpr GuestAddr Value(uint32_t n)
{
    return kValues + 4 * n;
}
} // namespace options_layout

namespace ol = options_layout;

// Help pages: the height of the scroll marks.
inline constexpr ImageValue<float> HelpMarksY{ol::Value(0)};
// Credits roll: the clip band (base = display height x k0, top = base x k1,
// bottom = base x k2), the roll's origin, its top on screen, the band in which
// a line is drawn, the end card's logo (width, height, x, y) and text heights.
inline constexpr ImageValue<float> CreditsClipK0{ol::Value(1)};
inline constexpr ImageValue<float> CreditsClipK1{ol::Value(2)};
inline constexpr ImageValue<float> CreditsClipK2{ol::Value(3)};
inline constexpr ImageValue<float> CreditsRollOrigin{ol::Value(4)};
inline constexpr ImageValue<float> CreditsRollTop{ol::Value(5)};
inline constexpr ImageValue<float> CreditsLowerLimit{ol::Value(6)};
inline constexpr ImageValue<float> CreditsUpperLimit{ol::Value(7)};
inline constexpr ImageValue<float> CreditsLogoWidth{ol::Value(8)};
inline constexpr ImageValue<float> CreditsLogoHeight{ol::Value(9)};
inline constexpr ImageValue<float> CreditsLogoX{ol::Value(10)};
inline constexpr ImageValue<float> CreditsLogoY{ol::Value(11)};
inline constexpr ImageValue<float> CreditsEndY1{ol::Value(12)};
inline constexpr ImageValue<float> CreditsEndY2{ol::Value(13)};
// Controller set-up: the second and third caption heights, the trigger
// threshold, the picture (width, height, x, y) and the label block's position.
inline constexpr ImageValue<float> ControlCaptionY2{ol::Value(14)};
inline constexpr ImageValue<float> ControlCaptionY3{ol::Value(15)};
inline constexpr ImageValue<float> ControlTriggerThreshold{ol::Value(16)};
inline constexpr ImageValue<float> ControlPictureWidth{ol::Value(17)};
inline constexpr ImageValue<float> ControlPictureHeight{ol::Value(18)};
inline constexpr ImageValue<float> ControlPictureX{ol::Value(19)};
inline constexpr ImageValue<float> ControlPictureY{ol::Value(20)};
inline constexpr ImageValue<float> ControlBlockX{ol::Value(21)};
inline constexpr ImageValue<float> ControlBlockY{ol::Value(22)};
// Storage screen: the caption height.
inline constexpr ImageValue<float> StorageCaptionY{ol::Value(23)};
// Doubles: the credits' roll speed (units a frame) and the storage list's
// D1 and D2.
inline constexpr ImageValue<double> CreditsRollSpeed{ol::Value(24)};
inline constexpr ImageValue<double> StorageListD1{ol::Value(26)};
inline constexpr ImageValue<double> StorageListD2{ol::Value(28)};

// Controller set-up: the slot of each control code 0..5, the control code of
// each slot 0..7 and, last, of "no slot" (negative: not a control).
inline constexpr ImageTable<int32_t, 6> ControlCodeToSlot{ol::kTables + 0x00};
inline constexpr ImageTable<int32_t, 9> SlotToControlCode{ol::kTables + 0x20};
// The label block of the controller set-up (eight item slots).
inline constexpr GuestAddr ControlLabelBlock = ol::kTables + 0x100;
inline constexpr uint32_t kControlLabelBlockBytes = 8 * sizeof(text::MenuItemLayout);
// The storage screen's three entries.
inline constexpr ImageTable<uint32_t, 3> StorageMenuTexts{ol::kTables + 0x60};

// Help: the format of the two scroll marks and the empty mark.
inline constexpr ImageText<32> HelpMarksFormat{ol::kTexts + 0x000};
inline constexpr ImageText<4> HelpEmptyMark{ol::kTexts + 0x020};
// Credits: the two texts of the end card.
inline constexpr ImageText<64> CreditsEndText1{ol::kTexts + 0x040};
inline constexpr ImageText<64> CreditsEndText2{ol::kTexts + 0x080};
// Storage: the captions, the package's root name, the file name's prefix and
// number format, the display name's format and the record file's path.
inline constexpr ImageText<64> StorageCaption1{ol::kTexts + 0x0C0};
inline constexpr ImageText<64> StorageCaption2{ol::kTexts + 0x100};
inline constexpr ImageText<16> ContentRootName{ol::kTexts + 0x140};
inline constexpr ImageText<9> ContentFilePrefix{ol::kTexts + 0x150};
inline constexpr ImageText<16> ContentFileFormat{ol::kTexts + 0x160};
inline constexpr ImageText<64> ContentDisplayFormat{ol::kTexts + 0x170};
inline constexpr ImageText<20> ContentRecordPath{ol::kTexts + 0x1B0};
// The entries' texts (StorageMenuTexts points at them).
inline constexpr GuestAddr kStorageEntryTexts = ol::kTexts + 0x200; // 3 x 64 bytes

} // namespace img

namespace fe {

using vell::be;

inline constexpr uint32_t kControlSlots = 8;
inline constexpr uint32_t kContentRecordBytes = 24;
inline constexpr uint32_t kContentDescriptorBytes = 308;
inline constexpr uint32_t kDeviceNameBytes = 512;
inline constexpr uint32_t kDeviceNameUnits = 250;

// The state of the options branch's screens and of the storage screen.
struct ScreenGlobals {
    // Controller set-up.
    be<int32_t> controlSlots[kControlSlots];       // ControlSlots
    be<int32_t> controlSlotsBackup[kControlSlots]; // ControlSlotsBackup
    be<int32_t> controlCursor;                     // ControlCursor
    be<int32_t> triggerBits;                       // TriggerBits
    be<int32_t> triggerBitsPrevious;               // TriggerBitsPrevious
    be<int32_t> controlSetupRebuild;               // ControlSetupRebuild, 1 in the image
    be<int32_t> controlSetupSnapshot;              // ControlSetupSnapshot
    // Credits roll.
    be<uint32_t> creditsLineY; // CreditsLineY, a malloc block of floats
    be<int32_t> creditsLaidOut;
    be<int32_t> savedScissor[4];
    be<int32_t> creditsClip[4];
    // Storage.
    be<uint32_t> deviceId;     // FrontEndDeviceId
    be<uint32_t> contentItems; // FrontEndContentItems
    be<uint32_t> contentCount; // FrontEndContentCount
    be<uint32_t> contentSize;  // the enumerator's buffer size
    be<uint32_t> countWord;    // out count of a finished request
    be<uint32_t> bytesWritten;
    uint8_t contentRecord[kContentRecordBytes];  // FrontEndContentRecord, its start in the image
    uint8_t descriptor[kContentDescriptorBytes]; // ContentDescriptor
    be<uint16_t> localTime[8];
    be<uint16_t> deviceNameWide[kDeviceNameUnits];
    char deviceName[kDeviceNameBytes]; // FrontEndDeviceName
    char nameBuffer[128];
    char pathBuffer[32];
    char marksBuffer[128]; // the help pages' scroll marks
};
static_assert(sizeof(ScreenGlobals) <= img::options_layout::kGlobalsSize);

using ScreenBlock = vell::GuestGlobals<ScreenGlobals, img::options_layout::kGlobals>;
inline ScreenGlobals& Screens()
{
    return ScreenBlock::Get();
}

} // namespace fe
