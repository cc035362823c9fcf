/*
 * Translates SPIR-V shaders to GLSL 3.30 through SPIRV-Cross and reports their interface in the
 * same terms as generated microcode. Translator parses the module and walks its inputs, outputs,
 * constants and samplers, renaming each to the vell_ and vv_ names and recording it in the result.
 * Only then does it compile, because the new names have to be in place when the source is written.
 * A failure in a step that is checked puts its reason in the caller's error string and yields no
 * result.
 */
#include "runtime/gpu/glsl/glsl_spirv.h"

#include <cctype>
#include <memory>

#include <fmt/format.h>
#include <spirv_cross_c.h>

#include "runtime/gpu/vertex_format.h"

namespace vell::gpu {

// Splits a semantic into a case-insensitive name and a trailing index, which is 0 when absent:
// TEXCOORD12 gives texcoord and 12. More than two digits, an index above 15 or an unknown name
// fails, and the outputs are then left untouched.
bool ParseSemantic(const std::string& semantic, uint8_t& usage, uint8_t& usageIndex)
{
    size_t digits = semantic.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(semantic[digits - 1])))
        --digits;
    std::string name;
    for (size_t i = 0; i < digits; ++i)
        name += char(std::tolower(static_cast<unsigned char>(semantic[i])));
    uint32_t index = 0;
    if (digits < semantic.size()) {
        // Limiting the digits first also keeps std::stoul from throwing on a number too large to
        // hold.
        if (semantic.size() - digits > 2)
            return false;
        index = uint32_t(std::stoul(semantic.substr(digits)));
    }
    if (index > 15)
        return false;
    for (uint32_t u = 0; u < kUsageCount; ++u) {
        if (name == UsageName(u)) {
            usage = uint8_t(u);
            usageIndex = uint8_t(index);
            return true;
        }
    }
    return false;
}

namespace {

// Destroying the context also frees what was allocated from it, including the compiler, the
// resource lists and returned strings.
struct ContextDeleter {
    void operator()(spvc_context_s* c) const { spvc_context_destroy(c); }
};

// Holds the state of a single translation. Run moves the result out, so use a new object for each
// shader.
class Translator {
  public:
    Translator(Stage stage, std::string& error) : stage_(stage), error_(error) {}

