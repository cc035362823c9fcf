// Every item of the game image that the game reads: name, type and guest address.
// Values live in the image (written by tools/mkgamedata) and are read at run time
// from guest memory; code never copies them.
//
// Addresses that the game fixes are used as they are. Items whose address is
// open are placed in the image's code range, which holds no data the game reads;
// each subsystem has a region of its own there (below). A subsystem lists its
// items in game/<folder>/image_layout_<subsystem>.h, which includes this file.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/memory/address_map.h"
#include "runtime/memory/guest_memory.h"

namespace img {

using vell::GuestAddr;

// A single value of the image.
template <class T> struct ImageValue {
    GuestAddr addr;
    T operator()() const { return vell::LoadBE<T>(vell::Memory().translate(addr)); }
};

// A table of N values. Reading past the end gives T{} instead of neighbouring data.
template <class T, uint32_t N> struct ImageTable {
    GuestAddr addr;
    static constexpr uint32_t size() { return N; }
    T operator[](uint32_t i) const
    {
        if (i >= N)
            return T{};
        return vell::LoadBE<T>(vell::Memory().translate(addr + i * uint32_t(sizeof(T))));
    }
    GuestAddr at(uint32_t i) const { return addr + i * uint32_t(sizeof(T)); }
};

// A NUL-terminated 8-bit text of at most Capacity bytes (terminator included).
template <uint32_t Capacity> struct ImageText {
    GuestAddr addr;
    static constexpr uint32_t capacity() { return Capacity; }
    std::string operator()() const { return vell::Memory().readString(addr, Capacity - 1); }
};

// A record of the image, viewed as a struct of be<> fields.
template <class T> struct ImageRecord {
    GuestAddr addr;
    T* operator->() const { return reinterpret_cast<T*>(vell::Memory().translate(addr)); }
    T& operator*() const { return *operator->(); }
};

// Regions of the code range for items whose address is open. Guest addresses of
// game functions that the platform calls back come first.
namespace region {
inline constexpr GuestAddr kGuestFunctions = 0x82090000; // ..0x820FFFFF, 4 bytes each
inline constexpr GuestAddr kCore = 0x82100000;           // subsystem 2
inline constexpr GuestAddr kServices = 0x82120000;       // subsystem 3
inline constexpr GuestAddr kRender = 0x82140000;         // subsystem 4 (shader texts)
inline constexpr GuestAddr kText = 0x82180000;           // subsystem 5
inline constexpr GuestAddr kSound = 0x821C0000;          // subsystem 6
inline constexpr GuestAddr kDisplay = 0x821E0000;        // subsystem 7
inline constexpr GuestAddr kWorld = 0x82220000;          // subsystems 8 and 9
inline constexpr GuestAddr kElements = 0x82260000;       // subsystems 10 and 11
inline constexpr GuestAddr kFrontEnd = 0x822A0000;       // subsystem 12
inline constexpr GuestAddr kPlatform = 0x822C0000;       // start-up code, platform data
// Platform host functions that game code calls by address (the runtime's map).
inline constexpr GuestAddr kPlatformFunctions = vell::guest_map::kPlatformFunctions;
inline constexpr GuestAddr kSections = 0x82300000; // named sections, placed by the generator
inline constexpr GuestAddr kSectionsEnd = 0x82354CB0;
static_assert(kPlatform < kPlatformFunctions && vell::guest_map::kPlatformFunctionsEnd <= kSections,
              "the platform's functions lie between the game's regions");
} // namespace region

// Guest addresses of game functions that the platform calls through an address
// (each listed in generated/default/function_map.cpp).
namespace guest_fn {
inline constexpr GuestAddr kStartup = region::kGuestFunctions + 0x00; // image entry point
// The music player's title callback, GameMain_AudioCallback (buffer, voice).
inline constexpr GuestAddr kGameMainAudioCallback = region::kGuestFunctions + 0x100;
// The spectrum-analyser effect's methods, 4 bytes apart in the slot order of its
// method table (guest 0x820137D4); the slots are listed in
// platform/audio/audio_records.h (effect_slot).
inline constexpr GuestAddr kSpectrumEffectMethods = region::kGuestFunctions + 0x110;
inline constexpr uint32_t kSpectrumEffectMethodCount = 10;
} // namespace guest_fn

// Read-only constants used throughout the game.
// RestValue (K0) is what a released button and a centred stick read, and the
// zero of most arithmetic; UnitValue (K1) what a held button reads, and the one.
inline constexpr ImageValue<float> RestValue{0x82000E9C};
inline constexpr ImageValue<float> UnitValue{0x82000ED0};

// The global pointer to the GameState block and the FrontEndContext record.
inline constexpr GuestAddr g_GameState = 0x823B07D8;
inline constexpr GuestAddr FrontEndContextAddr = 0x823B07E0;

} // namespace img
