// Batch kinds, resources, and the opening and closing of a batch.
#include "game/render/batch.h"

#include "game/core/error.h"
#include "game/core/hresult.h"
#include "game/render/render_access.h"
#include "game/render/shader_build.h"
#include "platform/gfx/gfx.h"
#include "platform/sys/sys_memory.h"

namespace {

using namespace render;

// Dynamic, and in host order: the batcher's vertices are host-order records.
constexpr uint32_t kRingUsage = 8 | kGfxUsageHostOrder;

// lastIndex + 1 is a whole number of primitives for the list types, so a full buffer never splits
// one: 32764 is 4 * 8191 and 32766 is 3 * 10922 or 2 * 16383. No value reaches the 32768 vertices
// the staging buffers hold.
struct KindShape {
    int32_t primitiveType;
    int32_t verticesPerPrimitive;
    int32_t lastIndex;
};

// Primitive type, vertices per primitive and capacity - 1 of the kinds that
// set them; the others keep what the previous batch left.
bool ShapeOfKind(int32_t kind, KindShape& shape)
{
    switch (kind) {
    case kSprites:
    case kSegments:
    case kPolyline:
    case kQuads:
    case kHeapQuads:
    case kProjectedSegments:
        shape = {vell::gfx::kPrimQuadList, 4, 32763};
        return true;
    case kTriangleList:
        shape = {vell::gfx::kPrimTriangleList, 3, 32765};
        return true;
    case kTriangleStrip:
        shape = {vell::gfx::kPrimTriangleStrip, 3, 32766};
        return true;
    case kTriangleFan:
        shape = {vell::gfx::kPrimTriangleFan, 3, 32766};
        return true;
    case kPoints:
        shape = {vell::gfx::kPrimPointList, 1, 32766};
        return true;
    case kLineList:
        shape = {vell::gfx::kPrimLineList, 2, 32765};
        return true;
    // Among the BatchKind values only kKeepPrevious gets here, and shape stays unset, so the
    // caller must test the result before reading it.
    default:
        return false;
    }
}

void PutElement(VertexElement& e, uint16_t offset, uint32_t type, uint8_t usage, uint8_t usageIndex)
{
    e.stream = 0;
    e.offset = offset;
    e.type = type;
    e.method = 0;
    e.usage = usage;
    e.usageIndex = usageIndex;
    e.pad = 0;
}

// Terminator of the element list: the driver is given no element count, so each layout must end
// with this entry.
void PutEndElement(VertexElement& e)
{
    e.stream = 0x00FF;
    e.offset = 0;
    e.type = 0xFFFFFFFFu;
    e.method = 0;
    e.usage = 0;
    e.usageIndex = 0;
    e.pad = 0;
}

// The driver takes a guest address, while the elements are written through the host view in
// Globals(); both must name the same memory.
vell::GuestAddr LayoutScratch()
{
    return kLayoutElementsAddr;
}

// The offsets must follow BatchVertex field by field; the last element starts at 60 and takes 16
// bytes, which ends at the 76-byte stride. The two float4 attributes travel as position usages 1
// and 2.
uint32_t CreateBatchLayout(uint32_t device)
{
    auto* e = reinterpret_cast<VertexElement*>(Globals().layoutElements);
    PutElement(e[0], 0, kElementFloat3, img::BatchPositionUsage(), 0);
    PutElement(e[1], 12, kElementFloat3, img::BatchNormalUsage(), 0);
    PutElement(e[2], 24, kElementPackedColour, kUsageColour, 0);
    PutElement(e[3], 28, kElementFloat2, kUsageTexCoord, 0);
    PutElement(e[4], 36, kElementFloat2, kUsageTexCoord, 1);
    PutElement(e[5], 44, kElementFloat4, kUsagePosition, 1);
    PutElement(e[6], 60, kElementFloat4, kUsagePosition, 2);
    PutEndElement(e[7]);
    return Gfx_CreateVertexLayout(device, LayoutScratch());
}

// Overwrites the scratch elements of the batch layout, so one layout has to be created before the
// next is written.
uint32_t CreatePointLayout(uint32_t device)
{
    auto* e = reinterpret_cast<VertexElement*>(Globals().layoutElements);
    PutElement(e[0], 0, kElementFloat3, kUsagePosition, 0);
    PutElement(e[1], 12, kElementPackedColour, kUsageColour, 0);
    PutEndElement(e[2]);
    return Gfx_CreateVertexLayout(device, LayoutScratch());
}

// Assembles a default shader from its image text and creates it; 0 on failure.
uint32_t BuildDefaultShader(uint32_t device, vell::GuestAddr text, bool vertex)
{
    ShaderCode code = AssembleShaderText(text);
    if (code.result < 0) {
        ReleaseShaderCode(code);
        return 0;
    }
    // The shader is created from the assembled code, so the code is released only afterwards; the
    // failure path above releases it too.
    uint32_t shader = CreateShaderFromCode(device, code, vertex);
    ReleaseShaderCode(code);
    return shader;
}

} // namespace

