// Vertex layouts, vertex buffers and draws, observed through the recording back
// end: what a draw hands on must be the guest's vertices in host order.
#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/gfx/gfx.h"
#include "runtime/gpu/gpu_log.h"
#include "tests/platform/gfx/gfx_fixture.h"

using namespace vell;
using namespace vell::gfx;
using vell::test::ElementSpec;
using vell::test::GfxFixture;
using vell::test::VertexBytes;

namespace {

// Builds count vertices in guest byte order. The first float is the index plus 0.5, so a test can
// tell from it which vertex arrived: vertex 3 starts with 3.5. The second float, the colour word
// and the float at 28 change with the index too; the rest is the same in each vertex, which shows
// whether fields land at their own offsets.
VertexBytes BatchVertices(uint32_t count)
{
    VertexBytes v(test::kBatchStride);
    for (uint32_t i = 0; i < count; ++i) {
        float f = float(i);
        // Vertex() begins the next vertex, and the offsets chained after it count from that
        // vertex's start.
        v.Vertex()
            .Float(0, f + 0.5f)
            .Float(4, -f)
            .Float(8, 0.25f)
            .Float(12, 1.0f)
            .Float(16, 2.0f)
            .Float(20, 3.0f)
            .Word(24, 0x80102030u + i)
            .Float(28, 0.125f * f)
            .Float(32, 0.75f)
            .Float(36, 4.0f)
            .Float(40, 5.0f)
            .Float(44, 6.0f)
            .Float(48, 7.0f)
            .Float(52, 8.0f)
            .Float(56, 9.0f)
            .Float(60, -1.0f)
            .Float(64, -2.0f)
            .Float(68, -3.0f)
            .Float(72, 1e6f);
    }
    return v;
}

} // namespace

TEST(Geometry, BatchVerticesReachTheBackEndInHostOrder)
{
    GfxFixture fx;
    VertexBytes v = BatchVertices(3);
    uint32_t buffer = fx.Buffer(v.bytes());
    fx.Bind(fx.Layout(test::kBatchLayout), buffer, test::kBatchStride);
    ASSERT_EQ(Gfx_DrawVertices(fx.device, kPrimTriangleList, 0, 3), kOk);

    ASSERT_EQ(fx.rec->draws.size(), 1u);
    const gpu::RecordedDraw& d = fx.rec->draws[0];
    ASSERT_EQ(d.vertexCount, 3u);
    // The stride must be unchanged, because the checks below address the converted vertices with
    // the guest's own offsets.
    ASSERT_EQ(d.stride, test::kBatchStride);
    for (uint32_t i = 0; i < 3; ++i) {
        float f = float(i);
        EXPECT_EQ(d.FloatAt(i, 0), f + 0.5f);
        EXPECT_EQ(d.FloatAt(i, 4), -f);
        EXPECT_EQ(d.FloatAt(i, 8), 0.25f);
        EXPECT_EQ(d.FloatAt(i, 20), 3.0f);
        // The colour word 0xAARRGGBB arrives as bytes r, g, b, a.
        uint32_t argb = 0x80102030u + i;
        // The colour is compared byte by byte, which does not depend on the host's word order. For
        // vertex 0 the word 0x80102030 must arrive as 10 20 30 80.
        const uint8_t* colour = d.vertices.data() + i * test::kBatchStride + 24;
        EXPECT_EQ(colour[0], (argb >> 16) & 0xFF);
        EXPECT_EQ(colour[1], (argb >> 8) & 0xFF);
        EXPECT_EQ(colour[2], argb & 0xFF);
        EXPECT_EQ(colour[3], argb >> 24);
        EXPECT_EQ(d.FloatAt(i, 28), 0.125f * f);
        EXPECT_EQ(d.FloatAt(i, 36), 4.0f);
        EXPECT_EQ(d.FloatAt(i, 56), 9.0f);
        EXPECT_EQ(d.FloatAt(i, 72), 1e6f);
    }
}

