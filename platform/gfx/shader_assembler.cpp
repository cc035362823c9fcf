/*
 * Assembles vs_3_0 and ps_3_0 shader text into wrapped microcode. AssembleShader cuts the text
 * into lines, strips comments and feeds each remaining statement to one Assembler, which appends
 * to a ShaderProgram. The version statement has to come first, because it sets the stage, and
 * later declarations and instructions are checked against the program built so far. Helpers report
 * problems by throwing, and the loop turns each throw into a message with its line number, so one
 * run can list several bad lines. Code is produced only when there are no messages.
 */
#include "platform/gfx/shader_assembler.h"

#include <cctype>
#include <charconv>
#include <optional>

#include <fmt/format.h>

#include "runtime/gpu/microcode.h"
#include "runtime/gpu/shader_code.h"
#include "runtime/gpu/vertex_format.h"

namespace vell::gfx {

namespace {

using gpu::Declaration;
using gpu::Instruction;
using gpu::Operand;
using gpu::RegisterFile;

// Carries the reason alone; the parsing code does not know its line, so AssembleShader adds the
// number when it catches this.
struct AssemblyError {
    std::string text;
};

std::string Lower(std::string_view s)
{
    std::string out(s);
    // The cast matters because std::tolower is undefined for negative values, which a plain char
    // above 127 can have.
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// Keeps empty parts, so "a,,b" gives three and Statement can report the gap. The result has at
// least one part, even for empty text, and its views point into s, which must outlive them.
std::vector<std::string_view> Split(std::string_view s, char separator)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(separator, start);
        parts.push_back(Trim(s.substr(start, at - start)));
        if (at == std::string_view::npos)
            return parts;
        start = at + 1;
    }
}

[[noreturn]] void Throw(std::string text)
{
    throw AssemblyError{std::move(text)};
}

// Accepts whole decimal numbers from 0 to 255, the range of the uint8_t index it ends up in.
// Trailing characters, as in "12x", are refused, as is a number too large for uint32_t.
std::optional<uint32_t> ParseIndex(std::string_view digits)
{
    uint32_t value = 0;
    if (digits.empty())
        return std::nullopt;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size() || value > 255)
        return std::nullopt;
    return value;
}

// A register name (already lower case): r#, v#, c#, s#, o#, oc#, odepth.
Operand ParseRegister(std::string_view name)
{
    Operand op;
    std::string_view digits;
    // The longer names are tested before the single letters: "oc1" would otherwise match 'o' and
    // fail on the digits "c1".
    if (name == "odepth") {
        op.file = RegisterFile::DepthOut;
        return op;
    }
    if (name.starts_with("oc")) {
        op.file = RegisterFile::ColourOut;
        digits = name.substr(2);
    } else if (!name.empty()) {
        switch (name[0]) {
        case 'r':
            op.file = RegisterFile::Temp;
            break;
        case 'v':
            op.file = RegisterFile::Input;
            break;
        case 'c':
            op.file = RegisterFile::Constant;
            break;
        case 's':
            op.file = RegisterFile::Sampler;
            break;
        case 'o':
            op.file = RegisterFile::Output;
            break;
        default:
            Throw(fmt::format("unknown register \"{}\"", name));
        }
        digits = name.substr(1);
    }
    // A missing number is refused here as well: "r" leaves empty digits, and an empty name reaches
    // this point with none set.
    auto index = ParseIndex(digits);
    if (!index)
        Throw(fmt::format("unknown register \"{}\"", name));
    op.index = uint8_t(*index);
    return op;
}

// Position and colour letters are interchangeable, even within one mask. Any other character gives
// -1, which both callers turn into an error.
int ComponentIndex(char c)
{
    switch (c) {
    case 'x':
    case 'r':
        return 0;
    case 'y':
    case 'g':
        return 1;
    case 'z':
    case 'b':
        return 2;
    case 'w':
    case 'a':
        return 3;
    }
    return -1;
}

