// The scene-library check: which files it accepts, what layout it reports for
// them, and the reason it gives for the ones it refuses.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "game/display/image_layout_scenes.h"
#include "game/display/scene_library.h"
#include "runtime/memory/be.h"
#include "tests/support/game_fixture.h"
#include "tools/mkgamedata/scene_library_writer.h"

namespace {

using namespace scenes;
using mkgamedata::SceneElementSpec;
using mkgamedata::SceneLibrarySpec;
using mkgamedata::SceneSpec;

// Builds scene-library files in memory from a spec, runs CheckSceneLibrary on them and compares
// either the reported layout or the refusal reason. The check learns which template ids exist
// through a callback; this one knows ids 0 to 39, which makes 40 the first unknown id. SpreadScene
// supplies a valid scene that the tests then vary, and the file is written only after the spec is
// complete. Damage the spec is not used for is done to the written bytes. The last test checks the
// sample data's own library against the template table instead.
bool AnyTemplate(uint8_t id)
{
    return id < 40;
}

SceneElementSpec Elem(uint32_t id)
{
    SceneElementSpec e;
    e.templateId = id;
    return e;
}

// One template id, two 0xFF (layer 1 empty), two ids, 0xFF, 0xFE.
SceneSpec SpreadScene(uint8_t bank, uint8_t block)
{
    SceneSpec s;
    // The ids in the description (1, 2, 3) differ on purpose from those of the element records (5,
    // 6, 7), so a layout that took its template ids from the description would fail.
    s.description = {1, 0xFF, 0xFF, 2, 3, 0xFF, 0xFE};
    s.bank = bank;
    s.block = block;
    s.elements = {Elem(5), Elem(6), Elem(7)};
    return s;
}

// Both layout and reason are outputs. Tests pass the same objects to several calls, so a result
// must not keep scenes from the call before.
LibraryCheck Check(const std::vector<uint8_t>& file, LibraryLayout& layout, std::string& reason)
{
    return CheckSceneLibrary(file, AnyTemplate, layout, reason);
}

TEST(SceneLibrary, AcceptedLibrariesReportEveryRecordInDescriptionOrder)
{
    for (uint32_t version : {0u, 3u, 4u, 5u}) {
        SceneLibrarySpec spec;
        spec.version = version;
        spec.firstBank = 2;
        spec.firstBlock = 7;
        spec.folderName = "Pics";
        spec.scenes = {SpreadScene(1, 3), SpreadScene(0, 15)};
        // One element in layer 0, then layers 1 and 2 closed empty, so a single element record
        // follows the scene record.
        spec.scenes[1].description = {4, 0xFF, 0xFF, 0xFF, 0xFE}; // trailing empty layers
        spec.scenes[1].elements = {Elem(9)};
        const auto file = mkgamedata::WriteSceneLibrary(spec);

        LibraryLayout layout;
        std::string reason;
        ASSERT_EQ(Check(file, layout, reason), LibraryCheck::Ok) << version << ": " << reason;
        const uint32_t rec = LibraryRecordBytes(version);
        // Record offsets count from the start of the file: the 80-byte header comes first, then
        // the version's own distance to the records.
        const uint32_t first = 80 + LibraryRecordsStart(version);
        EXPECT_EQ(layout.version, version);
        // Version 0 does not report the spec's 2 and 7 but the fixed start of bank 4, block 0.
        EXPECT_EQ(layout.firstBank, version == 0 ? 4 : 2);
        EXPECT_EQ(layout.firstBlock, version == 0 ? 0 : 7);
        // The folder name is reported from version 2 on; below that it must come back empty even
        // though the spec names one.
        EXPECT_EQ(layout.hasFolderName, version >= 2);
        EXPECT_EQ(layout.folderName, version >= 2 ? "Pics" : "");
        ASSERT_EQ(layout.scenes.size(), 2u);
        const LibraryScene& a = layout.scenes[0];
        EXPECT_EQ(a.offset, first);
        EXPECT_EQ(a.bank, 1);
        EXPECT_EQ(a.block, 3);
        ASSERT_EQ(a.elements.size(), 3u);
        // Worked from {1, FF, FF, 2, 3, FF, FE}: id 1 is at byte 0 in layer 0, the 0xFF at bytes 1
        // and 2 close layers 0 and 1, and ids 2 and 3 at bytes 3 and 4 are elements 0 and 1 of
        // layer 2.
        const uint8_t layers[] = {0, 2, 2}, indices[] = {0, 0, 1}, positions[] = {0, 3, 4};
        for (uint32_t i = 0; i < 3; ++i) {
            // The scene record is as long as an element record, so element i starts 1 + i records
            // after the scene.
            EXPECT_EQ(a.elements[i].offset, first + rec * (1 + i));
            EXPECT_EQ(a.elements[i].layer, layers[i]);
            EXPECT_EQ(a.elements[i].index, indices[i]);
            EXPECT_EQ(a.elements[i].position, positions[i]);
            EXPECT_EQ(a.elements[i].templateId, 5 + i);
        }
        // The next scene's record follows the third element record.
        EXPECT_EQ(layout.scenes[1].offset, first + rec * 4);
        ASSERT_EQ(layout.scenes[1].elements.size(), 1u);
        EXPECT_EQ(layout.scenes[1].elements[0].offset, first + rec * 5);
    }
}

TEST(SceneLibrary, VersionAboveFiveReadsAsFiveAndOneCountHoldsNoScene)
{
    SceneLibrarySpec spec;
    spec.version = 9;
    spec.scenes = {SpreadScene(0, 0)};
    auto file = mkgamedata::WriteSceneLibrary(spec);
    LibraryLayout layout;
    std::string reason;
    ASSERT_EQ(Check(file, layout, reason), LibraryCheck::Ok) << reason;
    EXPECT_EQ(layout.version, 5u);
    EXPECT_EQ(layout.scenes.size(), 1u);

    // The stored count is one more than the number of scenes, so 0 and 1 both mean none. The scene
    // bytes still in the file are then ignored, and the scene found by the earlier call must be
    // gone from layout.
    for (uint32_t count : {0u, 1u}) {
        vell::StoreBE<uint32_t>(file.data() + kLibraryCountField, count);
        ASSERT_EQ(Check(file, layout, reason), LibraryCheck::Ok) << reason;
        EXPECT_TRUE(layout.scenes.empty());
    }
}

TEST(SceneLibrary, RefusedFilesSayWhy)
{
    // A case changes the spec before writing or the bytes after it. The reason is a fragment that
    // must occur in the message, not the whole text.
    struct Case {
        const char* what;
        std::function<void(SceneLibrarySpec&)> spec;
        std::function<void(std::vector<uint8_t>&)> damage;
        LibraryCheck result;
        const char* reason;
    };
    auto none = [](std::vector<uint8_t>&) {};
    auto keep = [](SceneLibrarySpec&) {};
    // Apart from its one change a case is a valid library. Template 40 is reported as 0x28, and
    // 0x1FE must be named in full, not cut to its low byte.
    const Case cases[] = {
        {"short header", keep, [](auto& f) { f.resize(79); }, LibraryCheck::Corrupt, "header"},
        {"zero marker", [](auto& s) { s.marker = 0; }, none, LibraryCheck::NoMarker, "offset 64"},
        {"body beyond file", keep,
         [](auto& f) { vell::StoreBE<uint32_t>(f.data() + kLibraryBodyOffsetField, 0xFFFFFF00u); },
         LibraryCheck::Corrupt, "body offset"},
        {"truncated element", keep, [](auto& f) { f.resize(f.size() - 1); }, LibraryCheck::Corrupt,
         "beyond the end"},
        {"bank 16", [](auto& s) { s.scenes[0].bank = 16; }, none, LibraryCheck::Corrupt, "bank 16"},
        {"block 16", [](auto& s) { s.scenes[0].block = 16; }, none, LibraryCheck::Corrupt, "0..15"},
        {"unknown template", [](auto& s) { s.scenes[0].elements[1].templateId = 40; }, none,
         LibraryCheck::Corrupt, "unknown template 0x28"},
        {"template id above 0x7F", [](auto& s) { s.scenes[0].elements[0].templateId = 0x1FE; },
         none, LibraryCheck::Corrupt, "unknown template 0x1FE"},
        {"run ended by 0xFE",
         [](auto& s) {
             // The 0xFE comes while layer 0 is still open. The elements are cut to two so that the
             // records match the ids and the open layer is the one thing wrong.
             s.scenes[0].description = {1, 2, 0xFE};
             s.scenes[0].elements.resize(2);
         },
         none, LibraryCheck::Corrupt, "not closed"},
        {"nine elements in a layer",
         [](auto& s) {
             // Nine ids with nine matching records, one more than a layer holds.
             s.scenes[0].description = {1, 1, 1, 1, 1, 1, 1, 1, 1, 0xFF, 0xFE};
             s.scenes[0].elements.assign(9, Elem(1));
         },
         none, LibraryCheck::Corrupt, "more than 8 elements"},
        {"no end byte",
         [](auto& s) {
             // 128 bytes of 0xFF with no 0xFE among them. They name no template, so the scene has
             // no element records either.
             s.scenes[0].description.assign(128, 0xFF);
             s.scenes[0].elements.clear();
         },
         none, LibraryCheck::Corrupt, "no end byte"},
        {"ninth layer below version 5",
         [](auto& s) {
             s.version = 4;
             // Eight 0xFF close layers 0 to 7, which puts id 1 in layer 8, the ninth. Version 4
             // stops at eight layers.
             s.scenes[0].description = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                        0xFF, 0xFF, 1,    0xFF, 0xFE};
             s.scenes[0].elements = {Elem(1)};
         },
         none, LibraryCheck::Corrupt, "more than 8 layers"},
        {"folder name with a separator", [](auto& s) { s.folderName = "..\\x"; }, none,
         LibraryCheck::Corrupt, "plain folder name"},
        {"folder name without terminator", keep,
         [](auto& f) {
             // Overwrites the name with sixteen letters, so no zero byte is left to end it.
             for (uint32_t i = 0; i < 16; ++i)
                 f[80 + kLibraryFolderOffset + i] = 'a';
         },
         LibraryCheck::Corrupt, "not terminated"},
        {"257 scenes", keep,
         [](auto& f) { vell::StoreBE<uint32_t>(f.data() + kLibraryCountField, 258); },
         LibraryCheck::Corrupt, "more than 256"},
    };
    for (const Case& c : cases) {
        SceneLibrarySpec spec;
        spec.scenes = {SpreadScene(0, 0)};
        c.spec(spec);
        auto file = mkgamedata::WriteSceneLibrary(spec);
        c.damage(file);
        LibraryLayout layout;
        std::string reason;
        // The result alone is not enough, as many cases share Corrupt; the reason shows that the
        // intended check refused the file.
        EXPECT_EQ(Check(file, layout, reason), c.result) << c.what;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
    }
}

