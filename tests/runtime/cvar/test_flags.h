// Three flags of every kind, registered for one test and removed after it.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "runtime/cvar/flag_value.h"
#include "runtime/cvar/runtime_flags.h"
#include "tests/support/test_folder.h"

namespace vell::cvar {

class FlagFixture : public ::testing::Test {
  protected:
    void SetUp() override
    {
        RegisterRuntimeFlags();
        RestoreDefaults();
        ASSERT_TRUE(RegisterFlag(MakeFlag("test_text", "Test", "A text.", text, "start")));
        ASSERT_TRUE(RegisterFlag(MakeFlag("test_switch", "Test", "A switch.", on, false)));
        ASSERT_TRUE(RegisterFlag(MakeFlag("test_count", "Test", "A number.", count, 3)));
    }
    void TearDown() override
    {
        UnregisterFlag("test_text");
        UnregisterFlag("test_switch");
        UnregisterFlag("test_count");
        RestoreDefaults();
    }

    // A file in a folder of this test's own.
    std::filesystem::path WriteFile(const std::string& name, const std::string& contents)
    {
        return folder.Write(name, contents);
    }

    test::TestFolder folder{"vell-cvar"};
    FlagValue<std::string> text{""};
    FlagValue<bool> on{false};
    FlagValue<uint32_t> count{0};
};

} // namespace vell::cvar
