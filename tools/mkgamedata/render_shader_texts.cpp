// Shader texts of the sample data.
//
// Vertex inputs, by the batcher's layout: v0 position, v1 normal, v2 colour,
// v3 and v4 the two texture-coordinate sets, v5 and v6 the two float4
// attributes. Vertex constants: c0..c3 the columns of model x screen, c4..c7 the
// two texture-coordinate transforms (rows of a 2x4 each), c8..c11 the inverse,
// c12..c15 the state block; shaders above 2 get c0..c7 and the extra constants
// (c4 for the point size, c20.. for the caller's own values).
//
// Pixel inputs: v0 colour, v1 and v2 the coordinate sets; samplers s0..s2.
// Pixel constants of the drawing modes: c0 (Ka, Ka, Kc, 0), c1 (0.5, 0.5, the
// player colour value, its glow), c2 (0, 0, Kg, -), c3 and c4 the colour waves
// (1.0 while the colour cycle is off), c12..c15 the colour matrix of mode 35,
// c21..c25 the blur taps of mode 27 and the tint of modes 28, 32 and 33.
#include "tools/mkgamedata/render_shader_texts.h"

namespace mkgamedata {

namespace {

const char* const kVertexHead = "vs_3_0\n"
                                "dcl_position v0\n"
                                "dcl_normal v1\n"
                                "dcl_color v2\n"
                                "dcl_texcoord0 v3\n"
                                "dcl_texcoord1 v4\n"
                                "dcl_position1 v5\n"
                                "dcl_position2 v6\n"
                                "dcl_position o0\n"
                                "dcl_color o1\n"
                                "dcl_texcoord0 o2\n"
                                "dcl_texcoord1 o3\n"
                                "def c95, 0, 0, 0, 1\n"
                                "def c94, 0.5, 0.5, 0.5, 1\n"
                                "def c93, 0.35, 0.75, -0.55, 0\n";

// position r0 (w = 1) to clip space
const char* const kTransform = "dp4 o0.x, r0, c0\n"
                               "dp4 o0.y, r0, c1\n"
                               "dp4 o0.z, r0, c2\n"
                               "dp4 o0.w, r0, c3\n";

const char* const kLoadPosition = "mov r0, c95\n"
                                  "mov r0.xyz, v0\n";

// both coordinate sets through their transforms
const char* const kTransformTexCoords = "mov r1, c95\n"
                                        "mov r1.xy, v3\n"
                                        "dp4 o2.x, r1, c4\n"
                                        "dp4 o2.y, r1, c5\n"
                                        "mov r1.xy, v4\n"
                                        "dp4 o3.x, r1, c6\n"
                                        "dp4 o3.y, r1, c7\n";

const char* const kPassTexCoords = "mov o2, v3\n"
                                   "mov o3, v4\n";

std::string Vs(std::initializer_list<const char*> parts, const char* extraDeclarations = "")
{
    std::string text = kVertexHead;
    text += extraDeclarations;
    for (const char* p : parts)
        text += p;
    return text;
}

const char* const kPixelHead = "ps_3_0\n"
                               "dcl_color v0\n"
                               "dcl_texcoord0 v1\n"
                               "dcl_texcoord1 v2\n"
                               "dcl_2d s0\n"
                               "dcl_2d s1\n"
                               "dcl_2d s2\n"
                               "def c30, 0.299, 0.587, 0.114, 0\n"
                               "def c31, 1, 1, 1, 1\n"
                               "def c29, 0.5, 0.25, 2, 0\n"
                               "def c28, 8, 0, 0, 0\n";

std::string Ps(const char* body)
{
    return std::string(kPixelHead) + body;
}

} // namespace

std::vector<std::string> VertexShaderTexts()
{
    return {
        // 0: the standard transform; coordinates through the two transforms.
        Vs({kLoadPosition, kTransform, "mov o1, v2\n", kTransformTexCoords}),
        // 1: coordinates as given.
        Vs({kLoadPosition, kTransform, "mov o1, v2\n", kPassTexCoords}),
        // 2: colour shaded by the normal against a fixed light.
        Vs({kLoadPosition, kTransform,
            "nrm r2.xyz, v1\n"
            "dp3 r2.w, r2, c93\n"
            "max r2.w, r2.w, c95.x\n"
            "mad r3.xyz, r2.w, c94, c94\n"
            "mul o1.xyz, v2, r3\n"
            "mov o1.w, v2.w\n",
            kTransformTexCoords}),
        // 3: point sprites; the size in pixels comes in c4.x.
        Vs({kLoadPosition, kTransform, "mov o1, v2\n", kPassTexCoords, "mov o4, c4.x\n"},
           "dcl_psize o4\n"),
        // 4: dot texts: each vertex offset by its first attribute; the dots'
        //    size in pixels comes in c4.x (a floating text's shader value),
        //    one pixel at the least. The dots' colour is lifted half way to
        //    white: their light adds to the picture, and a text in its own
        //    colours alone vanished where the picture was already full in
        //    them (a notice's blue and green letters over the interlude's
        //    cyan lane); lifted, each dot adds some of every channel.
        Vs({kLoadPosition, "add r0.xyz, r0, v5\n", kTransform, "mad o1.xyz, v2, c94, c94\n",
            "mov o1.w, v2.w\n", kPassTexCoords, "max r1.x, c4.x, c95.w\n", "mov o4, r1.x\n"},
           "dcl_psize o4\n"),
        // 5: solids inflated along the normal by attribute 0's x, tinted by attribute 1.
        Vs({kLoadPosition, "mad r0.xyz, v1, v5.x, r0\n", kTransform, "mul o1, v2, v6\n",
            kPassTexCoords}),
        // 6: models: the position grown by c20 (the world draw pass's fade of
        //    an object, 0 while it lives and rising as it dies; the
        //    render-state element's size), then the standard transform; the
        //    colour falls as the fade rises (the play draws adding light), so
        //    a dying object swells and fades out. Both coordinate sets read the
        //    middle of the texture, the brightest texel of the glow (static
        //    record 6) the models are drawn with: a model shows its vertex
        //    colours whole.
        Vs({kLoadPosition, "mad r0.xyz, r0, c20, r0\n", kTransform, "mad o1, -v2, c20.x, v2\n",
            "mov o2, c94\n", "mov o3, c94\n"}),
        // 7: thick lines (batch kind 11): the batcher has already projected
        //    each end through model x screen and widened the segment in the
        //    projected plane, so the position is taken as it is, at w = 1;
        //    coordinates as given (u across the line, v along it).
        Vs({kLoadPosition, "mov o0, r0\n", "mov o1, v2\n", kPassTexCoords}),
    };
}

std::vector<std::string> PixelShaderTexts()
{
    return {
        // 0: textured, coloured, under the colour waves.
        Ps("texld r0, v1, s0\n"
           "mul r0, r0, v0\n"
           "mul oC0, r0, c3\n"),
        // 1: plain colour under the colour waves.
        Ps("mul oC0, v0, c3\n"),
        // 2: scene transition: the old image (s0) gives way to the new one (s1)
        //    as the colour's blue rises.
        Ps("texld r0, v1, s0\n"
           "texld r1, v2, s1\n"
           "lrp r2, v0.z, r1, r0\n"
           "mov r2.w, v0.w\n"
           "mov oC0, r2\n"),
        // 3: additive glow: brightened by the player colour value.
        Ps("texld r0, v1, s0\n"
           "mul r0, r0, v0\n"
           "mul r0.xyz, r0, c1.w\n"
           "mul oC0, r0, c3\n"),
        // 4: colour with the texture's alpha as a mask.
        Ps("texld r0, v1, s0\n"
           "mov r1, v0\n"
           "mul r1.w, r1.w, r0.w\n"
           "mul oC0, r1, c3\n"),
        // 5: inverted texture.
        Ps("texld r0, v1, s0\n"
           "sub r0.xyz, c31, r0\n"
           "mul oC0, r0, v0\n"),
        // 6: two textures multiplied.
        Ps("texld r0, v1, s0\n"
           "texld r1, v2, s1\n"
           "mul r0, r0, r1\n"
           "mul oC0, r0, v0\n"),
        // 7: two textures added.
        Ps("texld r0, v1, s0\n"
           "texld r1, v2, s1\n"
           "add r0, r0, r1\n"
           "mul oC0, r0, v0\n"),
        // 8: greyscale.
        Ps("texld r0, v1, s0\n"
           "dp3 r1.x, r0, c30\n"
           "mov r0.xyz, r1.x\n"
           "mul oC0, r0, v0\n"),
        // 9: colour under both wave registers.
        Ps("mul r0, v0, c3\n"
           "mul oC0, r0, c4\n"),
        // 10: textured under the second wave register.
        Ps("texld r0, v1, s0\n"
           "mul r0, r0, v0\n"
           "mul oC0, r0, c4\n"),
        // 11: textured at double brightness.
        Ps("texld r0, v1, s0\n"
           "mul r0, r0, v0\n"
           "mul_sat r0.xyz, r0, c29.z\n"
           "mov oC0, r0\n"),
        // 12: white glyphs: the colour carried by the texture's alpha.
        Ps("texld r0, v1, s0\n"
           "mov r1, v0\n"
           "mul r1.w, v0.w, r0.w\n"
           "mov oC0, r1\n"),
        // 13: stripes: every other band of the second coordinate darkened.
        Ps("texld r0, v1, s0\n"
           "mul r0, r0, v0\n"
           "mul r1.x, v1.y, c28.x\n"
           "frc r1.x, r1.x\n"
           "sge r1.x, r1.x, c29.x\n"
           "mad r1.x, r1.x, c29.x, c29.x\n"
           "mul r0.xyz, r0, r1.x\n"
           "mov oC0, r0\n"),
        // 14: the second texture, coloured.
        Ps("texld r0, v2, s1\n"
           "mul oC0, r0, v0\n"),
        // 15: the third texture, coloured.
        Ps("texld r0, v1, s2\n"
           "mul oC0, r0, v0\n"),
        // 16: textured in the wave colours alone.
        Ps("texld r0, v1, s0\n"
           "mul r0.xyz, r0, c3\n"
           "mul r0.w, r0.w, v0.w\n"
           "mov oC0, r0\n"),
        // 17: difference of two textures.
        Ps("texld r0, v1, s0\n"
           "texld r1, v2, s1\n"
           "sub r0, r0, r1\n"
           "abs r0, r0\n"
           "mul oC0, r0, v0\n"),
        // 18: hot core: colour squared.
        Ps("texld r0, v1, s0\n"
           "mul r1, v0, v0\n"
           "mul r0, r0, r1\n"
           "mul oC0, r0, c3\n"),
        // 19: alpha from the texture's brightness.
        Ps("texld r0, v1, s0\n"
           "dp3 r1.x, r0, c30\n"
           "mov r2, v0\n"
           "mul r2.w, v0.w, r1.x\n"
           "mov oC0, r2\n"),
        // 20: channels turned round.
        Ps("texld r0, v1, s0\n"
           "mov r1, r0.yzxw\n"
           "mul oC0, r1, v0\n"),
        // 21: textured, drawn toward the player colour value.
        Ps("texld r0, v1, s0\n"
           "mul r0, r0, v0\n"
           "lrp r0.xyz, c29.x, r0, c1.z\n"
           "mov oC0, r0\n"),
        // 22: texture plus colour.
        Ps("texld r0, v1, s0\n"
           "add r0.xyz, r0, v0\n"
           "mul r0.w, r0.w, v0.w\n"
           "mov oC0, r0\n"),
        // 23: the brighter of two textures.
        Ps("texld r0, v1, s0\n"
           "texld r1, v2, s1\n"
           "max r0, r0, r1\n"
           "mul oC0, r0, v0\n"),
        // 24: the darker of two textures.
        Ps("texld r0, v1, s0\n"
           "texld r1, v2, s1\n"
           "min r0, r0, r1\n"
           "mul oC0, r0, v0\n"),
        // 25: zoomed about the centre by Ka.
        Ps("sub r1.xy, v1, c1\n"
           "mad r1.xy, r1, c0, c1\n"
           "texld r0, r1, s0\n"
           "mul oC0, r0, v0\n"),
        // 26: plain textured and coloured (layer images, overlays).
        Ps("texld r0, v1, s0\n"
           "mul oC0, r0, v0\n"),
        // 27: four-tap blur, tinted by c21 and lifted by c22.
        Ps("add r1.xy, v1, c25\n"
           "texld r0, r1, s0\n"
           "sub r1.xy, v1, c25\n"
           "texld r2, r1, s0\n"
           "add r0, r0, r2\n"
           "add r1.xy, v1, c25.zwzw\n"
           "texld r2, r1, s0\n"
           "add r0, r0, r2\n"
           "sub r1.xy, v1, c25.zwzw\n"
           "texld r2, r1, s0\n"
           "add r0, r0, r2\n"
           "mul r0, r0, c29.y\n"
           "mul r0, r0, v0\n"
           "mad oC0, r0, c21, c22\n"),
        // 28: tinted by the element's colour.
        Ps("texld r0, v1, s0\n"
           "mul r0, r0, v0\n"
           "mul oC0, r0, c25\n"),
        // 29: premultiplied alpha.
        Ps("texld r0, v1, s0\n"
           "mul r0, r0, v0\n"
           "mul r0.xyz, r0, r0.w\n"
           "mov oC0, r0\n"),
        // 30: hard threshold of the texture's brightness.
        Ps("texld r0, v1, s0\n"
           "dp3 r1.x, r0, c30\n"
           "sge r1.x, r1.x, c29.x\n"
           "mul r2, v0, r1.x\n"
           "mov r2.w, v0.w\n"
           "mov oC0, r2\n"),
        // 31: vignette: colour fading away from the middle of set 0.
        Ps("sub r1.xy, v1, c29.x\n"
           "mul r1.xy, r1, r1\n"
           "add r1.x, r1.x, r1.y\n"
           "mad r1.x, r1.x, -c29.z, c31.x\n"
           "max r1.x, r1.x, c29.w\n"
           "mul r0, v0, c3\n"
           "mul r0.xyz, r0, r1.x\n"
           "mov oC0, r0\n"),
        // 32: textured plus the element's colour.
        Ps("texld r0, v1, s0\n"
           "mul r0, r0, v0\n"
           "add r0.xyz, r0, c25\n"
           "mov oC0, r0\n"),
        // 33: texture blended toward the element's colour by the vertex alpha.
        Ps("texld r0, v1, s0\n"
           "lrp r1, v0.w, c25, r0\n"
           "mov r1.w, r0.w\n"
           "mov oC0, r1\n"),
        // 34: colour scaled by the player colour value.
        Ps("mul r0, v0, c1.z\n"
           "mov r0.w, v0.w\n"
           "mov oC0, r0\n"),
        // 35: texture through the state colour matrix.
        Ps("texld r0, v1, s0\n"
           "dp4 r1.x, r0, c12\n"
           "dp4 r1.y, r0, c13\n"
           "dp4 r1.z, r0, c14\n"
           "dp4 r1.w, r0, c15\n"
           "mul oC0, r1, v0\n"),
        // 36: textured under the second wave register, additively brightened.
        Ps("texld r0, v1, s0\n"
           "mul r0, r0, v0\n"
           "mad r0.xyz, r0, c4, r0\n"
           "mov oC0, r0\n"),
        // 37: text: glyph pages coloured.
        Ps("texld r0, v1, s0\n"
           "mul oC0, r0, v0\n"),
    };
}

std::string Mode38ShaderText()
{
    return "sampler2D Image : register(s0);\n"
           "float4 Waves : register(c3);\n"
           "float4 Player : register(c1);\n"
           "float4 Ripple(float4 colour : COLOR0, float2 uv : TEXCOORD0) : COLOR0\n"
           "{\n"
           "    float2 d = uv - 0.5;\n"
           "    float r = length(d);\n"
           "    float2 bend = d * (sin(r * 40.0 - Player.w * 6.0) * 0.015);\n"
           "    float4 texel = tex2D(Image, uv + bend);\n"
           "    return texel * colour * float4(Waves.xyz, 1.0);\n"
           "}\n";
}

// Particles: the sprite texture across each point, in the point's colour.
std::string PointShaderText()
{
    return "ps_3_0\n"
           "dcl_color v0\n"
           "dcl_texcoord0 v1\n"
           "dcl_2d s0\n"
           "texld r0, v1, s0\n"
           "mul oC0, r0, v0\n";
}

} // namespace mkgamedata