uint8_t ParseWriteMask(std::string_view mask)
{
    uint8_t bits = 0;
    int last = -1;
    for (char c : mask) {
        int i = ComponentIndex(c);
        // Components must rise strictly, so ".xz" gives bits 1 and 4, or 5, while ".zx" and ".xx"
        // are refused. As last starts at -1, this also catches an unknown letter.
        if (i <= last)
            Throw(fmt::format("bad write mask \".{}\"", mask));
        bits |= uint8_t(1 << i);
        last = i;
    }
    // Reached with no bits only when nothing follows the dot, as in "r0.".
    if (bits == 0)
        Throw("empty write mask");
    return bits;
}

uint8_t ParseSwizzle(std::string_view swizzle)
{
    if (swizzle.empty() || swizzle.size() > 4)
        Throw(fmt::format("bad swizzle \".{}\"", swizzle));
    uint8_t bits = 0;
    int component = 0;
    for (int i = 0; i < 4; ++i) {
        // Fewer than four components repeat the last one.
        if (i < int(swizzle.size())) {
            component = ComponentIndex(swizzle[i]);
            if (component < 0)
                Throw(fmt::format("bad swizzle \".{}\"", swizzle));
        }
        // Two bits per component, x lowest: ".xy" is read as x, y, y, y and packs to 0 + 4 + 16 +
        // 64 = 0x54.
        bits |= uint8_t(component << (2 * i));
    }
    return bits;
}

// Without a dot the operand keeps its default write mask. The lower-case copy can be local, since
// the Operand takes numbers from it and no views.
Operand ParseDestination(std::string_view text)
{
    std::string t = Lower(text);
    size_t dot = t.find('.');
    Operand op = ParseRegister(std::string_view(t).substr(0, dot));
    if (dot != std::string::npos)
        op.writeMask = ParseWriteMask(std::string_view(t).substr(dot + 1));
    return op;
}

// Peels the text from the outside in: "-c3_abs.x" loses its minus, then the swizzle is split off
// at the dot, then "_abs" is dropped to leave "c3". The suffix has to go before ParseRegister,
// which would refuse "3_abs" as an index.
Operand ParseSource(std::string_view text)
{
    std::string t = Lower(text);
    std::string_view s = t;
    bool negate = false;
    if (s.starts_with("-")) {
        negate = true;
        s = Trim(s.substr(1));
    }
    size_t dot = s.find('.');
    std::string_view name = s.substr(0, dot);
    bool absolute = false;
    if (name.ends_with("_abs")) {
        absolute = true;
        name.remove_suffix(4);
    }
    Operand op = ParseRegister(name);
    op.negate = negate;
    op.absolute = absolute;
    if (dot != std::string_view::npos)
        op.swizzle = ParseSwizzle(s.substr(dot + 1));
    return op;
}

float ParseFloat(std::string_view text)
{
    std::string_view s = Trim(text);
    // std::from_chars does not take a leading plus sign, so it is removed here.
    if (s.starts_with("+"))
        s.remove_prefix(1);
    float value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The whole text must be used up, so "1.0f" is refused.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        Throw(fmt::format("\"{}\" is not a number", text));
    return value;
}

// Holds the state that lasts from line to line. A statement is appended to the program as its last
// step, so one that throws adds nothing to the lists.
class Assembler {
  public:
    gpu::ShaderProgram program;
    bool versionSeen = false;

