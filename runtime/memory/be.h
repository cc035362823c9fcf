// Big-endian values as guest memory holds them.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vell {

using GuestAddr = uint32_t;

namespace detail {
template <size_t N> struct UintOfSize;
template <> struct UintOfSize<1> {
    using type = uint8_t;
};
template <> struct UintOfSize<2> {
    using type = uint16_t;
};
template <> struct UintOfSize<4> {
    using type = uint32_t;
};
template <> struct UintOfSize<8> {
    using type = uint64_t;
};

template <class U> constexpr U SwapBytes(U v)
{
    if constexpr (sizeof(U) == 1)
        return v;
    else if constexpr (sizeof(U) == 2)
        return __builtin_bswap16(v);
    else if constexpr (sizeof(U) == 4)
        return __builtin_bswap32(v);
    else
        return __builtin_bswap64(v);
}
} // namespace detail

// Converts between host order and big-endian for any 1, 2, 4 or 8 byte trivially
// copyable type (integers, floats, doubles, enums).
template <class T> inline T ByteSwap(T v)
{
    using U = typename detail::UintOfSize<sizeof(T)>::type;
    return std::bit_cast<T>(detail::SwapBytes(std::bit_cast<U>(v)));
}

template <class T> inline T LoadBE(const void* p)
{
    using U = typename detail::UintOfSize<sizeof(T)>::type;
    U u;
    std::memcpy(&u, p, sizeof(U));
    return std::bit_cast<T>(detail::SwapBytes(u));
}

template <class T> inline void StoreBE(void* p, T v)
{
    using U = typename detail::UintOfSize<sizeof(T)>::type;
    U u = detail::SwapBytes(std::bit_cast<U>(v));
    std::memcpy(p, &u, sizeof(U));
}

// A T stored big-endian. Byte-aligned, so records built from be<> fields have
// exactly the guest layout and can be placed over guest memory as they are.
template <class T> struct be {
    static_assert(std::is_trivially_copyable_v<T>);
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);

    uint8_t raw[sizeof(T)];

    be() = default;
    be(T v) { set(v); } // NOLINT: implicit on purpose, like the value it stores

    T get() const { return LoadBE<T>(raw); }
    void set(T v) { StoreBE<T>(raw, v); }
    operator T() const { return get(); }
    be& operator=(T v)
    {
        set(v);
        return *this;
    }
    be& operator+=(T v) { return *this = T(get() + v); }
    be& operator-=(T v) { return *this = T(get() - v); }
    be& operator*=(T v) { return *this = T(get() * v); }
    be& operator|=(T v) { return *this = T(get() | v); }
    be& operator&=(T v) { return *this = T(get() & v); }
    be& operator^=(T v) { return *this = T(get() ^ v); }
    be& operator++() { return *this = T(get() + 1); }
    be& operator--() { return *this = T(get() - 1); }
    T operator++(int)
    {
        T old = get();
        set(T(old + 1));
        return old;
    }
    T operator--(int)
    {
        T old = get();
        set(T(old - 1));
        return old;
    }
};

static_assert(sizeof(be<uint32_t>) == 4 && alignof(be<uint32_t>) == 1);
static_assert(sizeof(be<double>) == 8);

} // namespace vell
