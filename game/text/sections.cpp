// Section copies, the string table, the line list and titled records.
#include "game/text/sections.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "game/core/game_log.h"
#include "game/core/hresult.h"
#include "game/text/text_records.h"
#include "platform/crt/crt.h"
#include "platform/sys/module.h"
#include "platform/sys/sys_memory.h"
#include "runtime/log/logging.h"

namespace {

using namespace text;

// Copies named sections of the title image into heap blocks and splits the copies in place. The
// tables, line index and records hold pointers into those copies, so a copy must live as long as
// anything that refers to it. LoadTextSections drives the work: the record sections first, then
// the string table and the line list, after which StringTableText can look texts up. Section
// lookups, row lengths and copy addresses pass through shared words in the text globals, so these
// calls must not overlap.
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;
// The string table and the record sections skip these bytes unconditionally; the line list skips
// them only when its first byte is 0xEF.
constexpr uint32_t kBomBytes = 3;
// The count of a titled-record header stands this many bytes after the
// keyword's first byte.
constexpr uint32_t kCountAfterKeyword = 11;
// Bounds the search for a NUL, so a text without one cannot keep the scan going through all of
// memory.
constexpr uint32_t kMaxSectionText = 0x1000000;

// Finds a section of the title image: its address and size, or false.
bool FindSection(vell::GuestAddr name, vell::GuestAddr& address, uint32_t& size)
{
    uint32_t module = Sys_GetModuleHandle(0);
    TextGlobals& g = Globals();
    // Cleared so that no address or size of an earlier lookup remains in the shared words.
    g.sectionAddress = 0;
    g.sectionSize = 0;
    if (Sys_GetModuleSection(module, name, kSectionAddressAddr, kSectionSizeAddr) == 0)
        return false;
    address = g.sectionAddress;
    size = g.sectionSize;
    // The whole range is checked here once, which lets the callers copy from it without checking
    // again. An empty section passes.
    if (size != 0 && !vell::Memory().span(address, size).data()) {
        vell::Log(game_log::Text(), spdlog::level::err, "section \"{}\" lies outside guest memory",
                  vell::Memory().readString(name, 16));
        return false;
    }
    return true;
}

// Host bytes of a guest block already known to be committed.
uint8_t* Bytes(vell::GuestAddr addr)
{
    return vell::Memory().translate(addr);
}

// Length of a NUL-terminated guest text, or -1 when it runs into memory that
// is not there before its NUL.
int64_t GuestTextLength(vell::GuestAddr text)
{
    vell::GuestMemory& memory = vell::Memory();
    for (uint32_t n = 0; n < kMaxSectionText; ++n) {
        uint8_t c;
        if (!memory.read<uint8_t>(text + n, c))
            return -1;
        if (c == 0)
            return n;
    }
    return -1;
}

// Reads a decimal count (leading blanks, an optional sign, digits) from the
// first `length` bytes, as the count format's single %d does.
bool ReadCount(const uint8_t* text, uint32_t length, int32_t& count)
{
    uint32_t i = 0;
    while (i < length && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
        ++i;
    bool negative = false;
    // Either sign is consumed, but only '-' negates.
    if (i < length && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    // Without a digit the caller's count is left as it was.
    if (i >= length || text[i] < '0' || text[i] > '9')
        return false;
    int64_t value = 0;
    // Capping after each digit keeps the 64-bit value from overflowing, however many digits
    // follow.
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), INT32_MAX);
    count = int32_t(negative ? -value : value);
    return true;
}

// Position of the first byte c at or after from, or end.
uint32_t FindByte(const uint8_t* text, uint32_t from, uint32_t end, uint8_t c)
{
    while (from < end && text[from] != c)
        ++from;
    return from;
}

} // namespace