    std::optional<SpirvGlsl> Run(const std::vector<uint32_t>& words)
    {
        spvc_context raw = nullptr;
        if (spvc_context_create(&raw) != SPVC_SUCCESS)
            return Fail("SPIRV-Cross could not start");
        // Ownership is taken at once, so the early returns below release the context too.
        context_.reset(raw);
        spvc_parsed_ir ir = nullptr;
        // The compiler takes over the parsed module, so ir must not be used after this.
        if (spvc_context_parse_spirv(raw, words.data(), words.size(), &ir) != SPVC_SUCCESS ||
            spvc_context_create_compiler(raw, SPVC_BACKEND_GLSL, ir,
                                         SPVC_CAPTURE_MODE_TAKE_OWNERSHIP,
                                         &compiler_) != SPVC_SUCCESS)
            return Fail(spvc_context_get_last_error_string(raw));
        spvc_resources resources = nullptr;
        if (spvc_compiler_create_shader_resources(compiler_, &resources) != SPVC_SUCCESS)
            return Fail(spvc_context_get_last_error_string(raw));
        // These steps rename variables and must come before the compile. They stop at the first
        // one that fails, which has already set error_.
        if (!Inputs(resources) || !Outputs(resources) || !Constants(resources) ||
            !Samplers(resources))
            return std::nullopt;
        if (!OnlySupportedResources(resources))
            return std::nullopt;

        spvc_compiler_options options = nullptr;
        spvc_compiler_create_compiler_options(compiler_, &options);
        spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 330);
        spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
        // Uniform blocks are written as plain struct uniforms, so their members can be set by
        // names such as vell_cb.name, as Constants records them.
        spvc_compiler_options_set_bool(
            options, SPVC_COMPILER_OPTION_GLSL_EMIT_UNIFORM_BUFFER_AS_PLAIN_UNIFORMS, SPVC_TRUE);
        // Without this extension the source carries no binding numbers for samplers; the unit is
        // reported in samplers instead.
        spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ENABLE_420PACK_EXTENSION,
                                       SPVC_FALSE);
        if (stage_ == Stage::Vertex) {
            // The same target conventions as generated microcode: y flipped so
            // row 0 is the top, depth from 0..1 to -1..1.
            spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_FLIP_VERTEX_Y, SPVC_TRUE);
            spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_FIXUP_DEPTH_CONVENTION,
                                           SPVC_TRUE);
        }
        spvc_compiler_install_compiler_options(compiler_, options);
        const char* source = nullptr;
        if (spvc_compiler_compile(compiler_, &source) != SPVC_SUCCESS)
            return Fail(spvc_context_get_last_error_string(raw));
        // The text belongs to the context, so it is copied before the context goes away with the
        // Translator.
        out_.source = source;
        return std::move(out_);
    }

  private:
    // For use in Run, whose result is an optional; Refuse does the same for the steps that return
    // bool.
    std::optional<SpirvGlsl> Fail(const std::string& why)
    {
        error_ = why;
        return std::nullopt;
    }

    bool Refuse(const std::string& why)
    {
        error_ = why;
        return false;
    }

    // The span points at memory owned by the context and stays valid only as long as the context
    // does.
    std::span<const spvc_reflected_resource> List(spvc_resources resources, spvc_resource_type type)
    {
        const spvc_reflected_resource* list = nullptr;
        size_t count = 0;
        spvc_resources_get_resource_list_for_type(resources, type, &list, &count);
        return {list, count};
    }

    // Reads the semantic name attached to a variable. A missing decoration is treated as an empty
    // string.
    bool Semantic(spvc_variable_id id, uint8_t& usage, uint8_t& usageIndex)
    {
        const char* semantic =
            spvc_compiler_get_decoration_string(compiler_, id, SpvDecorationUserSemantic);
        std::string text = semantic ? semantic : "";
        if (!ParseSemantic(text, usage, usageIndex)) {
            error_ = fmt::format("unsupported semantic \"{}\"", text);
            return false;
        }
        return true;
    }

    uint32_t Components(spvc_type_id typeId)
    {
        spvc_type type = spvc_compiler_get_type_handle(compiler_, typeId);
        return spvc_type_get_vector_size(type);
    }

    // Vertex inputs become numbered attributes, and pixel inputs become varyings that carry the
    // vector size the shader declares.
    bool Inputs(spvc_resources resources)
    {
        for (const spvc_reflected_resource& r : List(resources, SPVC_RESOURCE_TYPE_STAGE_INPUT)) {
            uint8_t usage = 0, index = 0;
            if (!Semantic(r.id, usage, index))
                return false;
            if (stage_ == Stage::Vertex) {
                // The index into attributes doubles as the location, replacing whatever location
                // the module gave.
                uint32_t location = uint32_t(out_.attributes.size());
                out_.attributes.push_back({usage, index});
                spvc_compiler_set_name(compiler_, r.id, fmt::format("vell_in{}", location).c_str());
                spvc_compiler_set_decoration(compiler_, r.id, SpvDecorationLocation, location);
            } else {
                out_.varyings.push_back({usage, index, uint8_t(Components(r.type_id))});
                // Varyings are matched by name, so this must be the name the vertex stage writes.
                spvc_compiler_set_name(compiler_, r.id, VaryingName(usage, index).c_str());
            }
        }
        return true;
    }

    bool Outputs(spvc_resources resources)
    {
        // Pixel outputs are neither renamed nor recorded; they are colours, not varyings.
        if (stage_ != Stage::Vertex)
            return true;
        for (const spvc_reflected_resource& r : List(resources, SPVC_RESOURCE_TYPE_STAGE_OUTPUT)) {
            uint8_t usage = 0, index = 0;
            if (!Semantic(r.id, usage, index))
                return false;
            out_.varyings.push_back({usage, index, uint8_t(Components(r.type_id))});
            spvc_compiler_set_name(compiler_, r.id, VaryingName(usage, index).c_str());
        }
        return true;
    }

    // The globals block: each member reads from the register at its byte
    // offset / 16; arrays take one register per element.
    bool Constants(spvc_resources resources)
    {
        for (const spvc_reflected_resource& r :
             List(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER)) {
            // This names the instance, which is the prefix of the uniform names built below.
            spvc_compiler_set_name(compiler_, r.id, "vell_cb");
            spvc_type block = spvc_compiler_get_type_handle(compiler_, r.base_type_id);
            for (unsigned m = 0; m < spvc_type_get_num_member_types(block); ++m) {
                spvc_type_id memberId = spvc_type_get_member_type(block, m);
                spvc_type member = spvc_compiler_get_type_handle(compiler_, memberId);
                const char* name = spvc_compiler_get_member_name(compiler_, r.base_type_id, m);
                unsigned offset = 0, stride = 16;
                spvc_compiler_type_struct_member_offset(compiler_, block, m, &offset);
                unsigned dimensions = spvc_type_get_num_array_dimensions(member);
                // Integers, matrices, nested arrays and members that begin partway through a
                // register are refused: offset 32 is register 2, but offset 20 would start inside
                // register 1.
                if (spvc_type_get_basetype(member) != SPVC_BASETYPE_FP32 ||
                    spvc_type_get_columns(member) != 1 || dimensions > 1 || offset % 16 != 0)
                    return Refuse(fmt::format("constant \"{}\" is not a float, float2, float3, "
                                              "float4 or an array of them starting a register",
                                              name));
                uint32_t count = 1;
                if (dimensions == 1) {
                    count = spvc_type_get_array_dimension(member, 0);
                    spvc_compiler_type_struct_member_array_stride(compiler_, block, m, &stride);
                    // Register addressing assumes 16 bytes per element; with a tighter stride,
                    // several elements would share a register.
                    if (stride != 16)
                        return Refuse(
                            fmt::format("array \"{}\" is not one register per element", name));
                }
                std::string uniform = fmt::format("vell_cb.{}", name);
                // An array of 4 at byte offset 64 is recorded as first register 4 and count 4, so
                // it covers registers 4 to 7.
                out_.constants.push_back(
                    {uniform, offset / 16, count, spvc_type_get_vector_size(member)});
                // The sum is one past the last register used, so a member that ends exactly on the
                // final register is accepted.
                if (offset / 16 + count > kConstantRegisters)
                    return Refuse(fmt::format("constant \"{}\" lies past register 255", name));
            }
        }
        return true;
    }

    bool Samplers(spvc_resources resources)
    {
        for (const spvc_reflected_resource& r : List(resources, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE)) {
            // The binding number is the sampler register, and the name keeps it: binding 3 becomes
            // vell_s3, as in generated microcode.
            uint32_t unit = spvc_compiler_get_decoration(compiler_, r.id, SpvDecorationBinding);
            if (unit >= kSamplerCount)
                return Refuse(fmt::format("sampler bound to s{}", unit));
            std::string name = fmt::format("vell_s{}", unit);
            spvc_compiler_set_name(compiler_, r.id, name.c_str());
            out_.samplers.push_back({name, unit});
        }
        return true;
    }

    // Rejects kinds of resource that the result has no field to describe, so a shader needing them
    // fails here instead of running with them unset.
    bool OnlySupportedResources(spvc_resources resources)
    {
        const spvc_resource_type kinds[] = {
            SPVC_RESOURCE_TYPE_STORAGE_BUFFER, SPVC_RESOURCE_TYPE_STORAGE_IMAGE,
            SPVC_RESOURCE_TYPE_SEPARATE_IMAGE, SPVC_RESOURCE_TYPE_SEPARATE_SAMPLERS,
            SPVC_RESOURCE_TYPE_PUSH_CONSTANT};
        for (spvc_resource_type kind : kinds)
            if (!List(resources, kind).empty())
                return Refuse("the shader uses resources other than float constants and "
                              "sampler2D");
        return true;
    }

    Stage stage_;
    // Refers to the caller's string, which must outlive this object.
    std::string& error_;
    // Owns the memory behind compiler_, which is why that one is a plain handle with no cleanup of
    // its own.
    std::unique_ptr<spvc_context_s, ContextDeleter> context_;
    spvc_compiler compiler_ = nullptr;
    SpirvGlsl out_;
};

} // namespace

std::optional<SpirvGlsl> TranslateSpirv(const std::vector<uint32_t>& words, Stage stage,
                                        std::string& error)
{
    return Translator(stage, error).Run(words);
}

} // namespace vell::gpu