TEST(SceneLibrary, NinthLayerIsAcceptedInVersionFive)
{
    SceneLibrarySpec spec;
    SceneSpec s;
    // Fifteen 0xFF close layers 0 to 14, so id 1 lands in layer 15, the last of the sixteen a
    // scene block can store.
    s.description = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1,    0xFF, 0xFE};
    s.elements = {Elem(1)};
    spec.scenes = {s};
    LibraryLayout layout;
    std::string reason;
    ASSERT_EQ(Check(mkgamedata::WriteSceneLibrary(spec), layout, reason), LibraryCheck::Ok)
        << reason;
    EXPECT_EQ(layout.scenes[0].elements[0].layer, 15);
}

} // namespace

namespace {

TEST(SceneLibrary, SampleLibraryNamesTemplatesOfTheSampleImage)
{
    vell::test::GameFixture game;
    const auto& files = vell::test::SampleData().files;
    auto found = files.find(img::scenes::kSceneLibraryFileName);
    ASSERT_NE(found, files.end());
    scenes::LibraryLayout layout;
    std::string reason;
    // An id counts as known when its entry in the image's template table is not zero, so the
    // sample library and the sample image have to agree.
    auto known = [](uint8_t id) { return img::ElementTemplateTable[id] != 0; };
    ASSERT_EQ(scenes::CheckSceneLibrary(found->second, known, layout, reason),
              scenes::LibraryCheck::Ok)
        << reason;
    EXPECT_EQ(layout.version, 5u);
    EXPECT_GE(layout.scenes.size(), 2u);
    EXPECT_EQ(game.TextAt(img::scenes::SceneLibraryPath.addr), "game:\\scenes.lib");
}

} // namespace
