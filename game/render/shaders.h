// Shaders built at start-up and selected by number: eight vertex shaders, the
// pixel shaders of drawing modes 0..38 and the point shader. Drawing code
// records a number (n >= 0); the batcher binds the recording at each flush by
// passing its complement.
#pragma once

#include <cstdint>

#include "runtime/memory/guest_memory.h"

void Shader_BuildPixelShaders();
void Shader_BuildVertexShaders();

// n >= 0 records drawing mode n (0..38) and computes its pixel constants;
// n < 0 binds drawing mode ~n with the constants of its recording.
void Shader_SelectDrawingMode(int32_t n);
// n >= 0 records vertex shader n; n < 0 records ~n and binds it when ~n is 0..8.
void Shader_SelectVertexShader(int32_t n);
// Selects vertex shader i when word i of the image's table is non-zero, else 0.
void Shader_SelectVertexShaderFromTable(int32_t i);
// n = 0 stores count (at most 5) registers of point-shader constants from data;
// n = -1 binds the point shader and uploads them.
void Shader_SelectPointShader(int32_t n, vell::GuestAddr data, int32_t count);