    // Expects a trimmed line that is not empty, as AssembleShader passes it. The first word
    // selects the handler and the rest is split at commas.
    void Statement(std::string_view line)
    {
        size_t space = line.find_first_of(" \t");
        std::string mnemonic = Lower(line.substr(0, space));
        std::string_view rest = space == std::string_view::npos ? "" : Trim(line.substr(space));
        if (!versionSeen) {
            if (mnemonic == "vs_3_0")
                program.stage = gpu::Stage::Vertex;
            else if (mnemonic == "ps_3_0")
                program.stage = gpu::Stage::Pixel;
            else
                Throw("the shader must begin with vs_3_0 or ps_3_0");
            if (!rest.empty())
                Throw("unexpected text after the version");
            versionSeen = true;
            return;
        }
        std::vector<std::string_view> operands;
        // Split would return one empty part for empty text, and an instruction without operands
        // would then be refused as having an empty one.
        if (!rest.empty())
            operands = Split(rest, ',');
        for (std::string_view op : operands)
            if (op.empty())
                Throw("empty operand");
        // Tests the bare prefix, so that a malformed "dcl" gets the message from Declare and not
        // one about an unknown instruction.
        if (mnemonic.starts_with("dcl"))
            Declare(mnemonic, operands);
        else if (mnemonic == "def")
            Define(operands);
        else
            Emit(mnemonic, operands);
    }

  private:
    void Declare(const std::string& mnemonic, const std::vector<std::string_view>& operands)
    {
        if (!mnemonic.starts_with("dcl_") || operands.size() != 1)
            Throw("a declaration is dcl_<usage> or dcl_2d with one register");
        // dcl_<what>[_centroid][_pp]: the modifiers change nothing here.
        std::vector<std::string_view> parts = Split(std::string_view(mnemonic).substr(4), '_');
        for (size_t i = 1; i < parts.size(); ++i)
            if (parts[i] != "centroid" && parts[i] != "pp")
                Throw(fmt::format("unknown declaration modifier \"_{}\"", parts[i]));
        std::string_view what = parts[0];
        Operand reg = ParseDestination(operands[0]);
        Declaration d;
        d.file = reg.file;
        d.index = reg.index;
        d.writeMask = reg.writeMask;
        // Handled before the usage names, because cutting "2d" at its first digit would leave an
        // empty name.
        if (what == "2d") {
            d.samplerType = gpu::SamplerType::Texture2D;
            if (d.file != RegisterFile::Sampler)
                Throw("dcl_2d declares a sampler register");
        } else {
            // The first digit separates the name from its index: a usage name followed by 3 gives
            // usageIndex 3. Without digits the Declaration keeps its default index.
            size_t digits = what.find_first_of("0123456789");
            std::string_view usageName = what.substr(0, digits);
            // The count itself marks "not found", as valid usages lie below it.
            d.usage = gpu::kUsageCount;
            for (uint32_t u = 0; u < gpu::kUsageCount; ++u)
                if (usageName == gpu::UsageName(u))
                    d.usage = uint8_t(u);
            if (d.usage == gpu::kUsageCount)
                Throw(fmt::format("unknown usage \"{}\"", usageName));
            if (digits != std::string_view::npos) {
                auto index = ParseIndex(what.substr(digits));
                if (!index || *index > 15)
                    Throw(fmt::format("bad usage index in \"{}\"", what));
                d.usageIndex = uint8_t(*index);
            }
            if (d.file != RegisterFile::Input && d.file != RegisterFile::Output)
                Throw("a usage declares an input or output register");
        }
        // The check sees the program without d, so d is compared with earlier declarations and not
        // with itself.
        if (std::string problem = gpu::CheckDeclaration(program, d); !problem.empty())
            Throw(problem);
        program.declarations.push_back(d);
    }

    void Define(const std::vector<std::string_view>& operands)
    {
        if (operands.size() != 5)
            Throw("def takes a constant register and four numbers");
        Operand reg = ParseDestination(operands[0]);
        // A partial mask such as "c4.xy" is refused, because a definition supplies all four
        // values.
        if (reg.file != RegisterFile::Constant || reg.writeMask != 0xF)
            Throw("def defines a whole constant register");
        gpu::Definition d;
        d.index = reg.index;
        for (int i = 0; i < 4; ++i)
            d.value[i] = ParseFloat(operands[1 + i]);
        // A linear search keeps the constant indices in the list unique.
        for (const gpu::Definition& other : program.definitions)
            if (other.index == d.index)
                Throw(fmt::format("c{} is defined twice", d.index));
        program.definitions.push_back(d);
    }

