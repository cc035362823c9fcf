// GfxTex_LoadTextureFromFile: PNG and JPEG files from the game data folder made
// into textures of the right size and texels; bad files fail cleanly.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <png.h>

#include "platform/gfx/gfx_tex.h"
#include "runtime/kernel/data_roots.h"
#include "tests/platform/gfx/gfx_fixture.h"
#include "tests/platform/gfx/image_files.h"
#include "tests/support/test_folder.h"

using namespace vell;
using namespace vell::gfx;
namespace fs = std::filesystem;

namespace {

// A game data folder of its own, mapped as game:.
struct FileFixture : test::GfxFixture {
    // Creates the Images folder under the test folder and makes that folder the game data root.
    // The members below are already initialised when this body runs, so root is usable here.
    FileFixture()
    {
        fs::create_directories(root / "Images");
        GuestPathRoots roots;
        roots.gameData = root;
        kernel::SetDataRoots(roots);
    }
    // SetDataRoots takes no device, so its setting outlives the fixture. Resetting it keeps the
    // next test from inheriting this folder.
    ~FileFixture() { kernel::SetDataRoots({}); }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        folder.Write(fs::path("Images") / name, bytes);
    }
    // Loads from game:\images with one level and the file's own format, returns the result code
    // and leaves the handle in texture. The path says images while the folder on disk is Images,
    // so every load also relies on lookup that ignores case.
    int32_t Load(const std::string& name, uint32_t width, uint32_t height, uint32_t colourKey = 0,
                 GuestAddr info = 0)
    {
        // The output word starts with a pattern that is neither 0 nor a likely handle, so a test
        // can tell whether the loader wrote to it.
        GuestAddr out = Words({0xAAAAAAAA});
        int32_t r = GfxTex_LoadTextureFromFile(device, Text("game:\\images\\" + name), width,
                                               height, 1, 0, kFormatFromFile, 0, 0xFFFFFFFF,
                                               0xFFFFFFFF, colourKey, info, 0, out);
        texture = Word(out);
        return r;
    }
    // Takes the entry with the highest id, which is the newest as long as ids grow. It needs at
    // least one recorded texture, so tests check the load's result first.
    const gpu::RecordedTexture& Loaded() { return rec->textures.rbegin()->second; }
    std::vector<uint8_t> Texel(uint32_t x, uint32_t y)
    {
        const gpu::RecordedTexture& t = Loaded();
        // Recorded levels are tightly packed rows of 4-byte RGBA. In a picture 3 wide, texel (2,
        // 1) starts at (1 * 3 + 2) * 4 = 20.
        const uint8_t* p = t.levels[0].data() + (size_t(y) * t.width + x) * 4;
        return {p, p + 4};
    }

    // Must stay declared before root, because members are initialised in order of declaration and
    // root takes its path from here.
    test::TestFolder folder{"vell-gfx-files"};
    fs::path root = folder.path();
    uint32_t texture = 0;
};

// A 3 x 2 RGBA picture: red, green, blue over white, black, half-clear grey.
const std::vector<uint8_t> kPicture = {255, 0,   0,   255, 0, 255, 0, 255, 0,   0,   255, 255,
                                       255, 255, 255, 255, 0, 0,   0, 255, 128, 128, 128, 128};

} // namespace

