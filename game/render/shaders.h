// Shaders built at start-up and selected by number: eight vertex shaders, the
// pixel shaders of drawing modes 0..38 and the point shader. Drawing code
// records a number; the batcher binds the recording at each flush.
#pragma once

#include <cstdint>

#include "runtime/memory/guest_memory.h"

void Shader_BuildPixelShaders();
void Shader_BuildVertexShaders();

// n >= 0 records drawing mode n (0..38) and computes its pixel constants;
// n < 0 binds drawing mode ~n as Shader_BindDrawingMode does.
void Shader_SelectDrawingMode(int32_t n);
// Makes drawing mode `mode` current and binds its pixel shader with the
// constants of its recording (a mode past 38 is made current, nothing bound).
void Shader_BindDrawingMode(int32_t mode);
// n >= 0 records vertex shader n for the next flush; n < 0 binds ~n as
// Shader_BindVertexShader does.
void Shader_SelectVertexShader(int32_t n);
// Makes vertex shader `shader` current and binds it when it is 0..8.
void Shader_BindVertexShader(int32_t shader);
// Selects vertex shader i when word i of the image's table is non-zero, else 0.
void Shader_SelectVertexShaderFromTable(int32_t i);
// n = 0 stores count (at most 5) registers of point-shader constants from data;
// n = -1 binds the point shader and uploads them.
void Shader_SelectPointShader(int32_t n, vell::GuestAddr data, int32_t count);
