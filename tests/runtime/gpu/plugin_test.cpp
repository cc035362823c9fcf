// The launcher's choice of back end by the gpu_plugin flag.
#include <gtest/gtest.h>

#include "runtime/gpu/backend.h"
#include "runtime/gpu/plugin.h"

using namespace vell::gpu;

TEST(GpuPlugin, NamesChooseTheirBackEnd)
{
    InstallBackend(nullptr);
    EXPECT_TRUE(SelectGpuPlugin("none", nullptr));
    ASSERT_NE(InstalledBackend(), nullptr);
    EXPECT_STREQ(InstalledBackend()->Name(), "none");

    InstallBackend(nullptr);
    EXPECT_TRUE(SelectGpuPlugin("", nullptr));
    EXPECT_STREQ(InstalledBackend()->Name(), "none");

    // gl without a context, or an unknown name, installs nothing.
    InstallBackend(nullptr);
    EXPECT_FALSE(SelectGpuPlugin("gl", nullptr));
    EXPECT_FALSE(SelectGpuPlugin("vulkan", nullptr));
    EXPECT_EQ(InstalledBackend(), nullptr);
}