int32_t Text_LoadImageSection(vell::GuestAddr name, vell::GuestAddr outCopy, int32_t kind,
                              int32_t columns)
{
    vell::GuestAddr section = 0;
    uint32_t size = 0;
    if (!FindSection(name, section, size))
        return 1;
    // One byte more than the section, a NUL, so that the last line of a line
    // list (which has no break to overwrite) ends inside the block.
    vell::GuestAddr copy = crt::malloc(size + 1);
    if (copy == 0)
        return 2;
    if (size != 0)
        std::memcpy(Bytes(copy), Bytes(section), size);
    Bytes(copy)[size] = 0;
    // Stored before parsing, so the caller has the copy even when the index allocation or the
    // parser fails.
    vell::Memory().write<uint32_t>(outCopy, copy);

    if (kind == -1) {
        // The count sizes the index. At least one entry is allocated, so an empty section still
        // yields an index, with 0 lines.
        int32_t count = Text_CountLines(copy, size);
        vell::GuestAddr index = crt::malloc(uint32_t(std::max(count, 1)) * 4u);
        if (index == 0)
            return 2;
        Globals().lineIndex = index;
        return Text_IndexLines(size, copy, index, count);
    }
    return Text_ParseStringTable(size, copy, kStringTableAddr, columns);
}

int32_t Text_LoadSectionCopy(vell::GuestAddr name, vell::GuestAddr outCopy)
{
    vell::GuestAddr section = 0;
    uint32_t size = 0;
    if (!FindSection(name, section, size))
        return E_FAIL;
    // Text_ParseRecordSection accepts the zero address and reports no records for it.
    if (size == 0) {
        vell::Memory().write<uint32_t>(outCopy, 0);
        return 0;
    }
    vell::GuestAddr copy = Sys_HeapAlloc(Sys_GetProcessHeap(), 0, size + 32);
    vell::Memory().write<uint32_t>(outCopy, copy);
    if (copy == 0)
        return E_FAIL;
    std::memcpy(Bytes(copy), Bytes(section), size);
    // The extra bytes are cleared so that the copy is a NUL-terminated text
    // whose scans end with the section.
    std::memset(Bytes(copy) + size, 0, 32);
    return 0;
}

// A row is a run of NUL-ended fields closed by a line feed straight after the last NUL. For
// "k\0a\0\n" the fields start at 0 and 2, 5 bytes are consumed, and seven padding entries bring
// the result to 9.
int32_t Text_ParseTableRow(vell::GuestAddr row, uint32_t available, int32_t fieldLimit,
                           vell::GuestAddr outFields, vell::GuestAddr outConsumed)
{
    vell::GuestMemory& memory = vell::Memory();
    if (available == 0 || !memory.span(row, available).data())
        return -1;
    const uint8_t* text = Bytes(row);
    // Whatever the caller asks for, the field array is not filled beyond kMaxRowFields.
    uint32_t limit = uint32_t(std::clamp<int32_t>(fieldLimit, 0, int32_t(kMaxRowFields)));
    uint32_t p = 0;
    uint32_t fields = 0;
    // A row that starts with its line feed has no fields of its own and consumes one byte.
    if (text[0] != kLineFeed) {
        for (;;) {
            if (fields == limit)
                return -1;
            memory.write<uint32_t>(outFields + 4 * fields, row + p);
            ++fields;
            p = FindByte(text, p, available, 0);
            if (p >= available)
                return -1; // a field without its NUL
            ++p;
            if (p >= available)
                return -1; // the row's line feed is missing
            // Tested only at the start of a field, so a line feed within a field's text does not
            // end the row.
            if (text[p] == kLineFeed)
                break;
        }
    }
    memory.write<uint32_t>(outConsumed, p + 1);
    // One key and eight languages. The padding lets a row with missing last columns pass the
    // string table's field count check.
    constexpr uint32_t kMinFields = 9;
    for (; fields < kMinFields && fields < kMaxRowFields; ++fields)
        memory.write<uint32_t>(outFields + 4 * fields, kEmptyStringAddr);
    return int32_t(fields);
}