TEST(Geometry, PointVerticesReachTheBackEndInHostOrder)
{
    GfxFixture fx;
    VertexBytes v(test::kPointStride);
    v.Vertex().Float(0, 1.5f).Float(4, -2.5f).Float(8, 3.5f).Word(12, 0xFF0000FFu);
    // A second vertex with other values shows that the conversion steps on by the stride, and its
    // four different colour bytes reveal a swap that the first colour, with its repeated bytes,
    // could hide.
    v.Vertex().Float(0, 100.0f).Float(4, 0.0f).Float(8, -0.0f).Word(12, 0x01020304u);
    uint32_t buffer = fx.Buffer(v.bytes());
    fx.Bind(fx.Layout(test::kPointLayout), buffer, test::kPointStride);
    ASSERT_EQ(Gfx_DrawVertices(fx.device, kPrimPointList, 0, 2), kOk);

    ASSERT_EQ(fx.rec->draws.size(), 1u);
    const gpu::RecordedDraw& d = fx.rec->draws[0];
    EXPECT_EQ(d.topology, gpu::Topology::Points);
    EXPECT_EQ(d.FloatAt(0, 0), 1.5f);
    EXPECT_EQ(d.FloatAt(0, 4), -2.5f);
    EXPECT_EQ(d.FloatAt(0, 8), 3.5f);
    // WordAt gives the four bytes as a little-endian word, so the expected numbers show them in
    // reverse order.
    EXPECT_EQ(d.WordAt(0, 12), 0xFFFF0000u); // bytes 00 00 FF FF: blue, opaque
    EXPECT_EQ(d.WordAt(1, 12), 0x01040302u); // bytes 02 03 04 01
    EXPECT_EQ(d.FloatAt(1, 0), 100.0f);
}

// A buffer made with kGfxUsageHostOrder holds the same vertices in host order
// (colours as host words 0xAARRGGBB): the back end gets the same bytes as from
// the guest-order buffer, for a layout with a colour and for one without.
TEST(Geometry, HostOrderBuffersReachTheBackEndAsGuestOrderOnesDo)
{
    struct Case {
        const char* name;
        std::vector<ElementSpec> layout;
        uint32_t stride;
    };
    // The second layout names just 12 bytes at offset 0 and 8 bytes at offset 28 of the same wide
    // vertices, so a path that handles floats alone is tested as well.
    const Case cases[] = {
        {"batch layout", test::kBatchLayout, test::kBatchStride},
        {"no colour", {{0, kDeclFloat3, 0, 0}, {28, kDeclFloat2, 5, 0}}, test::kBatchStride},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GfxFixture fx;
        const VertexBytes guest = BatchVertices(4);
        // The same vertices with every word swapped to host order.
        std::vector<uint8_t> host(guest.bytes().begin(), guest.bytes().end());
        // Reversing each group of four bytes is enough, because the vertices consist of 32-bit
        // floats and colour words. A 16-bit field would come out with its halves exchanged.
        for (size_t i = 0; i + 4 <= host.size(); i += 4)
            std::reverse(host.begin() + long(i), host.begin() + long(i) + 4);
        const uint32_t layout = fx.Layout(c.layout);
        fx.Bind(layout, fx.Buffer(guest.bytes()), c.stride);
        ASSERT_EQ(Gfx_DrawVertices(fx.device, kPrimTriangleList, 0, 3), kOk);
        const uint32_t hostBuffer =
            Gfx_CreateVertexBuffer(fx.device, uint32_t(host.size()), 8 | kGfxUsageHostOrder, 0);
        // Copied as raw bytes, without the conversion that a write through the guest memory would
        // apply, since this buffer is meant to hold host words.
        std::memcpy(fx.memory.translate(Gfx_LockVertexBuffer(hostBuffer, 0, 0, 0)), host.data(),
                    host.size());
        Gfx_UnlockVertexBuffer(hostBuffer);
        fx.Bind(layout, hostBuffer, c.stride);
        ASSERT_EQ(Gfx_DrawVertices(fx.device, kPrimTriangleList, 0, 3), kOk);

        ASSERT_EQ(fx.rec->draws.size(), 2u);
        const gpu::RecordedDraw& fromGuest = fx.rec->draws[0];
        const gpu::RecordedDraw& fromHost = fx.rec->draws[1];
        // Only bytes that the layout names are compared. What lies between the elements, such as
        // bytes 12 to 27 in the second layout, is left out.
        for (uint32_t v = 0; v < 3; ++v)
            for (const ElementSpec& e : c.layout) {
                // Types other than the three float vectors count as 4 bytes, the size of a colour
                // word.
                const uint32_t size = e.type == kDeclFloat4   ? 16
                                      : e.type == kDeclFloat3 ? 12
                                      : e.type == kDeclFloat2 ? 8
                                                              : 4;
                for (uint32_t b = 0; b < size; b += 4)
                    EXPECT_EQ(fromHost.WordAt(v, e.offset + b), fromGuest.WordAt(v, e.offset + b))
                        << "vertex " << v << ", byte " << e.offset + b;
            }
    }
}