TEST(TextureFile, PngTexelsArriveAsTheyAre)
{
    FileFixture fx;
    fx.Write("a.png", test::EncodePng(3, 2, PNG_COLOR_TYPE_RGBA, 8, kPicture));
    // The file was written as a.png, so the file name has to be matched without regard to case,
    // too.
    ASSERT_EQ(fx.Load("A.PNG", kSizeDefaultNonPow2, kSizeDefaultNonPow2), kOk);
    ASSERT_NE(fx.texture, 0u);
    EXPECT_EQ(fx.Loaded().width, 3u);
    EXPECT_EQ(fx.Loaded().height, 2u);
    EXPECT_EQ(fx.Texel(0, 0), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(fx.Texel(2, 0), (std::vector<uint8_t>{0, 0, 255, 255}));
    // Half-clear grey keeps its colour of 128. Had the colour been multiplied by alpha, about 64
    // would arrive here.
    EXPECT_EQ(fx.Texel(2, 1), (std::vector<uint8_t>{128, 128, 128, 128}));
    // The texture describes itself with the file's size.
    GuestAddr desc = fx.Alloc(32);
    ASSERT_EQ(Gfx_GetTextureLevelDesc(fx.texture, 0, desc), kOk);
    EXPECT_EQ(fx.Word(desc + 24), 3u);
    EXPECT_EQ(fx.Word(desc + 28), 2u);
}

TEST(TextureFile, SizesFollowTheirArguments)
{
    struct Case {
        uint32_t width, height;
        uint32_t expectWidth, expectHeight;
    };
    // The picture is 5 x 3. kSizeDefaultNonPow2 keeps a side as it is, kSizeDefault rounds it up
    // to a power of two (5 to 8, 3 to 4), and a plain number is taken literally, even when it
    // stretches one side and shrinks the other. The last row shows that the sides are worked out
    // separately.
    const Case cases[] = {
        {kSizeDefaultNonPow2, kSizeDefaultNonPow2, 5, 3},
        {kSizeDefault, kSizeDefault, 8, 4},
        {16, 2, 16, 2},
        {kSizeDefault, kSizeDefaultNonPow2, 8, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int32_t(c.width) << " x " << int32_t(c.height));
        FileFixture fx;
        // Three bytes per pixel and no alpha, so the 255 expected in the texel below has to be
        // filled in by the loader.
        fx.Write("b.png", test::EncodePng(5, 3, PNG_COLOR_TYPE_RGB, 8,
                                          std::vector<uint8_t>(5 * 3 * 3, 200)));
        ASSERT_EQ(fx.Load("b.png", c.width, c.height), kOk);
        EXPECT_EQ(fx.Loaded().width, c.expectWidth);
        EXPECT_EQ(fx.Loaded().height, c.expectHeight);
        // A stretched uniform picture stays uniform.
        EXPECT_EQ(fx.Texel(c.expectWidth - 1, c.expectHeight - 1),
                  (std::vector<uint8_t>{200, 200, 200, 255}));
    }
}

TEST(TextureFile, EveryPngKindBecomesRgba)
{
    struct Case {
        const char* name;
        int colourType;
        int bitDepth;
        std::vector<uint8_t> pixels; // one pixel
        std::vector<uint8_t> texel;
    };
    // Grey is copied into all three colours, and kinds without alpha get 255. Of each 16-bit value
    // the high byte stays, so 0x12, 0x34 becomes 0x12. The palette row stores index 9 and counts
    // on EncodePng giving that entry the colour 9, 9, 9.
    const Case cases[] = {
        {"grey", PNG_COLOR_TYPE_GRAY, 8, {77}, {77, 77, 77, 255}},
        {"palette", PNG_COLOR_TYPE_PALETTE, 8, {9}, {9, 9, 9, 255}},
        {"grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, {10, 20}, {10, 10, 10, 20}},
        {"16-bit colour",
         PNG_COLOR_TYPE_RGB,
         16,
         {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC},
         {0x12, 0x56, 0x9A, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileFixture fx;
        fx.Write("c.png", test::EncodePng(1, 1, c.colourType, c.bitDepth, c.pixels));
        ASSERT_EQ(fx.Load("c.png", kSizeDefaultNonPow2, kSizeDefaultNonPow2), kOk);
        EXPECT_EQ(fx.Texel(0, 0), c.texel);
    }
}

TEST(TextureFile, JpegTexelsArriveOpaque)
{
    FileFixture fx;
    // Left half orange, right half blue, in 8 x 8 blocks so the colours stay clean.
    std::vector<uint8_t> rgb;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            rgb.insert(rgb.end(), x < 16 ? std::initializer_list<uint8_t>{240, 120, 16}
                                         : std::initializer_list<uint8_t>{20, 40, 220});
    fx.Write("d.jpg", test::EncodeJpeg(32, 16, rgb));
    // Seven words of file information. The test reads the width at 0, the height at 4 and the file
    // format at 24.
    GuestAddr info = fx.Alloc(28);
    ASSERT_EQ(fx.Load("d.jpg", kSizeDefaultNonPow2, kSizeDefaultNonPow2, 0, info), kOk);
    EXPECT_EQ(fx.Loaded().width, 32u);
    EXPECT_EQ(fx.Loaded().height, 16u);
    // JPEG is lossy, so each colour may be off by up to 6. Alpha does not come from the file and
    // must be exactly 255.
    auto near = [](const std::vector<uint8_t>& texel, std::vector<int> want) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(int(texel[i]) - want[i]) > 6)
                return false;
        return texel[3] == 255;
    };
    // Both sample points lie well away from the colour edge at x = 16, where compression could
    // blend the halves.
    EXPECT_TRUE(near(fx.Texel(4, 4), {240, 120, 16}));
    EXPECT_TRUE(near(fx.Texel(27, 11), {20, 40, 220}));
    EXPECT_EQ(fx.Word(info), 32u);
    EXPECT_EQ(fx.Word(info + 4), 16u);
    EXPECT_EQ(fx.Word(info + 24), kFileFormatJpeg);
}

TEST(TextureFile, AColourKeyMakesMatchingTexelsClear)
{
    FileFixture fx;
    fx.Write("e.png", test::EncodePng(3, 2, PNG_COLOR_TYPE_RGBA, 8, kPicture));
    // The key is opaque green, which is the picture's texel (1, 0). A match clears the colour as
    // well as the alpha, while the red texel beside it must stay whole.
    ASSERT_EQ(fx.Load("e.png", kSizeDefaultNonPow2, kSizeDefaultNonPow2, 0xFF00FF00u), kOk);
    EXPECT_EQ(fx.Texel(1, 0), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(fx.Texel(0, 0), (std::vector<uint8_t>{255, 0, 0, 255}));
}

TEST(TextureFile, BadFilesFailCleanly)
{
    std::vector<uint8_t> png = test::EncodePng(3, 2, PNG_COLOR_TYPE_RGBA, 8, kPicture);
    std::vector<uint8_t> jpeg = test::EncodeJpeg(8, 8, std::vector<uint8_t>(8 * 8 * 3, 90));
    std::vector<uint8_t> corruptPng = png;
    // The header's width is at bytes 16 to 19 and its height at 20 to 23, so this changes the
    // height without updating the checksum.
    corruptPng[20] ^= 0xFF; // inside the header chunk, caught by its checksum
    std::vector<uint8_t> hugePng = png;
    hugePng[16] = 0x7F; // a width of about two thousand million
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The files stop at different depths: before any signature, right after the 8-byte PNG
    // signature, or somewhere inside the data. A decoder therefore fails at its start in some rows
    // and midway in others.
    const Case cases[] = {
        {"empty", {}},
        {"not an image", {'h', 'e', 'l', 'l', 'o'}},
        {"truncated PNG", std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2)},
        {"PNG signature only", std::vector<uint8_t>(png.begin(), png.begin() + 8)},
        {"corrupt PNG header", corruptPng},
        {"PNG too large", hugePng},
        {"truncated JPEG", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 40)},
        {"JPEG marker only", {0xFF, 0xD8, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileFixture fx;
        // The extension names no image format, so the loader has nothing but the content to go by.
        fx.Write("bad.img", c.bytes);
        // Counted beforehand so that a texture created before decoding failed, and then left
        // behind, would be noticed.
        size_t texturesBefore = fx.rec->textures.size();
        EXPECT_EQ(fx.Load("bad.img", kSizeDefault, kSizeDefault), kFail);
        // Load() preset the word to 0xAAAAAAAA, so 0 shows that the loader cleared it on failure.
        EXPECT_EQ(fx.texture, 0u);
        EXPECT_EQ(fx.rec->textures.size(), texturesBefore);
    }
}

TEST(TextureFile, MissingFilesAndBadArgumentsFail)
{
    FileFixture fx;
    fx.Write("f.png", test::EncodePng(3, 2, PNG_COLOR_TYPE_RGBA, 8, kPicture));
    EXPECT_EQ(fx.Load("missing.png", kSizeDefault, kSizeDefault), kFail);
    // The first step up leaves images and the second leaves the data root itself, and such a path
    // must not be opened.
    EXPECT_EQ(fx.Load("..\\..\\f.png", kSizeDefault, kSizeDefault), kFail);
    GuestAddr out = fx.Words({0});
    GuestAddr path = fx.Text("game:\\images\\f.png");
    // Load() fixes these arguments, so the calls are made directly. The file exists and is good,
    // which leaves the arguments as the reason for refusal: here a 2 after the height, then a
    // depth format, no output address, and a width of 0. They give kInvalidArg, where trouble with
    // the file gives kFail.
    EXPECT_EQ(GfxTex_LoadTextureFromFile(fx.device, path, kSizeDefault, kSizeDefault, 2, 0,
                                         kFormatFromFile, 0, 0, 0, 0, 0, 0, out),
              kInvalidArg);
    EXPECT_EQ(GfxTex_LoadTextureFromFile(fx.device, path, kSizeDefault, kSizeDefault, 1, 0,
                                         kFormatDepth24Stencil8, 0, 0, 0, 0, 0, 0, out),
              kInvalidArg);
    EXPECT_EQ(GfxTex_LoadTextureFromFile(fx.device, path, kSizeDefault, kSizeDefault, 1, 0,
                                         kFormatArgb8, 0, 0, 0, 0, 0, 0, 0),
              kInvalidArg);
    EXPECT_EQ(GfxTex_LoadTextureFromFile(fx.device, path, 0, 4, 1, 0, kFormatArgb8, 0, 0, 0, 0, 0,
                                         0, out),
              kInvalidArg);
    EXPECT_EQ(fx.Word(out), 0u);
}
