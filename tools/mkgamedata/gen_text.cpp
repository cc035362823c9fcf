// The text subsystem's items: the string table, line list and titled-record
// sections, the constants of text drawing, the numbered-name template, the
// rank thresholds and the number formats.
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
            if (row >= 107 && row <= 147)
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

std::vector<uint8_t> LineListSection()
{
    return Bytes(kBom + "Press START\r\nPaused\r\nLoading\r\n\r\nGame over\r\n");
}

std::vector<uint8_t> RecordSection(uint32_t index)
{
    std::string text = kBom + "ItemCount: 3\r\n";
    for (uint32_t r = 0; r < 3; ++r)
        text += "Section " + std::to_string(index) + " item " + std::to_string(r) +
                "\r\nBody of item " + std::to_string(r) + ".\r\nSecond line.\r\n#\r\n";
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
