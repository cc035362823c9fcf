/*
 * Formats printf-style text, narrow or wide, into host strings and guest buffers. Formatter walks
 * the format once: ParseSpec reads each conversion, Convert takes the next argument, and Pad
 * appends the result to out_. A conversion that cannot be read, or whose argument is missing or of
 * the wrong kind, appears in the output as written and sets the malformed flag. The buffer
 * functions format the whole text first and then let Store cut and terminate it, so they can
 * report the full length as well as what was stored.
 */
#include "platform/crt/format.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "runtime/memory/guest_memory.h"

namespace crt {
namespace {

// Longest format text and longest guest text argument read from guest memory.
constexpr size_t kMaxGuestFormat = 4096;
// Also the limit for a text conversion without a precision.
constexpr size_t kMaxGuestText = 0x10000;
// Keeps widths and precisions at 999 or less, which the digit buffer in Fixed relies on.
constexpr int kMaxNumberDigits = 3; // of a width or a precision

// Decodes one sequence per round. A byte that does not start a complete sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view in)
{
    std::u16string out;
    for (size_t i = 0; i < in.size();) {
        const auto b = uint8_t(in[i]);
        // The lead byte's top bits tell how many continuation bytes follow; -1 marks a byte that
        // cannot lead, such as a stray continuation byte.
        const int extra = b < 0x80           ? 0
                          : (b >> 5) == 0x6  ? 1
                          : (b >> 4) == 0xE  ? 2
                          : (b >> 3) == 0x1E ? 3
                                             : -1;
        // Keeps the lead byte's payload bits; the loop below adds six per continuation byte. E2 82
        // AC gives 0x2, then 0x82, then 0x20AC.
        uint32_t cp = extra == 0   ? b
                      : extra == 1 ? (b & 0x1F)
                      : extra == 2 ? (b & 0x0F)
                                   : (b & 0x07);
        bool ok = extra >= 0 && i + size_t(extra) < in.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const auto c = uint8_t(in[i + size_t(k)]);
            ok = (c & 0xC0) == 0x80;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!ok) {
            out.push_back(u'\uFFFD');
            // Only the bad byte is skipped, so an intact character right after a broken sequence
            // is still decoded.
            ++i;
            continue;
        }
        i += size_t(extra) + 1;
        // Values beyond 16 bits become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose
        // upper and lower ten bits give D83D and DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

std::string Utf16ToUtf8(std::u16string_view in)
{
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        uint32_t cp = in[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
            in[i + 1] < 0xE000) {
            // Reverses the split: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra
            // increment steps over the second half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            // Half a pair has no valid UTF-8 form, so the replacement character stands in for it.
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

// Text and character arguments in the output's own width.
template <class CharT> std::basic_string<CharT> FromNarrow(std::string_view s);
template <> std::string FromNarrow<char>(std::string_view s)
{
    return std::string(s);
}
template <> std::u16string FromNarrow<char16_t>(std::string_view s)
{
    return Utf8ToUtf16(s);
}
template <class CharT> std::basic_string<CharT> FromWide(std::u16string_view s);
template <> std::string FromWide<char>(std::u16string_view s)
{
    return Utf16ToUtf8(s);
}
template <> std::u16string FromWide<char16_t>(std::u16string_view s)
{
    return std::u16string(s);
}

struct Spec {
    bool left = false;
    bool zero = false;
    bool plus = false;
    bool space = false;
    int width = 0;
    std::optional<int> precision;
    char size = 0; // 'h', 'l' or 0
    char conversion = 0;
};

// Parses the conversion after a '%' at format[at]; returns the index just past
// it, or nothing when it is not a conversion this formatter reads.
template <class CharT>
std::optional<size_t> ParseSpec(std::basic_string_view<CharT> f, size_t at, Spec& spec)
{
    // Flags may come in any order and repeat. A leading 0 is taken here, so %08d means the zero
    // flag and width 8.
    for (; at < f.size(); ++at) {
        const CharT c = f[at];
        if (c == '-')
            spec.left = true;
        else if (c == '0')
            spec.zero = true;
        else if (c == '+')
            spec.plus = true;
        else if (c == ' ')
            spec.space = true;
        else
            break;
    }
    // Without digits the value is 0, so "%.f" has precision 0. More than three digits make the
    // whole conversion unreadable.
    auto number = [&](int& value) {
        int digits = 0;
        value = 0;
        while (at < f.size() && f[at] >= '0' && f[at] <= '9') {
            value = value * 10 + int(f[at] - '0');
            ++at;
            ++digits;
        }
        return digits <= kMaxNumberDigits;
    };
    if (!number(spec.width))
        return std::nullopt;
    if (at < f.size() && f[at] == '.') {
        ++at;
        int p = 0;
        if (!number(p))
            return std::nullopt;
        spec.precision = p;
    }
    // Takes a single size letter; in "%lld" the second l is then no known conversion, and the text
    // counts as malformed.
    if (at < f.size() && (f[at] == 'h' || f[at] == 'l')) {
        spec.size = char(f[at]);
        ++at;
    }
    if (at >= f.size())
        return std::nullopt;
    const CharT c = f[at];
    constexpr std::string_view kConversions = "diuxXscSCf";
    // The range test has to precede the narrowing: the wide character U+0164 would otherwise be
    // cut to 0x64 and pass as 'd'.
    if (c > 0x7F || kConversions.find(char(c)) == std::string_view::npos)
        return std::nullopt;
    spec.conversion = char(c);
    return at + 1;
}

// Holds the state of one formatting run. format_ is only a view, so the format text has to outlive
// the run.
template <class CharT> class Formatter {
  public:
    using String = std::basic_string<CharT>;
    using View = std::basic_string_view<CharT>;

    Formatter(View format, FormatArgs args) : format_(format), args_(args) {}

    String Run(bool* malformed)
    {
        for (size_t at = 0; at < format_.size();) {
            const CharT c = format_[at];
            if (c != '%') {
                out_.push_back(c);
                ++at;
                continue;
            }
            // Handled ahead of ParseSpec, which does not know '%' as a conversion. It uses no
            // argument.
            if (at + 1 < format_.size() && format_[at + 1] == '%') {
                out_.push_back('%');
                at += 2;
                continue;
            }
            Spec spec;
            std::optional<size_t> end = ParseSpec<CharT>(format_, at + 1, spec);
            if (!end) {
                // Not a conversion: the '%' is copied and the rest follows as text.
                out_.push_back('%');
                malformed_ = true;
                // Moves past the '%' alone and uses no argument, so "%q" comes out unchanged.
                ++at;
                continue;
            }
            if (!Convert(spec)) {
                out_.append(format_.substr(at, *end - at));
                malformed_ = true;
            }
            at = *end;
        }
        if (malformed)
            *malformed = malformed_;
        // Moving the text out leaves out_ spent, and next_ is not reset, so a Formatter is good
        // for one Run.
        return std::move(out_);
    }

  private:
    // Appends one conversion; false when its argument is missing or unfit.
    bool Convert(const Spec& spec)
    {
        if (next_ >= args_.size())
            return false;
        // The argument is used up even when its kind turns out not to fit, so later conversions
        // still meet their own arguments.
        const FormatArg& arg = args_[next_++];
        switch (spec.conversion) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
            // Integers and floats are not converted into each other; a mismatch makes the
            // conversion fail.
            return arg.kind() == FormatArg::Kind::Integer && Integer(spec, arg.integer());
        case 'f':
            return arg.kind() == FormatArg::Kind::Float && Fixed(spec, arg.floating());
        case 'c':
        case 'C':
            return arg.kind() == FormatArg::Kind::Integer && Character(spec, arg.integer());
        default: // 's', 'S'
            return Text(spec, arg);
        }
    }

    // Whether a text or character conversion names a wide argument.
    static bool WideArgument(const Spec& spec)
    {
        // A size letter overrides what the case of the conversion letter says.
        if (spec.size == 'l')
            return true;
        if (spec.size == 'h')
            return false;
        const bool upper = spec.conversion == 'S' || spec.conversion == 'C';
        // Lower case means the output's own width and upper case the other: %s names narrow text
        // in a narrow format and wide text in a wide one, and %S the reverse.
        return std::is_same_v<CharT, char16_t> != upper;
    }

    // Brings body up to the width and appends it; a longer body is not cut. Left alignment wins
    // over the zero flag. Zeros go after the first signLength characters, so -42 with %05d gives
    // -0042.
    void Pad(const Spec& spec, String body, size_t signLength = 0, bool zeroAllowed = false)
    {
        const size_t width = size_t(spec.width);
        if (body.size() >= width) {
            out_.append(body);
        } else if (spec.left) {
            out_.append(body);
            out_.append(width - body.size(), CharT(' '));
        } else if (spec.zero && zeroAllowed) {
            out_.append(body.substr(0, signLength));
            out_.append(width - body.size(), CharT('0'));
            out_.append(body.substr(signLength));
        } else {
            out_.append(width - body.size(), CharT(' '));
            out_.append(body);
        }
    }

    // Copies byte for unit, which is right only for ASCII such as digits, signs and "(null)".
    static String Widen(std::string_view ascii) { return String(ascii.begin(), ascii.end()); }

    bool Integer(const Spec& spec, int64_t raw)
    {
        const bool isSigned = spec.conversion == 'd' || spec.conversion == 'i';
        uint64_t magnitude = 0;
        std::string sign;
        if (isSigned) {
            // Only the low 16 or 32 bits of the argument count: 40000 printed with %hd is -25536.
            // 'l' means 32 bits, the same as no size letter.
            const int64_t v = spec.size == 'h' ? int64_t(int16_t(raw)) : int64_t(int32_t(raw));
            // Negating in 64 bits lets the smallest 32-bit value give 2147483648 without overflow.
            magnitude = v < 0 ? uint64_t(-v) : uint64_t(v);
            sign = v < 0 ? "-" : spec.plus ? "+" : spec.space ? " " : "";
        } else {
            magnitude = spec.size == 'h' ? uint16_t(raw) : uint32_t(raw);
        }
        const int base = (spec.conversion == 'x' || spec.conversion == 'X') ? 16 : 10;
        char digits[32];
        // A 64-bit value has at most 20 decimal digits, so the buffer suffices and ec needs no
        // test.
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, magnitude, base);
        std::string text(digits, end);
        if (spec.conversion == 'X')
            std::transform(text.begin(), text.end(), text.begin(),
                           [](char c) { return char(std::toupper(c)); });
        if (spec.precision) {
            // As in C, zero with precision 0 has no digits; a requested sign remains, so %+.0d
            // prints "+".
            if (*spec.precision == 0 && magnitude == 0)
                text.clear();
            else if (text.size() < size_t(*spec.precision))
                text.insert(0, size_t(*spec.precision) - text.size(), '0');
        }
        // A precision turns zero padding off: 5 with %08.3d is five spaces and 005.
        Pad(spec, Widen(sign + text), sign.size(), !spec.precision);
        return true;
    }

    bool Fixed(const Spec& spec, double v)
    {
        const int precision = spec.precision.value_or(6);
        std::string text;
        if (std::isnan(v)) {
            text = std::signbit(v) ? "-nan" : "nan";
        } else if (std::isinf(v)) {
            text = v < 0 ? "-inf" : "inf";
        } else {
            // A sign, 309 integer digits, the point and up to 999 decimals.
            char digits[1400];
            // The longest result is 1 + 309 + 1 + 999 = 1310 characters, so the conversion fits
            // and ec is not tested.
            auto [end, ec] = std::to_chars(digits, digits + sizeof digits, v,
                                           std::chars_format::fixed, precision);
            text.assign(digits, end);
        }
        size_t signLength = 0;
        // to_chars writes the minus itself, for negative zero too; only a result without one can
        // get a plus or a space.
        if (!text.empty() && text[0] == '-') {
            signLength = 1;
        } else if (spec.plus || spec.space) {
            text.insert(0, 1, spec.plus ? '+' : ' ');
            signLength = 1;
        }
        // Infinities and NaN are padded with spaces even under the zero flag.
        Pad(spec, Widen(text), signLength, std::isfinite(v));
        return true;
    }

    bool Character(const Spec& spec, int64_t raw)
    {
        String body;
        // Takes one UTF-16 unit. Half of a surrogate pair therefore becomes U+FFFD in narrow
        // output, even if the next conversion supplies the other half.
        if (WideArgument(spec))
            body = FromWide<CharT>(std::u16string(1, char16_t(raw)));
        else
            body = FromNarrow<CharT>(std::string(1, char(raw)));
        Pad(spec, body);
        return true;
    }

    bool Text(const Spec& spec, const FormatArg& arg)
    {
        const bool wide = WideArgument(spec);
        const size_t limit = spec.precision ? size_t(*spec.precision) : kMaxGuestText;
        String body;
        switch (arg.kind()) {
        case FormatArg::Kind::Integer: {
            // An integer argument to a text conversion is the guest address of the text.
            const auto addr = vell::GuestAddr(arg.integer());
            if (addr == 0) {
                body = Widen("(null)");
            } else if (wide) {
                body = FromWide<CharT>(vell::Memory().readWideString(addr, limit));
            } else {
                body = FromNarrow<CharT>(vell::Memory().readString(addr, limit));
            }
            break;
        }
        case FormatArg::Kind::HostText:
            // Host text has a fixed width, so a conversion that names the other width is refused
            // rather than misread.
            if (wide)
                return false;
            body = FromNarrow<CharT>(arg.text().substr(0, limit));
            break;
        case FormatArg::Kind::HostWideText:
            if (!wide)
                return false;
            body = FromWide<CharT>(arg.wideText().substr(0, limit));
            break;
        default:
            return false;
        }
        // The precision counts characters of the argument; a converted text
        // may differ in length, so it is cut again in the output's units.
        if (spec.precision && body.size() > limit)
            body.resize(limit);
        Pad(spec, std::move(body));
        return true;
    }

    View format_;
    FormatArgs args_;
    size_t next_ = 0;
    String out_;
    bool malformed_ = false;
};

// Copies what fits and terminates it. Ten characters into eight units give length 10, written 7
// and truncated set; written leaves out the terminator.
template <class CharT>
FormatResult Store(std::basic_string_view<CharT> text, std::span<CharT> dest, bool malformed)
{
    FormatResult r;
    r.length = uint32_t(std::min<size_t>(text.size(), std::numeric_limits<uint32_t>::max()));
    r.malformed = malformed;
    // There is no room even for a terminator, so nothing is stored, and only an empty text counts
    // as complete. Returning here also keeps size() - 1 below from wrapping.
    if (dest.empty()) {
        r.truncated = !text.empty();
        return r;
    }
    const size_t n = std::min(text.size(), dest.size() - 1);
    std::copy_n(text.begin(), n, dest.begin());
    dest[n] = CharT(0);
    r.written = uint32_t(n);
    r.truncated = n < text.size();
    return r;
}

} // namespace

FormatArg FormatArg::Text(std::string_view text)
{
    FormatArg a;
    a.kind_ = Kind::HostText;
    a.text_ = text;
    return a;
}

FormatArg FormatArg::WideText(std::u16string_view text)
{
    FormatArg a;
    a.kind_ = Kind::HostWideText;
    a.wideText_ = text;
    return a;
}

std::string FormatText(std::string_view format, FormatArgs args, bool* malformed)
{
    return Formatter<char>(format, args).Run(malformed);
}

std::u16string FormatWideText(std::u16string_view format, FormatArgs args, bool* malformed)
{
    return Formatter<char16_t>(format, args).Run(malformed);
}

FormatResult FormatTo(std::span<char> dest, std::string_view format, FormatArgs args)
{
    bool malformed = false;
    const std::string text = FormatText(format, args, &malformed);
    return Store<char>(text, dest, malformed);
}

FormatResult FormatToGuest(vell::GuestAddr dest, uint32_t destSize, vell::GuestAddr format,
                           FormatArgs args)
{
    vell::GuestMemory& memory = vell::Memory();
    bool malformed = false;
    const std::string text =
        FormatText(memory.readString(format, kMaxGuestFormat), args, &malformed);
    std::span<uint8_t> out = memory.span(dest, destSize);
    // Without a usable destination nothing is written. The result still tells the text's length
    // and is marked truncated, even for an empty text.
    if (!out.data())
        return FormatResult{uint32_t(text.size()), 0, true, malformed};
    return Store<char>(text, std::span(reinterpret_cast<char*>(out.data()), out.size()), malformed);
}

FormatResult FormatWideToGuest(vell::GuestAddr dest, uint32_t destSize, vell::GuestAddr format,
                               FormatArgs args)
{
    vell::GuestMemory& memory = vell::Memory();
    bool malformed = false;
    const std::u16string text =
        FormatWideText(memory.readWideString(format, kMaxGuestFormat), args, &malformed);
    // destSize counts UTF-16 units, so the byte size is double, taken in 64 bits so that it cannot
    // wrap.
    std::span<uint8_t> out = memory.span(dest, uint64_t(destSize) * 2);
    if (!out.data())
        return FormatResult{uint32_t(text.size()), 0, true, malformed};
    // Store works in host byte order, so the text is cut and terminated here and swapped to
    // big-endian on the way to the guest.
    std::u16string stored(destSize, u'\0');
    FormatResult r = Store<char16_t>(text, std::span(stored), malformed);
    // Runs through index written, the terminator. Guest memory behind it is left alone, and a
    // destSize of 0 writes nothing.
    for (uint32_t i = 0; i < destSize && i <= r.written; ++i)
        vell::StoreBE<char16_t>(out.data() + 2 * i, stored[i]);
    return r;
}

int32_t vsprintf(vell::GuestAddr dest, uint32_t destSize, vell::GuestAddr format, FormatArgs args)
{
    // Returns the characters stored, not the length needed: "abcdef" into 4 bytes stores "abc" and
    // returns 3.
    return int32_t(FormatToGuest(dest, destSize, format, args).written);
}

// Unlike vsprintf, treats text that does not fit as a failure: the cut text is replaced by an
// empty one and the result is -1.
int32_t vsprintf_s(vell::GuestAddr dest, uint32_t destSize, vell::GuestAddr format, FormatArgs args)
{
    FormatResult r = FormatToGuest(dest, destSize, format, args);
    if (!r.truncated)
        return int32_t(r.written);
    // With no room at all, even the terminator would land outside the buffer.
    if (destSize > 0)
        vell::Memory().write<uint8_t>(dest, 0);
    return -1;
}

int32_t vswprintf(vell::GuestAddr dest, uint32_t destSize, vell::GuestAddr format, FormatArgs args)
{
    // Counts UTF-16 units, and like vsprintf gives the number stored when the text is cut.
    return int32_t(FormatWideToGuest(dest, destSize, format, args).written);
}

} // namespace crt