int32_t Text_ParseStringTable(uint32_t size, vell::GuestAddr text, vell::GuestAddr outTable,
                              int32_t columns)
{
    if (size < 4)
        return 0;
    vell::GuestMemory& memory = vell::Memory();
    constexpr uint32_t kCapacity = kStringTableRows * kLanguageColumns;
    const vell::GuestAddr consumedWord = kRowConsumedAddr;
    uint32_t offset = kBomBytes;
    // The first row is a heading: it is parsed only for its length, and the next row overwrites
    // its fields.
    if (Text_ParseTableRow(text + offset, size - offset, int32_t(kMaxRowFields), kFieldArrayAddr,
                           consumedWord) < 0)
        return -1;
    offset += memory.read<uint32_t>(consumedWord);
    uint32_t stored = 0;
    while (offset < size) {
        int32_t fields = Text_ParseTableRow(text + offset, size - offset, int32_t(kMaxRowFields),
                                            kFieldArrayAddr, consumedWord);
        // With eight columns this demands exactly 9 fields. Rows stored before a bad one stay in
        // the table, though the result is negative.
        if (fields != columns + 1)
            return -1;
        vell::GuestAddr key = memory.read<uint32_t>(kFieldArrayAddr);
        if (memory.read<uint8_t>(key) == 0)
            return -2;
        // Checked for a whole row at a time, so no row is stored in part. The limit is 177 * 8 =
        // 1416 pointers.
        if (stored + uint32_t(columns) > kCapacity) {
            vell::Log(game_log::Text(), spdlog::level::warn,
                      "string table has more than {} rows; the rest is ignored", kStringTableRows);
            break;
        }
        for (int32_t c = 1; c <= columns; ++c) {
            vell::GuestAddr field = memory.read<uint32_t>(kFieldArrayAddr + 4 * uint32_t(c));
            if (memory.read<uint8_t>(field) == 0)
                field = key; // a missing translation shows the key
            // Consecutive storing puts language c - 1 of each row where StringTableText looks for
            // it.
            memory.write<uint32_t>(outTable + 4 * stored++, field);
        }
        offset += memory.read<uint32_t>(consumedWord);
    }
    return int32_t(stored);
}

int32_t Text_CountLines(vell::GuestAddr text, uint32_t size)
{
    if (size == 0 || !vell::Memory().span(text, size).data())
        return 0;
    const uint8_t* bytes = Bytes(text);
    int32_t count = 0;
    for (uint32_t i = 0; i < size; ++i)
        if (bytes[i] == kLineFeed)
            ++count;
    // "a\nb" counts as two lines and "a\n" as one.
    if (bytes[size - 1] != kLineFeed)
        ++count;
    return count;
}

int32_t Text_IndexLines(uint32_t size, vell::GuestAddr text, vell::GuestAddr out, int32_t capacity)
{
    vell::GuestMemory& memory = vell::Memory();
    if (size == 0 || !memory.span(text, size).data())
        return 0;
    uint8_t* bytes = Bytes(text);
    uint32_t p = 0;
    if (bytes[0] == 0xEF)
        p = std::min(kBomBytes, size);
    int32_t lines = 0;
    while (p < size) {
        // A carriage return on its own ends a line here but is not counted by Text_CountLines, so
        // the index can fill up before the text ends.
        if (lines >= capacity) {
            vell::Log(game_log::Text(), spdlog::level::warn,
                      "line list has more lines than line feeds; {} lines kept", lines);
            break;
        }
        memory.write<uint32_t>(out + 4 * uint32_t(lines++), text + p);
        while (p < size && bytes[p] != kCarriageReturn && bytes[p] != kLineFeed)
            ++p;
        if (p >= size)
            break;
        // The NUL replaces the first byte of the break; the line feed of a CR LF pair is then
        // stepped over so that it does not open an empty line.
        bytes[p++] = 0;
        if (p < size && bytes[p] == kLineFeed)
            ++p;
    }
    return lines;
}

