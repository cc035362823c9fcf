// The sample data's shader source texts: the vertex shaders, the pixel shaders
// of drawing modes 0..37 in the shader assembly language, the high-level pixel
// shader of mode 38 and the point shader.
#pragma once

#include <string>
#include <vector>

namespace mkgamedata {

std::vector<std::string> VertexShaderTexts(); // 8
std::vector<std::string> PixelShaderTexts();  // 38, one per drawing mode 0..37
std::string Mode38ShaderText();
inline constexpr const char* kMode38EntryName = "Ripple";
std::string PointShaderText();

} // namespace mkgamedata
