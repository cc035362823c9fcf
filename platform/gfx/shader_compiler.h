// The run-time shader compiler: shader assembly (docs/formats/shader-assembly.md)
// to microcode, and high-level shader text to SPIR-V. Both give back a code
// buffer and a message buffer: 32-bit handles of buffer objects, read through
// ShaderCompiler_GetBufferPointer and freed with ShaderCompiler_ReleaseBuffer.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

// Assembles length bytes of text. On success *outCode receives the code buffer
// (for Gfx_CreateVertexShader or Gfx_CreatePixelShader by the text's version
// line) and *outMessages 0; on failure *outCode receives 0 and *outMessages a
// buffer of NUL-terminated text naming each bad line ("line 7: ..."), and the
// result is E_FAIL. Macros and include handlers are not supported (they must be
// 0: E_INVALIDARG otherwise); flags are not used. Either out address may be 0.
int32_t ShaderCompiler_AssembleShader(vell::GuestAddr text, uint32_t length, vell::GuestAddr macros,
                                      vell::GuestAddr include, uint32_t flags,
                                      vell::GuestAddr outCode, vell::GuestAddr outMessages);

// Compiles length bytes of high-level text: entry names the entry function,
// profile ("vs_3_0", "ps_3_0", any name starting with "vs_" or "ps_") the stage.
// Buffers and results as for ShaderCompiler_AssembleShader; warnings of a
// successful compilation come in a message buffer too. No constant table is
// made: *outConstantTable (when given) receives 0.
int32_t ShaderCompiler_CompileShader(vell::GuestAddr text, uint32_t length, vell::GuestAddr macros,
                                     vell::GuestAddr include, vell::GuestAddr entry,
                                     vell::GuestAddr profile, uint32_t flags,
                                     vell::GuestAddr outCode, vell::GuestAddr outMessages,
                                     vell::GuestAddr outConstantTable);

// The guest address of a buffer's bytes, or 0 for a handle that is no buffer.
vell::GuestAddr ShaderCompiler_GetBufferPointer(uint32_t buffer);
uint32_t ShaderCompiler_GetBufferSize(uint32_t buffer);
// Drops the buffer's reference and frees it; returns the references left.
uint32_t ShaderCompiler_ReleaseBuffer(uint32_t buffer);
