// The storage screen: the player picks a storage device in the system's
// selector, the screen lists the game's packages on it and, on request,
// creates a package named after the date and time, into which the completion
// writes the game's record file. Requests 40 (selector), 41 (enumeration) and
// 45 (creation) complete here.
#include <algorithm>
#include <cstring>
#include <string>

#include "game/core/pad_buttons.h"
#include "game/frontend/frontend_internal.h"
#include "game/frontend/image_layout_options.h"
#include "game/text/string_rows.h"
#include "game/text/text_draw.h"
#include "platform/crt/crt.h"
#include "platform/online/sys_content.h"
#include "platform/sys/sys_enumerate.h"
#include "platform/sys/sys_files.h"
#include "platform/sys/sys_handles.h"
#include "platform/sys/sys_overlapped.h"
#include "platform/sys/sys_text.h"
#include "platform/sys/sys_time.h"
#include "platform/sys/sys_ui.h"

namespace fe {

namespace {

// The device selector, the enumerator and the descriptor of a new package must all be given this
// same type, or the list would not cover what the screen creates.
constexpr uint32_t kContentType = 1;
// Enumerate passes this to the enumerator and calls Sys_Enumerate once per enumeration, so a
// single batch of items is read.
constexpr uint32_t kEnumeratedItems = 8;
constexpr uint64_t kBytesNeeded = 332;
constexpr uint32_t kEntries = 3;
constexpr int32_t kCreateEntry = 2;
// Descriptor fields.
constexpr uint32_t kDisplayNameOffset = 8;
constexpr uint32_t kDisplayNameUnits = 128;
// The display name starts at 8 and takes 128 two-byte characters, 256 bytes, so the file name
// starts at 264. Its 42 bytes end at 306, inside the 308-byte descriptor.
constexpr uint32_t kFileNameOffset = 264;
constexpr uint32_t kFileNameBytes = 42;
constexpr uint32_t kPrefixBytes = 8;

// These two codes are results left in g.request once an enumeration has answered, not requests in
// flight. The not-online code is deliberately outside the set, so StorageStep does not clear it to
// open the selector.
bool IsMarker(int32_t request)
{
    return request == kRequestNoContent || request == kRequestContentFound;
}

void FreeItems(ScreenGlobals& s)
{
    if (s.contentItems != 0u)
        crt::free(s.contentItems);
    // Zeroing the address makes a second call harmless; several paths free the items without
    // knowing whether another already did.
    s.contentItems = 0;
}

// A call the system refused or that failed: the storage box, which leads back to the
// given screen.
void Refused(FrontEndGlobals& g, int32_t returnScreen = fe_state::kMainMenu)
{
    // With no code left and storageDevice still 2, coming back to the storage screen enumerates
    // again, which is what happens after a refused creation.
    g.request = 0;
    g.messageBox = kStorageBox;
    g.returnScreen = returnScreen;
    g.screen = fe_state::kMessageBox;
}

// Call this only once the system has accepted the request: while requestInFlight is set,
// StorageStep opens no selector, enumeration or package and ignores cancel and Y.
void Start(FrontEndGlobals& g, int32_t code)
{
    g.request = code;
    g.requestInFlight = 1;
}

void Draw(FrontEndGlobals& g)
{
    const float x = float(int32_t(g.menuX));
    if (g.request == kRequestNotOnline) {
        for (uint32_t line = 0; line < 5; ++line)
            DrawRow(text_row::kNotOnlineTitle + line, 1, img::FrontEndCentreX(),
                    img::FrontEndBodyY[line]);
        DrawRow(text_row::kNotOnlineFooter, 0, x, img::FrontEndFooterY());
        return;
    }
    Text_DrawString(CurrentFont(), img::StorageCaption1.addr, 0xFFFFFFFF, 0, x,
                    img::FrontEndFooterY());
    Text_DrawString(CurrentFont(), img::StorageCaption2.addr, 0xFFFFFFFF, 0, x,
                    img::StorageCaptionY());
    // With no package there is nothing else to pick, so the cursor is put back on the create entry
    // each frame. Drawing precedes input in StorageStep, so accept sees the corrected cursor.
    if (g.request == kRequestNoContent)
        g.cursor = kCreateEntry;
    const double d1 = img::StorageListD1();
    const double d2 = img::StorageListD2();
    for (uint32_t i = 0; i < kEntries; ++i) {
        const GuestAddr text = img::StorageMenuTexts[i];
        // The casts keep the sum signed: with an unsigned index, entry 0 would give 4294967156
        // instead of -140. With an indent of 20, for example, the entries start at -140, -120 and
        // -100.
        const float ex = float(-140 + int32_t(i) * int32_t(g.listIndent));
        const float ey = float(48.0 * double(i) * d1 - d2);
        if (int32_t(i) == g.cursor)
            Text_DrawStringOnPanel(CurrentFont(), text, 0xFFFFFFFF, 1, ex, ey,
                                   img::FrontEndPanelCap(), img::FrontEndPanelHeight(),
                                   img::FrontEndPanelWidth());
        else
            Text_DrawString(CurrentFont(), text, 0xFFFFFFFF, 4, ex, ey);
    }
}

void OpenSelector(FrontEndGlobals& g)
{
    // The selector, the enumeration and the creation share one completion block, so it is cleared
    // before each call and only one of them may be pending at a time.
    ClearCompletion();
    // storageDevice is 0 with no device, 1 while the selector is open and 2 once a device is
    // chosen. StorageDeviceChosen ignores a completion that finds it 0.
    g.storageDevice = 1;
    // The device id and the completion are passed as addresses in the global blocks, not as
    // locals, because the request can finish after this function has returned.
    const uint32_t answer =
        Sys_ShowDeviceSelectorUI(uint32_t(int32_t(g.userIndex)) & 3, kContentType, 0, kBytesNeeded,
                                 VELL_GLOBAL_ADDR(::fe::ScreenBlock, deviceId),
                                 VELL_GLOBAL_ADDR(::fe::FrontEndBlock, completion));
    if (answer == vell::sys::kErrorIoPending || answer == 0) {
        Start(g, kRequestDevice);
    } else {
        // Nothing is open: the selector opens again when the screen is next
        // entered.
        g.storageDevice = 0;
        Refused(g);
    }
}

void Enumerate(FrontEndGlobals& g, ScreenGlobals& s)
{
    ClearCompletion();
    // A handle left from an earlier enumeration is closed before the call below overwrites it, and
    // the size is zeroed so that the test for an empty enumeration cannot read an old value.
    CloseEnumeration(g);
    s.contentSize = 0;
    const uint32_t answer = Sys_ContentCreateEnumerator(
        uint32_t(int32_t(g.userIndex)) & 3, s.deviceId, kContentType, 0, kEnumeratedItems,
        VELL_GLOBAL_ADDR(::fe::ScreenBlock, contentSize),
        VELL_GLOBAL_ADDR(::fe::FrontEndBlock, enumHandle));
    if (answer != 0) {
        // The creation failed, so there is no handle to close; the field is only marked empty for
        // later CloseEnumeration calls.
        g.enumHandle = kNoHandle;
        Refused(g);
        return;
    }
    if (s.contentSize == 0u) {
        // An enumeration with no room for an item lists nothing: it is closed
        // rather than opened again every frame.
        CloseEnumeration(g);
        g.request = kRequestNoContent;
        return;
    }
    FreeItems(s);
    s.contentItems = crt::malloc(s.contentSize);
    // A failed allocation yields 0, which is not the pending answer, so it takes the same path as
    // a refused call: the handle is closed and the storage box shown.
    const uint32_t enumerated =
        s.contentItems == 0u ? 0u
                             : Sys_Enumerate(g.enumHandle, s.contentItems, s.contentSize, 0,
                                             VELL_GLOBAL_ADDR(::fe::FrontEndBlock, completion));
    if (enumerated == vell::sys::kErrorIoPending) {
        Start(g, kRequestEnumerate);
    } else {
        CloseEnumeration(g);
        Refused(g);
    }
}

// The display name (the date and time, formatted narrow, then widened into
// the descriptor's 128 characters) and the file name (the prefix and a
// number, cut at the descriptor's 42 bytes).
void CreatePackage(FrontEndGlobals& g, ScreenGlobals& s)
{
    // The zero fill also terminates the strings: the strlen below finds the end of the copied
    // prefix only because the bytes after it are zero.
    std::memset(s.descriptor, 0, kContentDescriptorBytes);
    vell::StoreBE<uint32_t>(s.descriptor + 0, s.deviceId);
    vell::StoreBE<uint32_t>(s.descriptor + 4, kContentType);
    Sys_GetLocalTime(VELL_GLOBAL_ADDR(::fe::ScreenBlock, localTime));
    const auto& t = *reinterpret_cast<const vell::sys::GuestLocalTime*>(s.localTime);
    FrontEnd_FormatString(VELL_GLOBAL_ADDR(::fe::ScreenBlock, nameBuffer), sizeof(s.nameBuffer),
                          img::ContentDisplayFormat.addr, uint32_t(t.hour), uint32_t(t.minute),
                          uint32_t(t.second), uint32_t(t.day), uint32_t(t.month), uint32_t(t.year));
    // The length -1 converts up to and including the terminator. If the conversion fails, whatever
    // it wrote is wiped, and the package is created with an empty display name.
    if (Sys_MultiByteToWide(0, 0, VELL_GLOBAL_ADDR(::fe::ScreenBlock, nameBuffer), -1,
                            VELL_GLOBAL_ADDR(::fe::ScreenBlock, descriptor) + kDisplayNameOffset,
                            kDisplayNameUnits) == 0)
        std::memset(s.descriptor + kDisplayNameOffset, 0, 2 * kDisplayNameUnits);
    char* fileName = reinterpret_cast<char*>(s.descriptor + kFileNameOffset);
    const std::string prefix = img::ContentFilePrefix();
    // At most 8 bytes are copied, so at least 34 of the 42 remain for the number. That number is
    // the constant 1, so the file name does not vary with the time as the display name does.
    std::memcpy(fileName, prefix.data(), std::min<size_t>(prefix.size(), kPrefixBytes));
    const uint32_t used = uint32_t(std::strlen(fileName));
    crt::sprintf(VELL_GLOBAL_ADDR(::fe::ScreenBlock, descriptor) + kFileNameOffset + used,
                 kFileNameBytes - used, img::ContentFileFormat.addr, 1);
    ClearCompletion();
    const uint32_t answer =
        Sys_ContentCreate(uint32_t(int32_t(g.userIndex)) & 3, img::ContentRootName.addr,
                          VELL_GLOBAL_ADDR(::fe::ScreenBlock, descriptor), vell::sys::kCreateAlways,
                          0, 0, VELL_GLOBAL_ADDR(::fe::FrontEndBlock, completion));
    if (answer == vell::sys::kErrorIoPending)
        Start(g, kRequestCreateContent);
    else
        Refused(g, fe_state::kStorage);
}

} // namespace

// May be called with nothing open, since the handle is reset after closing; Enumerate and
// ContentEnumerated both rely on that.
void CloseEnumeration(FrontEndGlobals& g)
{
    if (g.enumHandle != kNoHandle)
        Sys_CloseHandle(g.enumHandle);
    g.enumHandle = kNoHandle;
}

// Runs one frame of the screen: draw, sign-in check, opening the selector or an enumeration if
// needed, then input. Each stage hands over through g.request and storageDevice, so a completion's
// result is acted on at the next step.
void StorageStep(FrontEndContext& context)
{
    FrontEndGlobals& g = Globals();
    ScreenGlobals& s = Screens();
    Draw(g);

    // A request in flight keeps its code (its completion cleans up after
    // it); the not-online marker waits for it.
    if (SignInState(context) != 2 && g.requestInFlight == 0)
        g.request = kRequestNotOnline;
    if (g.storageDevice == 0 && g.requestInFlight == 0) {
        // With no device, an old result no longer applies: its items are freed and the code
        // cleared, which lets the selector open below. The not-online code stays and keeps it
        // closed.
        if (IsMarker(g.request)) {
            FreeItems(s);
            g.request = 0;
        }
        if (g.request == 0)
            OpenSelector(g);
    }
    // Code 0 means this device has not been listed yet. The enumeration leaves a marker or a
    // pending code, so it is not repeated every frame.
    if (g.storageDevice == 2 && g.request == 0 && g.requestInFlight == 0 &&
        g.screen == fe_state::kStorage)
        Enumerate(g, s);

    const uint32_t input = g.menuInput;
    const int32_t request = g.request;
    // Input may leave the screen or change device only when no completion is due, because the
    // items freed below are the buffer a pending enumeration writes to.
    const bool resting = g.requestInFlight == 0 &&
                         (request == 0 || IsMarker(request) || request == kRequestNotOnline);
    if (resting && (input & (pad::kCancel | pad::kY)) != 0) {
        FreeItems(s);
        if (input & pad::kCancel) {
            g.screen = fe_state::kMainMenu;
            g.request = 0;
            // Clearing the input keeps an accept or a direction pressed in the same frame from
            // acting after the screen has been left.
            g.menuInput = 0;
        } else if ((input & pad::kY) != 0 && request != kRequestNotOnline) {
            // The next step finds neither a device nor a code and opens the selector. While the
            // not-online notice shows, Y does not get here.
            g.request = 0;
            g.storageDevice = 0;
        }
    }
    bool created = false;
    // g.request is read afresh rather than from the copy above, so Y pressed together with accept
    // wins: it has just cleared the marker.
    if (IsMarker(g.request) && g.requestInFlight == 0 && (g.menuInput & pad::kAccept) != 0 &&
        g.cursor == kCreateEntry) {
        CreatePackage(g, s);
        created = true;
    }
    if (!created) {
        // The cursor stays within 0 to 2: up stops at 0, and down moves only from 0 or 1. Pressing
        // both at 1 goes to 0 and back to 1.
        if ((g.menuInput & pad::kUp) && g.cursor > 0)
            g.cursor = g.cursor - 1;
        if ((g.menuInput & pad::kDown) && g.cursor <= 1)
            g.cursor = g.cursor + 1;
    }
    g.menuInput = 0;
}

void StorageDeviceChosen()
{
    FrontEndGlobals& g = Globals();
    ScreenGlobals& s = Screens();
    // Cleared even when the device is discarded, so that StorageStep can go on: to the enumeration
    // if storageDevice becomes 2, otherwise to the selector.
    g.request = 0;
    if (g.storageDevice == 0)
        return;
    std::memset(s.deviceNameWide, 0, sizeof(s.deviceNameWide));
    std::memset(s.deviceName, 0, sizeof(s.deviceName));
    if (Sys_ContentGetDeviceName(s.deviceId, VELL_GLOBAL_ADDR(::fe::ScreenBlock, deviceNameWide),
                                 kDeviceNameUnits) == 0) {
        // The name is read no further than its buffer, and the converted text
        // keeps room for its terminator.
        int32_t length = 0;
        while (length < int32_t(kDeviceNameUnits) && s.deviceNameWide[length] != 0)
            ++length;
        const int32_t converted =
            length == 0
                ? 0
                : Sys_WideToMultiByte(0, 0, VELL_GLOBAL_ADDR(::fe::ScreenBlock, deviceNameWide),
                                      length, VELL_GLOBAL_ADDR(::fe::ScreenBlock, deviceName),
                                      kDeviceNameBytes - 1, 0, 0);
        // The clamp holds the index within 0 to 511 whatever the conversion returned; a result of
        // 0 leaves an empty name.
        s.deviceName[std::clamp<int32_t>(converted, 0, kDeviceNameBytes - 1)] = 0;
    }
    // Reached even when the name could not be read: the name stays empty, but the device is still
    // used.
    g.storageDevice = 2;
}

// Turns the result of the enumeration into a marker for StorageStep. The items are kept only when
// their count could be read; otherwise the device counts as having no content.
void ContentEnumerated()
{
    FrontEndGlobals& g = Globals();
    ScreenGlobals& s = Screens();
    const uint32_t result = uint32_t(int32_t(g.lastResult));
    if (result == vell::sys::kErrorNoMoreItems) {
        FreeItems(s);
        s.contentCount = 0;
        g.request = kRequestNoContent;
    } else if (result == 0) {
        if (Sys_GetOverlappedResult(VELL_GLOBAL_ADDR(::fe::FrontEndBlock, completion),
                                    VELL_GLOBAL_ADDR(::fe::ScreenBlock, countWord), 0) == 0) {
            s.contentCount = s.countWord;
            g.request = kRequestContentFound;
        } else {
            FreeItems(s);
            s.contentCount = 0;
            g.request = kRequestNoContent;
        }
    } else {
        // With any other result no marker is set, so StorageStep enumerates again while the device
        // stays chosen; Enumerate then frees the old items.
        g.request = 0;
    }
    CloseEnumeration(g);
}

void ContentCreated()
{
    FrontEndGlobals& g = Globals();
    ScreenGlobals& s = Screens();
    // Only these two big-endian words of the 24-byte record are set here; the other 16 bytes are
    // written to the file as they stand in the block.
    vell::StoreBE<uint32_t>(s.contentRecord + 4, 141);
    vell::StoreBE<uint32_t>(s.contentRecord + 12, 0x00462781);
    if (Sys_GetOverlappedResult(VELL_GLOBAL_ADDR(::fe::FrontEndBlock, completion),
                                VELL_GLOBAL_ADDR(::fe::ScreenBlock, countWord), 0) == 0) {
        std::memset(s.pathBuffer, 0, sizeof(s.pathBuffer));
        const std::string path = img::ContentRecordPath();
        // Copying at most 31 bytes into the zeroed 32-byte buffer keeps a terminator at the end.
        std::memcpy(s.pathBuffer, path.data(), std::min(path.size(), sizeof(s.pathBuffer) - 1));
        const uint32_t file = Sys_CreateFile(
            VELL_GLOBAL_ADDR(::fe::ScreenBlock, pathBuffer), vell::sys::kGenericWrite, 0, 0,
            vell::sys::kCreateAlways, vell::sys::kFileAttributeNormal, 0);
        if (file != kNoHandle) {
            Sys_WriteFile(file, VELL_GLOBAL_ADDR(::fe::ScreenBlock, contentRecord),
                          kContentRecordBytes, VELL_GLOBAL_ADDR(::fe::ScreenBlock, bytesWritten),
                          0);
            // The file lies in the package, so it is closed before the package is.
            Sys_CloseHandle(file);
        }
    }
    // The close answers whether the package was saved whole (a file of it
    // that could not be written leaves it unsaved): one that was not shows
    // the storage box, as a failed profile write shows its own, and the box
    // returns to the storage screen.
    if (Sys_ContentClose(img::ContentRootName.addr, 0) != 0) {
        Refused(g, fe_state::kStorage);
        return;
    }
    // storageDevice stays 2, so the next visit lists the same device again without opening the
    // selector.
    g.screen = fe_state::kMainMenu;
    g.request = 0;
}

// Undoes what the failed request had set up: a failed selector returns to having no device, so it
// can open again, and a failed enumeration gives up its buffer. A failed creation changes nothing
// here, and the device stays chosen.
void StorageRequestFailed(int32_t code)
{
    ScreenGlobals& s = Screens();
    FrontEndGlobals& g = Globals();
    if (code == kRequestDevice)
        g.storageDevice = 0;
    if (code == kRequestEnumerate)
        FreeItems(s);
}

} // namespace fe
