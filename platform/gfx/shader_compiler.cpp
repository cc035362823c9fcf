/*
 * Turns shader text in guest memory into a ShaderBuild and hands the result back as handles of
 * guest-memory buffers. Both entry points follow one path: refuse macros and include handlers,
 * copy the text to a host string, run the assembler or the high-level compiler on it, then let
 * Deliver write the out words and choose the result code. The accessors look handles up in the
 * shared handle table, so a buffer stays readable until its last reference is released.
 */
#include "platform/gfx/shader_compiler.h"

#include <cstring>
#include <string>

#include "platform/gfx/gfx.h"
#include "platform/gfx/hlsl_compiler.h"
#include "platform/gfx/shader_assembler.h"
#include "runtime/gpu/gpu_log.h"
#include "runtime/memory/guest_memory.h"

using vell::GuestAddr;
using vell::Memory;
using vell::gpu::LogErrorOnce;
using namespace vell::gfx;

namespace {

// Bytes in guest memory handed to the game, freed with the last reference.
// (Not in a destructor: the handle table outlives the guest memory it belongs
// to being current.)
class ShaderBuffer : public vell::HandleObject {
  public:
    GuestAddr data = 0;
    // Counts the closing NUL of a message buffer, so the game sees one byte more than the text
    // length.
    uint32_t size = 0;
    // Starts at 1 for the handle that MakeBuffer gives out.
    uint32_t refs = 1;
};

// A new buffer holding bytes (and a NUL after them when text is set), or 0.
uint32_t MakeBuffer(const void* bytes, size_t size, bool text)
{
    auto buffer = std::make_shared<ShaderBuffer>();
    // A 20-byte message gives size 21 with the NUL at index 20; 20 bytes of code stay 20.
    buffer->size = uint32_t(size + (text ? 1 : 0));
    // At least one byte is requested, so that an empty buffer also has an address of its own and 0
    // can only mean a failed allocation.
    buffer->data = Memory().platformRecords().alloc(std::max(buffer->size, 1u), 16);
    if (!buffer->data) {
        LogErrorOnce("shader compiler: no guest memory for a {}-byte buffer", buffer->size);
        return 0;
    }
    uint8_t* host = Memory().translate(buffer->data);
    std::memcpy(host, bytes, size);
    if (text)
        host[size] = 0;
    return Memory().handles().add(buffer);
}

// Hands a build to the game through the two out words.
int32_t Deliver(const ShaderBuild& build, GuestAddr outCode, GuestAddr outMessages)
{
    // Both words start at 0, so an out address that is given always receives either a handle or 0.
    uint32_t code = 0, messages = 0;
    if (build.ok)
        code = MakeBuffer(build.code.data(), build.code.size(), false);
    // Tested apart from ok, because a successful build can carry warnings.
    if (!build.messages.empty())
        messages = MakeBuffer(build.messages.data(), build.messages.size(), true);
    if (outCode)
        Memory().write<uint32_t>(outCode, code);
    if (outMessages)
        Memory().write<uint32_t>(outMessages, messages);
    if (!build.ok)
        return kFail;
    // The build succeeded here, so a code handle of 0 means MakeBuffer found no memory.
    return code ? kOk : kOutOfMemory;
}

std::shared_ptr<ShaderBuffer> FindBuffer(uint32_t buffer, const char* operation)
{
    auto object = Memory().handles().get<ShaderBuffer>(buffer);
    if (!object)
        LogErrorOnce("{}: {} is not a shader compiler buffer", operation, buffer);
    return object;
}

// The text argument, or nothing (with a message in build) when unreadable.
bool ReadText(GuestAddr text, uint32_t length, std::string& out, ShaderBuild& build)
{
    auto bytes = Memory().span(text, length);
    if (!bytes.data()) {
        // build.ok keeps its default of false, so Deliver later returns kFail along with this
        // message.
        build.messages = "line 1: the shader text lies outside guest memory\n";
        return false;
    }
    out.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
}

bool Unsupported(GuestAddr macros, GuestAddr include, ShaderBuild& build)
{
    if (macros == 0 && include == 0)
        return false;
    build.messages = "line 1: macros and include handlers are not supported\n";
    return true;
}

} // namespace

int32_t ShaderCompiler_AssembleShader(GuestAddr text, uint32_t length, GuestAddr macros,
                                      GuestAddr include, uint32_t /*flags*/, GuestAddr outCode,
                                      GuestAddr outMessages)
{
    ShaderBuild build;
    std::string source;
    if (Unsupported(macros, include, build)) {
        // The result of Deliver is dropped on purpose: it would be kFail, while a refused argument
        // has to give kInvalidArg.
        Deliver(build, outCode, outMessages);
        return kInvalidArg;
    }
    // When the text can't be read, build already holds the message and goes to Deliver as it is.
    if (ReadText(text, length, source, build))
        build = AssembleShader(source);
    return Deliver(build, outCode, outMessages);
}

int32_t ShaderCompiler_CompileShader(GuestAddr text, uint32_t length, GuestAddr macros,
                                     GuestAddr include, GuestAddr entry, GuestAddr profile,
                                     uint32_t /*flags*/, GuestAddr outCode, GuestAddr outMessages,
                                     GuestAddr outConstantTable)
{
    // Written before any check, so the word is 0 on the refusal and failure paths too.
    if (outConstantTable)
        Memory().write<uint32_t>(outConstantTable, 0);
    ShaderBuild build;
    std::string source;
    if (Unsupported(macros, include, build)) {
        Deliver(build, outCode, outMessages);
        return kInvalidArg;
    }
    if (ReadText(text, length, source, build))
        build =
            CompileHlsl(source, Memory().readString(entry, 255), Memory().readString(profile, 31));
    return Deliver(build, outCode, outMessages);
}

GuestAddr ShaderCompiler_GetBufferPointer(uint32_t buffer)
{
    auto b = FindBuffer(buffer, "ShaderCompiler_GetBufferPointer");
    return b ? b->data : 0;
}

uint32_t ShaderCompiler_GetBufferSize(uint32_t buffer)
{
    auto b = FindBuffer(buffer, "ShaderCompiler_GetBufferSize");
    return b ? b->size : 0;
}

uint32_t ShaderCompiler_ReleaseBuffer(uint32_t buffer)
{
    auto b = FindBuffer(buffer, "ShaderCompiler_ReleaseBuffer");
    if (!b)
        return 0;
    // The guest bytes are freed before the handle goes. The local shared pointer b keeps the
    // object alive after its removal from the table, which lets the return below still read refs.
    if (--b->refs == 0) {
        Memory().platformRecords().free(b->data);
        Memory().handles().remove(buffer);
    }
    return b->refs;
}
