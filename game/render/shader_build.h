// Building shader objects from the image's source texts through the platform's
// shader compiler: assembly text, or high-level text ("*[entry]source").
#pragma once

#include <cstdint>

#include "runtime/memory/guest_memory.h"

namespace render {

// The code and message buffers of one assembly or compilation (0 when absent),
// and its result (negative on failure).
struct ShaderCode {
    int32_t result = -1;
    uint32_t code = 0;
    uint32_t messages = 0;
};

// Longest shader text read from the image.
inline constexpr uint32_t kMaxShaderText = 0x10000;
// Capacity of the entry-name buffer, terminator included.
inline constexpr uint32_t kEntryNameCapacity = 64;

// Length of a NUL-terminated image text, at most kMaxShaderText.
uint32_t ShaderTextLength(vell::GuestAddr text);
ShaderCode AssembleShaderText(vell::GuestAddr text);
ShaderCode CompileShaderText(vell::GuestAddr source, vell::GuestAddr entry,
                             vell::GuestAddr profile);
// The shader made from a code buffer, or 0 when there is no code or the device
// returns none.
uint32_t CreateShaderFromCode(uint32_t device, const ShaderCode& code, bool vertex);
// Guest address of the message text of a failed assembly (0 when none).
vell::GuestAddr ShaderMessageText(const ShaderCode& code);
void ReleaseShaderCode(ShaderCode& code);

enum class ShaderBuild { Built, CompileFailed, AssemblyFailed, CreateFailed };

// Builds one shader from a text of either kind: high-level text (first
// character "*") is compiled with the entry name it carries and the profile;
// any other text is assembled. On AssemblyFailed the code's messages are kept
// for the caller's error report; the caller releases `code`.
ShaderBuild BuildShaderFromText(uint32_t device, vell::GuestAddr text, vell::GuestAddr profile,
                                bool vertex, uint32_t& shader, ShaderCode& code);

} // namespace render

// Copies the characters between the first "[" of text and the next "]" into out
// (at most capacity - 1 of them, always terminated) and returns the index in
// text just behind that "]"; 0 when there is no "[" (out empty) or no "]" behind
// it (out holds the rest of the text, as far as it fits).
int32_t ExtractBracketedText(vell::GuestAddr text, vell::GuestAddr out, uint32_t capacity);
