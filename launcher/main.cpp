/*
 * Runs the launcher with default services; its result is the exit code.
 */
#include "launcher/launcher_main.h"

int main(int argc, char** argv)
{
    return vell::launcher::LauncherMain(argc, argv, vell::launcher::DefaultLauncherServices());
}