int32_t Text_ParseRecordSection(vell::GuestAddr text, vell::GuestAddr outArray)
{
    vell::GuestMemory& memory = vell::Memory();
    // A zero address and a text without a reachable NUL are treated alike: no array and no
    // records.
    int64_t length = text != 0 ? GuestTextLength(text) : -1;
    if (length < 0) {
        memory.write<uint32_t>(outArray, 0);
        return 0;
    }
    uint8_t* bytes = Bytes(text);
    uint32_t end = uint32_t(length);
    uint32_t start = std::min(kBomBytes, end);

    // A section without the keyword holds a single record. When the keyword is there but no number
    // can be read after it, the count is 0.
    int32_t count = 1;
    std::string keyword = img::RecordCountKeyword();
    if (!keyword.empty()) {
        const uint8_t* found =
            std::search(bytes + start, bytes + end, keyword.begin(), keyword.end());
        if (found != bytes + end) {
            uint32_t at = uint32_t(found - bytes) + kCountAfterKeyword;
            if (at > end || !ReadCount(bytes + at, end - at, count))
                count = 0;
        }
    }
    if (count <= 0) {
        memory.write<uint32_t>(outArray, 0);
        return 0;
    }
    // Computed in 64 bits because a large count from the text could wrap a 32-bit size and give an
    // array too small for the loop below.
    uint64_t arrayBytes = uint64_t(count) * sizeof(TitledRecord);
    vell::GuestAddr array =
        arrayBytes <= UINT32_MAX ? Sys_HeapAlloc(Sys_GetProcessHeap(), 0, uint32_t(arrayBytes)) : 0;
    memory.write<uint32_t>(outArray, array);
    if (array == 0)
        return 0;

    // The first line (the header) is skipped with its CR LF.
    uint32_t p = std::min(FindByte(bytes, start, end, kCarriageReturn) + 2, end);
    auto* records = reinterpret_cast<TitledRecord*>(Bytes(array));
    // A title runs to its carriage return, the body starts after the CR LF, and the next title
    // starts three bytes past the '#'. In "T\r\nbody#\r\nU" the titles are at 0 and 10 and the
    // body at 3. If the text runs out before the count does, the remaining records point at the
    // final NUL, so none is left unset.
    for (int32_t i = 0; i < count; ++i) {
        records[i].title = text + p;
        uint32_t cr = FindByte(bytes, p, end, kCarriageReturn);
        uint32_t body = end;
        if (cr < end) {
            bytes[cr] = 0;
            body = std::min(cr + 2, end);
        }
        records[i].body = text + body;
        // Only the title gets a NUL of its own; the '#' stays in the text as the mark where the
        // body stops.
        uint32_t hash = FindByte(bytes, body, end, '#');
        p = std::min(hash + 3, end);
    }
    return count;
}

void text::LoadTextSections()
{
    TextStateText& fields = TextFields();
    const vell::GuestAddr textFields = img::render_layout::kTextState + kTextFieldsOffset;
    for (uint32_t i = 0; i < img::kRecordSectionCount; ++i) {
        fields.recordCounts[i] = 0;
        // A missing section leaves the word untouched, so the previous section's copy must not
        // remain in it.
        Globals().copyWord = 0;
        if (Text_LoadSectionCopy(img::RecordSectionNames[i], kCopyWordAddr) >= 0) {
            vell::GuestAddr copy = Globals().copyWord;
            vell::GuestAddr list =
                textFields + uint32_t(offsetof(TextStateText, recordLists)) + 4 * i;
            fields.recordCounts[i] = Text_ParseRecordSection(copy, list);
        }
    }
    // Zeroed first because Text_LoadImageSection writes the address only once it has found the
    // section and made a copy.
    fields.stringTableText = 0;
    fields.language = 1;
    // Any kind other than -1 selects the string table parser. The result is not kept; lookups go
    // straight to the table.
    Text_LoadImageSection(img::StringTableSectionName.addr,
                          textFields + uint32_t(offsetof(TextStateText, stringTableText)),
                          int32_t(kStringTableRows + 1), int32_t(kLanguageColumns));
    fields.lineListText = 0;
    fields.lineCount = 0;
    int32_t lines =
        Text_LoadImageSection(img::LineListSectionName.addr,
                              textFields + uint32_t(offsetof(TextStateText, lineListText)), -1, 1);
    // The failure results 1 and 2 are not line counts: without an index there
    // are no lines.
    fields.lineCount = Globals().lineIndex != 0u ? lines : 0;
}

vell::GuestAddr text::StringTableText(uint32_t row, uint32_t language)
{
    if (row >= kStringTableRows || language >= kLanguageColumns)
        return 0;
    // Row 107 in language 1 is entry 107 * 8 + 1 = 857. The bounds test above keeps a large
    // language from reading into the next row.
    return Globals().stringTable[row * kLanguageColumns + language];
}
