/*
 * Runs LauncherMain inside the test process with a fake window context and small test
 * applications, then compares its exit code and the journal of steps it went through. A test fills
 * in the fixture's scenario and calls Run, which builds the argument vector and the services. The
 * context and the application are created during that call and read the scenario through a global
 * pointer, so it must be complete before Run. Flag values are process-wide too and are reset
 * before and after each test.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "launcher/launcher_main.h"
#include "runtime/cvar/registry.h"
#include "test_app.h"

namespace vell::launcher::test {
namespace {

using ::testing::ElementsAreArray;

// What one run of LauncherMain is given and what it left behind. The app
// factory is a plain function, so it reaches the scenario through this pointer.
struct Scenario {
    // The context and the application are both handed this journal, so their steps stand in one
    // list and the order between them can be checked.
    Journal journal;
    bool context_initializes = true;
    // Neither 0 nor 1, so an exit code that came from the loop cannot be mistaken for success by
    // default or for a failed start.
    int loop_exit_code = 5;
    bool presentation_succeeds = true;
    bool runtime_succeeds = true;
    bool paths_later = false;
    std::vector<std::string> positional_names;
    // A copy, because the application is deleted before LauncherMain returns and its own map goes
    // with it.
    ui::PositionalArgumentMap arguments_seen;
};
// Points at the running fixture's scenario and owns nothing; it is null between tests.
Scenario* g_scenario = nullptr;

class ScenarioApp : public TestApp {
  public:
    // The switches are copied here, once, so changing the scenario after the application exists
    // has no effect on it.
    explicit ScenarioApp(ui::WindowedAppContext& context)
        : TestApp(context, g_scenario->journal, "launcher_main_test")
    {
        presentation_succeeds = g_scenario->presentation_succeeds;
        runtime_succeeds = g_scenario->runtime_succeeds;
        paths_later = g_scenario->paths_later;
    }
    void OnShutdown() override
    {
        // The base class records its step first. The arguments are still readable here, since the
        // deletion comes after the shutdown.
        TestApp::OnShutdown();
        g_scenario->arguments_seen = positional_arguments();
    }
};

// An application with names for its positional arguments; it stops at once.
class NamedArgumentsApp : public ui::WindowedApp {
  public:
    explicit NamedArgumentsApp(ui::WindowedAppContext& context)
        : ui::WindowedApp(context, "named", "", g_scenario->positional_names)
    {
    }
    // Returning false makes LauncherMain end with exit code 1 and no loop. The arguments are read
    // here, so they must be paired with their names before this call.
    bool InitializeApp() override
    {
        g_scenario->arguments_seen = positional_arguments();
        return false;
    }
};

LauncherServices ScenarioServices(ui::AppFactory factory)
{
    LauncherServices services;
    // The lambda captures nothing and reads the scenario when the launcher calls it, not when the
    // services are built.
    services.create_context = [] {
        return std::make_unique<FakeContext>(g_scenario->journal, g_scenario->context_initializes,
                                             g_scenario->loop_exit_code);
    };
    services.app_factory = factory;
    return services;
}

std::unique_ptr<ui::WindowedApp> CreateScenarioApp(ui::WindowedAppContext& context)
{
    return std::make_unique<ScenarioApp>(context);
}

std::unique_ptr<ui::WindowedApp> CreateNamedArgumentsApp(ui::WindowedAppContext& context)
{
    return std::make_unique<NamedArgumentsApp>(context);
}

class LauncherMainTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        cvar::RestoreDefaults();
        g_scenario = &scenario_;
    }
    void TearDown() override
    {
        g_scenario = nullptr;
        cvar::RestoreDefaults();
    }
    int Run(std::vector<std::string> args, ui::AppFactory factory = &CreateScenarioApp)
    {
        // The program's name takes the place of argv[0]. It has to go in before the pointers are
        // collected, because inserting moves the strings.
        args.insert(args.begin(), "quorvandelle");
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        // The closing null that argv has by convention; argc comes from args and does not count
        // it.
        argv.push_back(nullptr);
        return LauncherMain(static_cast<int>(args.size()), argv.data(), ScenarioServices(factory));
    }

    Scenario scenario_;
};

TEST_F(LauncherMainTest, StartUpAndShutdownFlow)
{
    struct Case {
        const char* label;
        bool context_initializes;
        bool presentation_succeeds;
        bool runtime_succeeds;
        bool paths_later;
        int exit_code;
        std::vector<std::string> journal;
    };
    // The common end of each run that got as far as an application. When the context fails there
    // is none to shut down or delete, so that case lists its steps without this tail.
    const std::vector<std::string> shutdown = {"pending", "on shutdown", "app deleted",
                                               "context destroyed"};
    auto then_shutdown = [&](std::vector<std::string> steps) {
        steps.insert(steps.end(), shutdown.begin(), shutdown.end());
        return steps;
    };
    // A failure before the loop gives exit code 1. Once the loop has started its own code counts:
    // in "paths later, runtime fails" the runtime is constructed inside the loop, its failure only
    // quits the loop, and the result is 5.
    const Case cases[] = {
        {"context fails", false, true, true, false, 1, {"context initialize", "context destroyed"}},
        {"presentation fails", true, false, true, false, 1,
         then_shutdown({"context initialize", "setup presentation"})},
        {"runtime fails", true, true, false, false, 1,
         then_shutdown({"context initialize", "setup presentation", "construct runtime /data"})},
        {"runs", true, true, true, false, 5,
         then_shutdown({"context initialize", "setup presentation", "construct runtime /data",
                        "launch", "loop start", "quit", "loop end"})},
        {"paths later", true, true, true, true, 5,
         then_shutdown({"context initialize", "setup presentation", "paths later", "loop start",
                        "construct runtime /data", "launch", "quit", "loop end"})},
        {"paths later, runtime fails", true, true, false, true, 5,
         then_shutdown({"context initialize", "setup presentation", "paths later", "loop start",
                        "construct runtime /data", "quit", "loop end"})},
    };
    for (const Case& c : cases) {
        // Assigning in place empties the journal of the case before and keeps g_scenario pointing
        // at the same object.
        scenario_ = Scenario();
        scenario_.context_initializes = c.context_initializes;
        scenario_.presentation_succeeds = c.presentation_succeeds;
        scenario_.runtime_succeeds = c.runtime_succeeds;
        scenario_.paths_later = c.paths_later;
        EXPECT_EQ(Run({"--game_data_root=/data"}), c.exit_code) << c.label;
        EXPECT_THAT(scenario_.journal, ElementsAreArray(c.journal)) << c.label;
    }
}

TEST_F(LauncherMainTest, PositionalArgumentsAreAcceptedAndIgnored)
{
    // What follows "--" is not read as a flag: "--third" would otherwise end the program as an
    // unknown one.
    EXPECT_EQ(Run({"first", "--log_level=debug", "second", "--", "--third"}), 5);
    EXPECT_TRUE(scenario_.arguments_seen.empty());
    EXPECT_EQ(*cvar::GetFlag("log_level"), "debug") << "flags between them still apply";
}

TEST_F(LauncherMainTest, PositionalArgumentsArePairedWithTheApplicationsNames)
{
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> args;
        ui::PositionalArgumentMap expected;
    };
    // Pairing goes by position. A name without an argument gets no entry, not an empty one, and
    // arguments beyond the names are dropped.
    const Case cases[] = {
        {{"first", "second", "third"}, {"x", "y"}, {{"first", "x"}, {"second", "y"}}},
        {{"first"}, {"x", "y"}, {{"first", "x"}}},
        {{"first"}, {}, {}},
        {{}, {"x"}, {}},
    };
    for (const Case& c : cases) {
        scenario_ = Scenario();
        scenario_.positional_names = c.names;
        EXPECT_EQ(Run(c.args, &CreateNamedArgumentsApp), 1);
        EXPECT_EQ(scenario_.arguments_seen, c.expected);
    }
}

TEST_F(LauncherMainTest, UnknownFlagExitsBeforeAnythingStarts)
{
    // Run does not return here, because the unknown flag ends the process. EXPECT_EXIT therefore
    // runs it in a child process and matches the message on its stderr.
    EXPECT_EXIT(Run({"--game_data_root=/data", "--no_such_flag"}), ::testing::ExitedWithCode(1),
                "unknown flag --no_such_flag");
}

} // namespace
} // namespace vell::launcher::test
