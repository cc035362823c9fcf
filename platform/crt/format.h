// Bounded formatting of format texts that come from the game image.
//
// The format is data, so only the conversions the game's texts use are read:
//   %d %i  signed 32-bit integer        %u      unsigned 32-bit integer
//   %x %X  unsigned 32-bit hexadecimal  %c      one character
//   %s     text                          %f      double (a float argument is widened)
//   %%     a percent sign
// with the flags '-' (left-justify), '0' (pad with zeros), '+' and ' ' (sign),
// a width and a precision of at most three digits each (".2f" and the like),
// and the size prefixes 'h' (16-bit integer, narrow text or character) and
// 'l' (32-bit integer, wide text or character). %S and %C name the other
// width's text and character, as in the console's C runtime.
//
// Anything else (%n, %p, %e, '*' widths, longer numbers) is not a conversion:
// its characters are copied literally and no argument is used. A conversion
// whose argument is missing or of the wrong kind is also copied literally and
// uses up the argument position, if there is one. Such texts set `malformed`.
//
// Narrow texts are UTF-8 bytes; wide texts are UTF-16. A text argument of the
// other width is converted. The destination is never overflowed: the output
// is cut at its size and always terminated.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "runtime/memory/be.h"

namespace crt {

// One argument of a formatting call. Like a C variadic argument, an integer
// carries no type of its own: %d reads it as signed, %u and %x as unsigned,
// %c as a character and %s as the guest address of a NUL-terminated text.
// Texts held by the host are passed with Text() and WideText().
class FormatArg {
  public:
    enum class Kind : uint8_t { Integer, Float, HostText, HostWideText };

    template <class T>
    requires std::is_integral_v<T> FormatArg(T v)
        : kind_(Kind::Integer), integer_(int64_t(v)) // NOLINT: implicit by design
    {
    }
    FormatArg(double v) : kind_(Kind::Float), float_(v) {} // NOLINT
    FormatArg(float v) : kind_(Kind::Float), float_(v) {}  // NOLINT

    static FormatArg Text(std::string_view text);
    static FormatArg WideText(std::u16string_view text);

    Kind kind() const { return kind_; }
    int64_t integer() const { return integer_; }
    double floating() const { return float_; }
    std::string_view text() const { return text_; }
    std::u16string_view wideText() const { return wideText_; }

  private:
    FormatArg() = default;

    Kind kind_ = Kind::Integer;
    int64_t integer_ = 0;
    double float_ = 0.0;
    std::string_view text_;
    std::u16string_view wideText_;
};

using FormatArgs = std::span<const FormatArg>;

struct FormatResult {
    uint32_t length = 0;  // characters of the whole text, without the terminator
    uint32_t written = 0; // characters stored, without the terminator
    bool truncated = false;
    bool malformed = false; // something was copied literally (see above)
};

// The whole formatted text.
std::string FormatText(std::string_view format, FormatArgs args, bool* malformed = nullptr);
std::u16string FormatWideText(std::u16string_view format, FormatArgs args,
                              bool* malformed = nullptr);

// Into a host buffer of dest.size() characters: as much as fits before the
// terminator. An empty destination receives nothing.
FormatResult FormatTo(std::span<char> dest, std::string_view format, FormatArgs args);

// Into a guest buffer of destSize bytes (narrow) or destSize UTF-16 units
// (wide, stored big-endian), with the format text read from guest memory.
// A destination that is not writable guest memory receives nothing.
FormatResult FormatToGuest(vell::GuestAddr dest, uint32_t destSize, vell::GuestAddr format,
                           FormatArgs args);
FormatResult FormatWideToGuest(vell::GuestAddr dest, uint32_t destSize, vell::GuestAddr format,
                               FormatArgs args);

// The C runtime's calls, with the size of the destination the caller knows.
// sprintf and swprintf cut the text at the buffer and return the characters
// stored; vsprintf_s stores nothing but an empty text and returns -1 when the
// text does not fit.
int32_t vsprintf(vell::GuestAddr dest, uint32_t destSize, vell::GuestAddr format, FormatArgs args);
int32_t vsprintf_s(vell::GuestAddr dest, uint32_t destSize, vell::GuestAddr format,
                   FormatArgs args);
int32_t vswprintf(vell::GuestAddr dest, uint32_t destSize, vell::GuestAddr format, FormatArgs args);

template <class... A>
int32_t sprintf(vell::GuestAddr dest, uint32_t destSize, vell::GuestAddr format, A... args)
{
    const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
    return vsprintf(dest, destSize, format, FormatArgs(list, sizeof...(A)));
}

template <class... A>
int32_t sprintf_s(vell::GuestAddr dest, uint32_t destSize, vell::GuestAddr format, A... args)
{
    const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
    return vsprintf_s(dest, destSize, format, FormatArgs(list, sizeof...(A)));
}

template <class... A>
int32_t swprintf(vell::GuestAddr dest, uint32_t destSize, vell::GuestAddr format, A... args)
{
    const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
    return vswprintf(dest, destSize, format, FormatArgs(list, sizeof...(A)));
}

} // namespace crt