int32_t Render_CreateBatchResources(int32_t skipShaders)
{
    vell::GuestBlock state = State();
    uint32_t device = Device(state);
    if (skipShaders == 0) {
        uint32_t vs = BuildDefaultShader(device, img::DefaultVertexShaderText(), true);
        // Stored before the test, so a failed build leaves 0 in the state word.
        state[gs::DefaultVertexShader] = vs;
        if (vs == 0)
            return E_FAIL;
        uint32_t ps = BuildDefaultShader(device, img::DefaultPixelShaderText(), false);
        state[gs::DefaultPixelShader] = ps;
        if (ps == 0)
            return E_FAIL;
    }

    state[gs::BatchLayout] = CreateBatchLayout(device);
    state[gs::PointLayout] = CreatePointLayout(device);
    if (state[gs::BatchLayout] == 0u || state[gs::PointLayout] == 0u)
        return E_FAIL;

    BatchRing& batchRing = Ring(state, false);
    BatchRing& pointRing = Ring(state, true);
    bool complete = true;
    for (int i = 0; i < 3 && complete; ++i) {
        batchRing.buffers[i] = Gfx_CreateVertexBuffer(device, kBatchBufferBytes, kRingUsage, 0);
        if (batchRing.buffers[i] == 0u) {
            complete = false;
            break;
        }
        pointRing.buffers[i] = Gfx_CreateVertexBuffer(device, kPointBufferBytes, kRingUsage, 0);
        if (pointRing.buffers[i] == 0u)
            complete = false;
    }
    batchRing.current = 0;
    pointRing.current = 0;
    return complete ? 0 : E_OUTOFMEMORY;
}