    // Splits the mnemonic into an opcode and modifiers: "_sat" sets saturate, while "_pp" is
    // accepted and has no effect. The opcode table then decides how many operands to expect and
    // how to read them.
    void Emit(const std::string& mnemonic, const std::vector<std::string_view>& operands)
    {
        std::vector<std::string_view> parts = Split(mnemonic, '_');
        const gpu::OpcodeInfo* info = gpu::FindOpcode(std::string(parts[0]));
        if (!info)
            Throw(fmt::format("unknown instruction \"{}\"", parts[0]));
        Instruction in;
        in.opcode = info->opcode;
        for (size_t i = 1; i < parts.size(); ++i) {
            if (parts[i] == "sat")
                in.saturate = true;
            else if (parts[i] != "pp")
                Throw(fmt::format("unknown instruction modifier \"_{}\"", parts[i]));
        }
        // An opcode with a destination and two sources takes three operands. The exact match is
        // what lets the reads below advance next without a bounds check.
        size_t expected = info->sources + (info->hasDestination ? 1 : 0);
        if (operands.size() != expected)
            Throw(
                fmt::format("{} takes {} operands, not {}", info->name, expected, operands.size()));
        size_t next = 0;
        if (info->hasDestination)
            in.dest = ParseDestination(operands[next++]);
        in.sourceCount = info->sources;
        for (uint32_t s = 0; s < info->sources; ++s)
            in.src[s] = ParseSource(operands[next++]);
        // Checked before it is appended, with the declarations and instructions of earlier lines
        // as context, so the order of lines in the text matters.
        if (std::string problem = gpu::CheckInstruction(program, in); !problem.empty())
            Throw(problem);
        program.instructions.push_back(in);
    }
};

// The statement part of a line: comments ("//" or ";" to the end) removed.
std::string_view StripComment(std::string_view line)
{
    // find returns npos, the largest size_t, when a marker is absent, so min picks the earlier
    // marker, or the whole line if there is none. Trim also drops the carriage return of a CRLF
    // line.
    size_t cut = std::min(line.find("//"), line.find(';'));
    return Trim(line.substr(0, cut));
}

} // namespace

ShaderBuild AssembleShader(std::string_view text)
{
    ShaderBuild build;
    Assembler assembler;
    uint32_t lineNumber = 0;
    size_t start = 0;
    // The equality lets empty text count as one line, so the missing-version message below has a
    // line number to name.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end - start);
        ++lineNumber;
        // On the last line start moves past text.size(), which ends the loop; end + 1 would wrap
        // round to 0.
        start = end == std::string_view::npos ? text.size() + 1 : end + 1;
        std::string_view statement = StripComment(line);
        if (statement.empty())
            continue;
        try {
            assembler.Statement(statement);
        } catch (const AssemblyError& e) {
            // The loop goes on after an error, checking later lines against a program that lacks
            // the failed statement.
            build.messages += fmt::format("line {}: {}\n", lineNumber, e.text);
            if (!assembler.versionSeen)
                break; // without a version nothing after it can be read
        }
    }
    // Covers text made up of blank lines and comments alone; a wrong first statement has already
    // left its own message.
    if (!assembler.versionSeen && build.messages.empty())
        build.messages += fmt::format("line {}: no vs_3_0 or ps_3_0 version line\n", lineNumber);
    // One message is enough to withhold the code, so an incomplete program is not encoded.
    if (!build.messages.empty())
        return build;
    build.code = gpu::WrapShaderCode(gpu::ShaderCodeKind::Microcode, assembler.program.stage,
                                     gpu::EncodeMicrocode(assembler.program));
    build.ok = true;
    return build;
}

} // namespace vell::gfx
