// The gl back end: draws with OpenGL 3.3 core in the context the launcher hands
// over. Every render target is a texture with a framebuffer, drawn so that row
// 0 is the top of the picture (as the console's targets and textures are laid
// out); presenting copies the device's back buffer to the window, flipped the
// right way up and scaled to fit, draws the overlay, swaps and paces the frame.
// A back buffer of the window's own size is drawn straight into the window
// instead (see Surface::inWindow), which saves the copy.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <epoxy/gl.h>

#include "runtime/gpu/backend.h"
#include "runtime/gpu/frame_limiter.h"
#include "runtime/gpu/gl/gl_context.h"
#include "runtime/gpu/glsl/glsl_spirv.h"

namespace vell::gpu {

// How the gl back end draws. The cuts draw the same pictures with less work for
// the rasteriser; each can be turned off, so that a test can compare frames
// drawn with and without it.
struct GlOptions {
    // A colour clear is not made when the draw that first uses the target after
    // it writes every pixel of the target without reading it (a quad that
    // covers the whole target, unblended or added over a clear to zero, with a
    // pixel shader that discards nothing and a depth test that passes).
    bool skipCoveredClears = true;
    // Counts the pixels of every clear, draw, resolve and copy into a census
    // (an occlusion query around each draw: slower, for measuring).
    bool countPixels = false;
};

// What the rasteriser was given, counted by countPixels: for each part (the
// target's size and what was done to it), how often and how many pixels.
struct PixelTally {
    uint64_t times = 0;
    uint64_t pixels = 0;
};
struct PixelCensus {
    std::map<std::string, PixelTally> parts;
    uint64_t frames = 0; // presents counted
};

class GlBackend : public Backend {
  public:
    explicit GlBackend(std::shared_ptr<GlContext> context, GlOptions options = {});

    const char* Name() const override { return "gl"; }
    bool Attach() override;
    uint32_t CreateSurface(uint32_t width, uint32_t height) override;
    void DestroySurface(uint32_t surface) override;
    uint32_t CreateTexture(uint32_t width, uint32_t height, uint32_t levels) override;
    void UpdateTexture(uint32_t texture, uint32_t level, const Rect& area,
                       const uint8_t* rgba) override;
    void DestroyTexture(uint32_t texture) override;
    uint32_t CreateVertexBuffer(uint32_t size) override;
    void UpdateVertexBuffer(uint32_t buffer, uint32_t offset,
                            std::span<const uint8_t> bytes) override;
    void DestroyVertexBuffer(uint32_t buffer) override;
    uint32_t CreateShader(const ShaderSource& source) override;
    void DestroyShader(uint32_t shader) override;
    void Clear(uint32_t target, const ClearRequest& request) override;
    void Draw(const DrawCall& call) override;
    void Resolve(uint32_t surface, const Rect& area, uint32_t texture, uint32_t level, int32_t x,
                 int32_t y) override;
    void Present(uint32_t surface) override;

    // The pixels of a surface or texture level as r, g, b, a bytes, rows top
    // first (empty for an unknown id). For tests and screenshots.
    std::vector<uint8_t> ReadSurface(uint32_t surface);
    std::vector<uint8_t> ReadTexture(uint32_t texture, uint32_t level);
    // The pixels counted so far (with GlOptions::countPixels), and a fresh start.
    const PixelCensus& Census() const { return census_; }
    void ResetCensus() { census_ = {}; }
    // True while the surface is drawn straight into the window. For tests.
    bool InWindow(uint32_t surface) const
    {
        auto found = surfaces_.find(surface);
        return found != surfaces_.end() && found->second.inWindow;
    }

  private:
    struct Surface {
        GLuint texture = 0;
        GLuint framebuffer = 0;
        uint32_t width = 0;
        uint32_t height = 0;
        // A colour clear asked for and not yet made: it is made when the target
        // is next drawn into or read, so that it joins the rasteriser's work
        // for that target instead of taking a pass of its own.
        bool clearPending = false;
        uint32_t clearArgb = 0;
        // Every pixel is 0 in all four channels (cleared so, not drawn since).
        bool allZero = false;
        // Drawn in the window's own framebuffer, the right way up (the clip
        // origin at the top), instead of the texture: a back buffer that was
        // presented unscaled and then cleared whole, so presenting it again
        // needs no copy. The window has no depth buffer: draws into it that
        // test depth with anything but "always" (which passes and only
        // writes) move the picture back into the texture first, and so does
        // a frame that starts with anything but a colour clear (the picture
        // to draw over is then the window's after the swap).
        bool inWindow = false;
    };
    struct Texture {
        GLuint texture = 0;
        uint32_t width = 0;
        uint32_t height = 0;
    };
    struct Buffer {
        GLuint buffer = 0;
        uint32_t size = 0;
    };
    struct Shader {
        ShaderSource source;
        std::optional<SpirvGlsl> spirv;
    };
    struct Uniform {
        ConstantUniform constant;
        GLint location = -1;
    };
    struct Program {
        GLuint program = 0; // 0: the pair does not link
        std::vector<Attribute> attributes;
        std::vector<Uniform> vertexConstants;
        std::vector<Uniform> pixelConstants;
        std::vector<uint32_t> samplerUnits;
        // The vertex shader's microcode, when it has some (for CoversWhole),
        // and whether the pixel shader writes colour 0 at every pixel it is
        // run for (microcode without a discard).
        const ShaderProgram* vertexCode = nullptr;
        bool pixelWritesAll = false;
        GLint pointSpriteLocation = -1;
        int32_t pointSprite = -1; // the value last set, -1 unknown
        bool writesPointSize = false;
        const ConstantFile* vertexFile = nullptr;
        uint64_t vertexSerial = 0;
        const ConstantFile* pixelFile = nullptr;
        uint64_t pixelSerial = 0;
    };