void Batch_Begin(BatchKind kind, int32_t target, int32_t count)
{
    vell::GuestBlock state = State();
    // A second opening changes nothing: the open batch keeps its kind, counters and target.
    if (state[gs::BatchOpen] != 0)
        return;
    TextBatch().projectionValid = 0;
    state[gs::BatchKindWord] = kind;

    KindShape shape;
    // Without a shape the three words stay as they are, including the 1 and the reduced last index
    // that a heap recording leaves behind.
    if (ShapeOfKind(kind, shape)) {
        state[gs::PrimitiveType] = shape.primitiveType;
        state[gs::VerticesPerPrimitive] = shape.verticesPerPrimitive;
        state[gs::LastIndex] = shape.lastIndex;
    }

    // Only the low 16 bits count: 65537 becomes 1 and -1 becomes 65535.
    uint32_t count16 = uint32_t(count) & 0xFFFFu;
    state[gs::PositionCount] = 0;
    state[gs::ColourCount] = 0;
    state[gs::TexCoordCount] = 0;
    state[gs::BeginCount] = int32_t(count16);
    state[gs::BatchOpen] = 1;
    state[gs::SegmentPointCount] = 0;
    state[gs::TexCoordSet] = 0;
    // Slot 0 makes Batch_Flush draw at once. The batch is already open here, so a refused target
    // below still accepts vertices and draws them.
    state[gs::RecordSlot] = 0;

    auto buffers = state[gs::RetainedBuffers];
    auto types = state[gs::RetainedTypes];
    if (target == 7) {
        // A heap-quad recording takes its data from a heap buffer that only
        // targets 8..11 have: into a numbered slot it is refused and draws at once.
        if (count16 < 1 || count16 > uint32_t(kRetainedSlots) || kind == kHeapQuads)
            return;
        uint32_t s = count16;
        if (buffers[s - 1] != 0u)
            Gfx_ReleaseResource(buffers[s - 1]);
        // The new buffer is made only at the flush. If too few vertices arrive for that, the zero
        // handle makes Batch_DrawRetained skip the slot instead of using a released buffer.
        buffers[s - 1] = 0;
        state[gs::RecordSlot] = int32_t(s);
        // Points get a marker type because Batch_DrawRetained has no kind to look at and picks the
        // layout and stride from this word.
        types[s - 1] = kind == kPoints ? kRetainedPointType : int32_t(state[gs::PrimitiveType]);
        return;
    }
    if (target >= 8 && target <= 11) {
        // The target is itself the 1-based slot number: target 8 uses buffers[7] and
        // heapBuffers[0].
        uint32_t w = uint32_t(target);
        if (buffers[w - 1] != 0u)
            Gfx_ReleaseResource(buffers[w - 1]);
        buffers[w - 1] = 0;
        state[gs::RecordSlot] = target;
        TextStateBatch& text = TextBatch();
        uint32_t heap = Sys_GetProcessHeap();
        // A flush frees the heap buffer only when it records a kHeapQuads batch, so one from an
        // earlier recording may still be held here.
        if (text.heapBuffers[w - 8] != 0u)
            Sys_HeapFree(heap, 0, text.heapBuffers[w - 8]);
        text.heapBuffers[w - 8] = Sys_HeapAlloc(heap, 0, count16 * uint32_t(sizeof(BatchVertex)));
        types[w - 1] = int32_t(state[gs::PrimitiveType]);
        if (text.heapBuffers[w - 8] != 0u) {
            // The recording holds at most count - 1 vertices, and never more
            // than the staging buffer the positions are written to.
            int32_t last = int32_t(count16) - 1;
            // With 1 here, Batch_Flush records any non-empty batch rather than waiting for a whole
            // primitive. A count of 100 gives last index 99, and 40000 is cut to 32766.
            state[gs::VerticesPerPrimitive] = 1;
            state[gs::LastIndex] = last < 32766 ? last : 32766;
        } else {
            // The slot stays selected after the error; for kHeapQuads, RecordStaged then finds no
            // source and leaves the driver buffer unfilled.
            Game_SetError(1, img::HeapRecordingFailedText.addr, int32_t(count16));
        }
    }
}

void Batch_End()
{
    Batch_Flush(0);
}

// Division drops an unfinished primitive: 10 triangle-list vertices make 3 triangles, and the
// flush then draws 9. Strips and fans share vertices, so 5 make 3. The subtracting cases are not
// clamped: a strip of 1 vertex gives -1.
int32_t Batch_PrimitiveCount(int32_t primitiveType, int32_t n)
{
    switch (primitiveType) {
    case vell::gfx::kPrimPointList:
        return n;
    case vell::gfx::kPrimLineList:
        return n / 2;
    case vell::gfx::kPrimLineStrip:
        return n - 1;
    case vell::gfx::kPrimTriangleList:
        return n / 3;
    case vell::gfx::kPrimTriangleFan:
    case vell::gfx::kPrimTriangleStrip:
        return n - 2;
    case vell::gfx::kPrimQuadList:
        return n / 4;
    default:
        return 0;
    }
}