TEST(Geometry, QuadListsAreSplitIntoTwoTrianglesEach)
{
    GfxFixture fx;
    uint32_t buffer = fx.Buffer(BatchVertices(9).bytes());
    fx.Bind(fx.Layout(test::kBatchLayout), buffer, test::kBatchStride);
    // Nine vertices make two whole quads; the ninth is not drawn.
    ASSERT_EQ(Gfx_DrawVertices(fx.device, kPrimQuadList, 0, 9), kOk);

    ASSERT_EQ(fx.rec->draws.size(), 1u);
    const gpu::RecordedDraw& d = fx.rec->draws[0];
    // The back end is told of quads and gets the 8 vertices unchanged. The split is made when the
    // indices are put together: a quad 0 1 2 3 becomes 0 1 2 and 0 2 3, which share the diagonal
    // from 0 to 2.
    EXPECT_EQ(d.topology, gpu::Topology::Quads);
    EXPECT_EQ(d.vertexCount, 8u);
    EXPECT_EQ(d.AssembledOrder(), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
}

TEST(Geometry, OnlyWholePrimitivesAreDrawn)
{
    struct Case {
        uint32_t type;
        uint32_t count;
        uint32_t drawn; // 0: no draw reaches the back end
        gpu::Topology topology;
    };
    // Lists are rounded down to whole primitives: 10 vertices give three triangles, so 9 are
    // drawn. Strips and fans use each vertex once the smallest number is reached, which is 2 for
    // lines and 3 for triangles.
    const Case cases[] = {
        {kPrimPointList, 1, 1, gpu::Topology::Points},
        {kPrimLineList, 5, 4, gpu::Topology::Lines},
        {kPrimLineStrip, 1, 0, gpu::Topology::LineStrip},
        {kPrimLineStrip, 3, 3, gpu::Topology::LineStrip},
        {kPrimTriangleList, 10, 9, gpu::Topology::Triangles},
        {kPrimTriangleList, 2, 0, gpu::Topology::Triangles},
        {kPrimTriangleFan, 5, 5, gpu::Topology::TriangleFan},
        {kPrimTriangleStrip, 2, 0, gpu::Topology::TriangleStrip},
        {kPrimTriangleStrip, 4, 4, gpu::Topology::TriangleStrip},
        {kPrimQuadList, 3, 0, gpu::Topology::Quads},
        {kPrimQuadList, 12, 12, gpu::Topology::Quads},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " count " << c.count);
        GfxFixture fx;
        fx.Bind(fx.Layout(test::kBatchLayout), fx.Buffer(BatchVertices(12).bytes()),
                test::kBatchStride);
        // Too few vertices are not an error. The call succeeds even when nothing is left to draw,
        // and so the empty record has to be checked separately.
        EXPECT_EQ(Gfx_DrawVertices(fx.device, c.type, 0, c.count), kOk);
        if (c.drawn == 0) {
            EXPECT_TRUE(fx.rec->draws.empty());
            continue;
        }
        ASSERT_EQ(fx.rec->draws.size(), 1u);
        EXPECT_EQ(fx.rec->draws[0].vertexCount, c.drawn);
        EXPECT_EQ(fx.rec->draws[0].topology, c.topology);
    }
}

TEST(Geometry, DrawsStartAtTheBoundOffsetAndStartVertex)
{
    GfxFixture fx;
    uint32_t buffer = fx.Buffer(BatchVertices(6).bytes());
    fx.Bind(fx.Layout(test::kBatchLayout), buffer, test::kBatchStride);
    // Replaces the binding made by Bind, this time with an offset of one vertex. The offset comes
    // before the stride; both have the same value here.
    Gfx_BindVertexBuffer(fx.device, 0, buffer, test::kBatchStride, test::kBatchStride);
    ASSERT_EQ(Gfx_DrawVertices(fx.device, kPrimTriangleList, 2, 3), kOk);
    ASSERT_EQ(fx.rec->draws.size(), 1u);
    // Offset one vertex plus start two: the first vertex drawn is vertex 3.
    EXPECT_EQ(fx.rec->draws[0].FloatAt(0, 0), 3.5f);
    // The last vertex drawn is number 5, the final one of six, so the draw ends exactly at the end
    // of the buffer and must still be accepted.
    EXPECT_EQ(fx.rec->draws[0].FloatAt(2, 0), 5.5f);
}