    Program* ProgramFor(uint32_t vertexShader, uint32_t pixelShader);
    bool Link(Program& program, const Shader& vertex, const Shader& pixel);
    void BindTarget(const Surface& surface);
    // Sets the clip and point-sprite origins for drawing into the window (the
    // right way up) or into a texture.
    void SetWindowOrigin(bool window);
    // Moves the picture drawn in the window into the surface's texture; the
    // surface is drawn there from then on.
    void LeaveWindow(Surface& surface);
    // A surface is used for anything but a colour clear: one waiting for its
    // clear to enter the window no longer can, and one still in the window
    // leaves it with the picture the window kept.
    void Touch(uint32_t id, Surface& surface);
    // Binds the target and makes its pending colour clear, if any.
    void PrepareTarget(Surface& surface);
    // The draw writes every pixel of its target whatever the target held before
    // (given its blending): the pending clear would be drawn over unseen.
    bool CoversWhole(const DrawCall& call, const Program& program, const Surface& surface);
    // The census: a part's tally, and the draws whose pixels are still counted
    // by the rasteriser (read at the present).
    void Count(const Surface& surface, const char* what, uint64_t pixels);
    void CountDraw(const DrawCall& call, const Surface& surface, GLuint query);
    void CollectCounts();
    void ApplyState(const RenderState& state, const Surface& surface);
    void UploadConstants(std::vector<Uniform>& uniforms, const ConstantFile* file,
                         const ConstantFile*& lastFile, uint64_t& lastSerial);
    void BindTextures(const Program& program, const DrawCall& call);
    void BindVertices(const Program& program, const DrawCall& call, GLuint buffer);
    void DrawQuads(uint32_t first, uint32_t count);
    GLuint SamplerObject(const SamplerState& state);
    void EnsureDepth(uint32_t width, uint32_t height);
    // Forgets what GL state is believed to be set (after code outside the back
    // end has drawn).
    void InvalidateCache();

    std::shared_ptr<GlContext> context_;
    GlOptions options_;
    bool initialised_ = false;
    uint32_t lastId_ = 0;
    std::unordered_map<uint32_t, Surface> surfaces_;
    std::unordered_map<uint32_t, Texture> textures_;
    std::unordered_map<uint32_t, Buffer> buffers_;
    std::unordered_map<uint32_t, Shader> shaders_;
    std::map<std::pair<uint32_t, uint32_t>, Program> programs_;

    GLuint vertexArray_ = 0;
    GLuint quadIndices_ = 0;
    uint32_t quadIndexQuads_ = 0;
    GLuint depth_ = 0;
    uint32_t depthWidth_ = 0;
    uint32_t depthHeight_ = 0;
    std::map<uint32_t, GLuint> samplerObjects_;

    // What is believed to be set in GL.
    bool stateKnown_ = false;
    RenderState applied_;
    static constexpr GLuint kUnknownFramebuffer = ~0u;
    GLuint boundFramebuffer_ = kUnknownFramebuffer;
    int windowOrigin_ = -1; // 1 drawing into the window, 0 into a texture, -1 unknown
    // Drawing into the window is possible: clip control, and a window of 8
    // bits in each of its four channels.
    bool windowDrawable_ = false;
    // A draw into the window tested depth, or a frame drew over the picture
    // presented before: the back buffer stays a texture.
    bool windowEnded_ = false;
    // The back buffer presented last, unscaled, which its next colour clear
    // (if that comes first) moves into the window; 0 none.
    uint32_t windowCandidate_ = 0;
    GLuint scratchFramebuffer_ = 0;
    GLuint boundProgram_ = 0;
    uint32_t enabledAttributes_ = 0;
    GLuint unitTextures_[kSamplerCount] = {};
    GLuint unitSamplers_[kSamplerCount] = {};
    // The vertex attributes as the last draw set them.
    struct VertexBinding {
        const Program* program = nullptr; // null: unknown
        GLuint buffer = 0;
        uint32_t offset = 0;
        uint32_t stride = 0;
        std::vector<VertexElement> layout;
    };
    VertexBinding boundVertices_;
    bool quadIndicesBound_ = false;
    PixelCensus census_;
    struct CountedDraw {
        GLuint query = 0;
        std::string part;
        uint64_t targetPixels = 0;
        bool quad = false; // a single quad: counted apart when it fills the target
    };
    std::vector<CountedDraw> countedDraws_;
    std::vector<GLuint> spareQueries_;
    int32_t programPointSize_ = -1; // GL_PROGRAM_POINT_SIZE: 0 off, 1 on, -1 unknown

    FrameLimiter limiter_;
};

} // namespace vell::gpu