TEST(Geometry, BadDrawsFailWithoutReachingTheBackEnd)
{
    struct Case {
        const char* name;
        uint32_t type;
        uint32_t start;
        uint32_t count;
        uint32_t offset;
        uint32_t stride;
    };
    // The buffer holds five vertices. Start 4 with count 3 needs seven, and an offset of three
    // vertices with count 3 needs six. The huge start tests the arithmetic: multiplied by the
    // stride it exceeds 32 bits and must not wrap to a small offset. A stride of 72 is too short
    // because the layout's vertices have their last float at byte 72.
    const Case cases[] = {
        {"past the end", kPrimTriangleList, 0, 6, 0, test::kBatchStride},
        {"start past the end", kPrimTriangleList, 4, 3, 0, test::kBatchStride},
        {"offset past the end", kPrimTriangleList, 0, 3, 3 * test::kBatchStride,
         test::kBatchStride},
        {"huge start", kPrimPointList, 0xFFFFFFF0u, 1, 0, test::kBatchStride},
        {"unknown primitive", 7, 0, 3, 0, test::kBatchStride},
        {"primitive zero", 0, 0, 3, 0, test::kBatchStride},
        {"stride shorter than the layout", kPrimTriangleList, 0, 3, 0, 72},
        {"stride zero", kPrimTriangleList, 0, 3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GfxFixture fx;
        uint32_t buffer = fx.Buffer(BatchVertices(5).bytes());
        fx.Bind(fx.Layout(test::kBatchLayout), buffer, test::kBatchStride);
        // Binds again with the row's offset and stride. The result is not looked at: the draw is
        // the call that has to fail.
        Gfx_BindVertexBuffer(fx.device, 0, buffer, c.offset, c.stride);
        EXPECT_LT(Gfx_DrawVertices(fx.device, c.type, c.start, c.count), 0);
        EXPECT_TRUE(fx.rec->draws.empty());
    }
}

TEST(Geometry, DrawsNeedEveryBinding)
{
    // Names the one binding that each pass takes away.
    enum Missing { Layout, Buffer, VertexShader, PixelShader, Target };
    for (Missing missing : {Layout, Buffer, VertexShader, PixelShader, Target}) {
        SCOPED_TRACE(int(missing));
        GfxFixture fx;
        // Starts from a state in which a draw would succeed, so the binding removed below is the
        // sole reason for the failure. A fresh fixture for each pass keeps the removals from
        // adding up.
        fx.Bind(fx.Layout(test::kBatchLayout), fx.Buffer(BatchVertices(3).bytes()),
                test::kBatchStride);
        switch (missing) {
        case Layout:
            Gfx_SetVertexLayout(fx.device, 0);
            break;
        case Buffer:
            Gfx_BindVertexBuffer(fx.device, 0, 0, 0, 0);
            break;
        case VertexShader:
            Gfx_SetVertexShader(fx.device, 0);
            break;
        case PixelShader:
            Gfx_SetPixelShader(fx.device, 0);
            break;
        case Target:
            Gfx_SetRenderTarget(fx.device, 0, 0);
            break;
        }
        EXPECT_LT(Gfx_DrawVertices(fx.device, kPrimTriangleList, 0, 3), 0);
        EXPECT_TRUE(fx.rec->draws.empty());
    }
}

TEST(Geometry, ABoundBufferReleasedByTheGameNoLongerDraws)
{
    GfxFixture fx;
    uint32_t buffer = fx.Buffer(BatchVertices(3).bytes());
    fx.Bind(fx.Layout(test::kBatchLayout), buffer, test::kBatchStride);
    // A return of 0 shows that the binding holds no reference of its own. The draw must therefore
    // find the buffer gone, and not use what it remembers of it.
    EXPECT_EQ(Gfx_ReleaseResource(buffer), 0u);
    EXPECT_LT(Gfx_DrawVertices(fx.device, kPrimTriangleList, 0, 3), 0);
    EXPECT_TRUE(fx.rec->draws.empty());
}

TEST(Geometry, RedrawingAfterAnUnlockSeesTheNewVertices)
{
    GfxFixture fx;
    uint32_t buffer = fx.Buffer(BatchVertices(3).bytes());
    fx.Bind(fx.Layout(test::kBatchLayout), buffer, test::kBatchStride);
    // Drawn twice with nothing changed, so that vertices kept from the first draw can be used for
    // the second. The change below must then put an end to them.
    Gfx_DrawVertices(fx.device, kPrimTriangleList, 0, 3);
    Gfx_DrawVertices(fx.device, kPrimTriangleList, 0, 3);

    // The lock flag promises not to overwrite, yet vertex 0 is changed. The new value must be seen
    // all the same, so the flag is no reason to keep old vertices.
    GuestAddr data = Gfx_LockVertexBuffer(buffer, 0, 0, kLockNoOverwrite);
    ASSERT_NE(data, 0u);
    // Stores the float in guest order at the start of the buffer, which is the first float of
    // vertex 0.
    fx.memory.write<float>(data, 42.0f);
    Gfx_UnlockVertexBuffer(buffer);
    Gfx_DrawVertices(fx.device, kPrimTriangleList, 0, 3);

    ASSERT_EQ(fx.rec->draws.size(), 3u);
    EXPECT_EQ(fx.rec->draws[1].FloatAt(0, 0), 0.5f);
    EXPECT_EQ(fx.rec->draws[2].FloatAt(0, 0), 42.0f);
}

// The recording back end uses the storage of forgotten draws again: a later,
// smaller draw holds its own vertices only, whatever the storage held before.
TEST(Geometry, DrawsRecordedAfterTheRecordsWereClearedHoldOnlyTheirOwnVertices)
{
    GfxFixture fx;
    uint32_t big = fx.Buffer(BatchVertices(6).bytes());
    fx.Bind(fx.Layout(test::kBatchLayout), big, test::kBatchStride);
    // Leaves six vertices in the recorder's storage, twice as many as the later draw needs, so old
    // values would be there to show through.
    Gfx_DrawVertices(fx.device, kPrimTriangleList, 0, 6);
    fx.rec->ClearRecords();
    VertexBytes one = BatchVertices(3);
    one.Vertex(); // vertex 3: zeros, not drawn
    uint32_t small = fx.Buffer(one.bytes());
    Gfx_BindVertexBuffer(fx.device, 0, small, 0, test::kBatchStride);
    // Starting at vertex 1, the draw takes vertices 1, 2 and the zero vertex 3. Its first float is
    // therefore 1.5 and not 0.5.
    Gfx_DrawVertices(fx.device, kPrimTriangleList, 1, 3);
    ASSERT_EQ(fx.rec->draws.size(), 1u);
    const gpu::RecordedDraw& d = fx.rec->draws[0];
    // Checked before the values, because the size is what separates the draw's own bytes from
    // leftovers in the storage.
    ASSERT_EQ(d.vertices.size(), 3u * test::kBatchStride);
    EXPECT_EQ(d.FloatAt(0, 0), 1.5f);
    EXPECT_EQ(d.FloatAt(2, 0), 0.0f) << "the zero vertex after the buffer's three";
    // Index 3 lies behind the draw's three vertices, and a read there must give 0 and not a float
    // of the earlier draw.
    EXPECT_EQ(d.FloatAt(3, 0), 0.0f) << "nothing past the draw's own bytes";
}

// A back end that keeps no vertex bytes (the benchmarks' counting one) still
// gets every draw with its counts.
TEST(Geometry, ABackEndThatKeepsNoVertexBytesStillGetsEveryDraw)
{
    // The last argument turns off the keeping of vertex bytes; the first two are the usual surface
    // size.
    GfxFixture fx(64, 64, false);
    ASSERT_FALSE(fx.rec->KeepsVertexData());
    uint32_t buffer = fx.Buffer(BatchVertices(6).bytes());
    fx.Bind(fx.Layout(test::kBatchLayout), buffer, test::kBatchStride);
    EXPECT_EQ(Gfx_DrawVertices(fx.device, kPrimTriangleList, 0, 6), 0);
    EXPECT_EQ(Gfx_DrawVertices(fx.device, kPrimTriangleList, 3, 3), 0);
    // The totals run over both draws: 6 and 3 vertices make 9, and the byte count is that times
    // the stride. The list of draws stays empty, so these counters are what a test can rely on
    // here.
    EXPECT_EQ(fx.rec->drawCount, 2u);
    EXPECT_EQ(fx.rec->vertexCount, 9u);
    EXPECT_EQ(fx.rec->vertexBytes, 9u * test::kBatchStride);
    EXPECT_TRUE(fx.rec->draws.empty());
}

TEST(Geometry, TheSameBytesDrawnWithAnotherLayoutAreConvertedForIt)
{
    GfxFixture fx;
    VertexBytes v(test::kPointStride);
    v.Vertex().Float(0, 1.0f).Float(4, 2.0f).Float(8, 3.0f).Word(12, 0x11223344u);
    uint32_t buffer = fx.Buffer(v.bytes());
    fx.Bind(fx.Layout(test::kPointLayout), buffer, test::kPointStride);
    Gfx_DrawVertices(fx.device, kPrimPointList, 0, 1);
    // The same 16 bytes as a float4: the last word is swapped as a float now.
    Gfx_SetVertexLayout(fx.device, fx.Layout({{0, kDeclFloat4, 0, 0}}));
    Gfx_DrawVertices(fx.device, kPrimPointList, 0, 1);
    ASSERT_EQ(fx.rec->draws.size(), 2u);
    EXPECT_EQ(fx.rec->draws[0].WordAt(0, 12), 0x11443322u); // bytes 22 33 44 11
    EXPECT_EQ(fx.rec->draws[1].WordAt(0, 12), 0x11223344u);
}

TEST(Geometry, LayoutsAreCheckedWhenCreated)
{
    struct Case {
        const char* name;
        std::vector<ElementSpec> elements;
        bool ok;
    };
    // In the overlapping row the float4 covers bytes 0 to 15 and the colour starts at 12. In the
    // last row the offsets are fine, but usage 5 with index 1 appears twice, which would leave it
    // open which element is meant.
    const Case cases[] = {
        {"batch vertex", test::kBatchLayout, true},
        {"point vertex", test::kPointLayout, true},
        {"empty", {}, false},
        {"unknown type", {{0, 0x12345678, 0, 0}}, false},
        {"unknown usage", {{0, kDeclFloat3, 14, 0}}, false},
        {"overlapping", {{0, kDeclFloat4, 0, 0}, {12, kDeclColour, 10, 0}}, false},
        {"repeated usage", {{0, kDeclFloat3, 5, 1}, {12, kDeclFloat2, 5, 1}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GfxFixture fx;
        EXPECT_EQ(fx.Layout(c.elements) != 0, c.ok);
    }
}

TEST(Geometry, LayoutListsMustEndAndStayOnStreamZero)
{
    GfxFixture fx;
    // 64 elements without an end element.
    GuestAddr list = fx.Alloc(65 * 12);
    // Each element is good in itself: the offsets lie 4 bytes apart, the size of a colour, and the
    // usage indices differ. Neither an overlap nor a repeated usage can be the cause of the
    // refusal, which leaves the missing end.
    for (uint32_t i = 0; i < 65; ++i) {
        auto* e = fx.memory.as<GfxVertexElement>(list + 12 * i);
        e->offset = uint16_t(i * 4);
        e->type = kDeclColour;
        e->usage = 5;
        e->usageIndex = uint8_t(i);
    }
    EXPECT_EQ(Gfx_CreateVertexLayout(fx.device, list), 0u);
    // A list where no guest memory is.
    EXPECT_EQ(Gfx_CreateVertexLayout(fx.device, 0x2FFFFFF8), 0u);
    // Stream 1.
    GuestAddr one = fx.Alloc(24);
    auto* e = fx.memory.as<GfxVertexElement>(one);
    e->stream = uint16_t(1);
    e->type = kDeclFloat3;
    // The list is properly ended, so stream 1 is what gets it refused.
    fx.memory.as<GfxVertexElement>(one + 12)->stream = kVertexElementEndStream;
    EXPECT_EQ(Gfx_CreateVertexLayout(fx.device, one), 0u);
}

TEST(Geometry, LocksStayInsideTheBuffer)
{
    struct Case {
        uint32_t offset;
        uint32_t size;
        bool ok;
    };
    // A size of 0 means up to the end of the buffer, so 40 with size 0 is good, but an offset of
    // 100 is refused even then. The last two rows would wrap in 32 bits: 0xFFFFFFFF + 2 gives 1
    // and 50 + 0xFFFFFFF0 gives 34, both of which look as if they lay inside 100 bytes.
    const Case cases[] = {
        {0, 0, true},   {0, 100, true},         {99, 1, true},
        {40, 0, true},  {0, 101, false},        {100, 0, false},
        {99, 2, false}, {0xFFFFFFFF, 2, false}, {50, 0xFFFFFFF0u, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << "+" << c.size);
        GfxFixture fx;
        uint32_t buffer = Gfx_CreateVertexBuffer(fx.device, 100, 8, 0);
        GuestAddr data = Gfx_LockVertexBuffer(buffer, c.offset, c.size, 0);
        EXPECT_EQ(data != 0, c.ok);
        if (c.ok) {
            // A lock of the whole buffer gives its start, so the first address must lie exactly
            // the offset behind it. This second lock is taken while the first is still held.
            EXPECT_EQ(data, Gfx_LockVertexBuffer(buffer, 0, 0, 0) + c.offset);
            EXPECT_EQ(Gfx_UnlockVertexBuffer(buffer), kOk);
        }
    }
}

TEST(Geometry, UnlockingABufferThatIsNotLockedFails)
{
    GfxFixture fx;
    uint32_t buffer = Gfx_CreateVertexBuffer(fx.device, 64, 8, 0);
    EXPECT_LT(Gfx_UnlockVertexBuffer(buffer), 0);
    // A buffer of size 0 is not created, and 0 is the handle that says so.
    EXPECT_EQ(Gfx_CreateVertexBuffer(fx.device, 0, 8, 0), 0u);
}

TEST(Geometry, FaultsAreLoggedOncePerCause)
{
    GfxFixture fx;
    fx.Bind(fx.Layout(test::kBatchLayout), fx.Buffer(BatchVertices(3).bytes()), test::kBatchStride);
    const std::string message = "Gfx_DrawVertices: unknown primitive type 99";
    // The count belongs to the process and not to the fixture, so the test compares the rise and
    // not the total.
    size_t before = gpu::ErrorCount(message);
    for (int i = 0; i < 5; ++i)
        Gfx_DrawVertices(fx.device, 99, 0, 3);
    // Each of the five faults is counted, although the message itself is written out once.
    EXPECT_EQ(gpu::ErrorCount(message), before + 5);
    // A return of false means the text has been logged before. The string must match the logged
    // one exactly, including the type number 99.
    EXPECT_FALSE(gpu::LogErrorOnce(message));
}

// Handle lookups are remembered per thread: a release must end what a lookup
// remembered, and a handle of a fresh memory (numbered as a handle of the
// memory before it) must find its own object.
TEST(Geometry, RememberedLookupsEndWithTheReleaseAndTheMemory)
{
    // Declared outside the block so that the handle's number outlives the first memory and can be
    // compared with one from the second.
    uint32_t first = 0;
    {
        GfxFixture fx;
        first = Gfx_CreateVertexBuffer(fx.device, 64, 8, 0);
        // Makes the lookup remember a buffer of 64 bytes, in which 40 to 48 is a good range. The
        // later checks depend on this having happened.
        ASSERT_NE(Gfx_LockVertexBuffer(first, 40, 8, 0), 0u);
        EXPECT_EQ(Gfx_UnlockVertexBuffer(first), kOk);
        EXPECT_EQ(Gfx_ReleaseResource(first), 0u);
        EXPECT_EQ(Gfx_LockVertexBuffer(first, 0, 8, 0), 0u);
        EXPECT_EQ(Gfx_UnlockVertexBuffer(first), kInvalidArg);
    }
    // The first fixture, and its memory with it, ended with the block above, so this one starts
    // numbering from the beginning.
    GfxFixture fx;
    const uint32_t second = Gfx_CreateVertexBuffer(fx.device, 32, 8, 0);
    ASSERT_EQ(second, first) << "the fresh memory numbers its first buffer as the last one did";
    // The same range was good in the old 64-byte buffer. A lock that succeeds here would have used
    // the size remembered from there.
    EXPECT_EQ(Gfx_LockVertexBuffer(second, 40, 8, 0), 0u) << "bytes 40..48 lie outside 32";
    // Bytes 16 to 24 fit into 32, so this lock shows that the new buffer is really found and that
    // the refusal before it was about the range.
    ASSERT_NE(Gfx_LockVertexBuffer(second, 16, 8, 0), 0u);
    EXPECT_EQ(Gfx_UnlockVertexBuffer(second), kOk);
}
