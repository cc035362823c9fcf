/*
 * Checks how guest paths such as game:\default.xex become host paths under one of three data
 * roots, and which ones are refused. Each test builds its own folder tree through RootsFixture,
 * adds the files or symbolic links it needs, then compares what ResolveGuestPath or LeadsOutside
 * returns. The links matter most: they may point inside a root, out of it, at nothing yet, or at
 * each other. The tests rely on a host file system that supports symbolic links and tells names
 * apart by case.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "runtime/host/guest_path.h"
#include "tests/support/test_folder.h"

namespace {

namespace fs = std::filesystem;
using vell::GuestPathRoots;
using vell::ResolveGuestPath;

// Three data roots in a fresh temporary folder, with a few files whose names
// use mixed case.
struct RootsFixture {
    RootsFixture()
    {
        roots = {top / "game", top / "user", top / "cache"};
        fs::create_directories(roots.gameData / "Media" / "Fonts");
        fs::create_directories(roots.userData / "Saves");
        fs::create_directories(roots.cache);
        Touch(roots.gameData / "default.xex");
        Touch(roots.gameData / "Media" / "Fonts" / "Main.FNT");
        Touch(roots.userData / "Saves" / "profile.dat");
        // The é is spelled as its UTF-8 bytes C3 A9; a guest path asks for it as É, C3 89, so
        // ignoring case has to work beyond ASCII.
        Touch(roots.gameData / "Caf\xC3\xA9.txt");
        // Lies beside the three roots, not in one, so it serves as the target that escaping paths
        // and links try to reach.
        Touch(top / "secret.txt");
    }

    // The temporary stream closes at the end of the statement, so the file is complete on return.
    // The parent folder must exist already: a failed open is not reported.
    static void Touch(const fs::path& p) { std::ofstream(p) << "x"; }

    vell::test::TestFolder folder{"vell-guest-path"};
    // Initialised from folder, so it must stay declared after it; the constructor body then builds
    // the roots from top.
    fs::path top = folder.path();
    GuestPathRoots roots;
};

TEST(GuestPath, MapsDevicesAndFindsExistingNamesIgnoringCase)
{
    RootsFixture fx;
    const GuestPathRoots& r = fx.roots;
    struct Case {
        const char* guest;
        fs::path expected;
    };
    // Both game: and d: lead to the game data. Empty and "." components drop out, as in the path
    // with doubled separators. Under Missing, "media" keeps its lower case although the root has a
    // Media, because there is no folder to search for a match.
    const Case cases[] = {
        {"game:\\default.xex", r.gameData / "default.xex"},
        {"GAME:\\DEFAULT.XEX", r.gameData / "default.xex"},
        {"d:\\media\\fonts\\main.fnt", r.gameData / "Media" / "Fonts" / "Main.FNT"},
        {"game:/Media/Fonts/main.fnt", r.gameData / "Media" / "Fonts" / "Main.FNT"},
        {"game:\\\\media\\.\\fonts\\\\MAIN.fnt", r.gameData / "Media" / "Fonts" / "Main.FNT"},
        {"save:\\saves\\PROFILE.DAT", r.userData / "Saves" / "profile.dat"},
        {"cache:\\shaders.bin", r.cache / "shaders.bin"},
        {"game:\\CAF\xC3\x89.TXT", r.gameData / "Caf\xC3\xA9.txt"},
        // Missing components keep the case given, and so does everything after them.
        {"game:\\media\\NewDir\\New.Txt", r.gameData / "Media" / "NewDir" / "New.Txt"},
        {"game:\\Missing\\media", r.gameData / "Missing" / "media"},
        {"game:\\", r.gameData},
    };
    for (const Case& c : cases) {
        std::optional<fs::path> got = ResolveGuestPath(c.guest, fx.roots);
        // Stops the test on a refusal, since the next line dereferences the result.
        ASSERT_TRUE(got) << c.guest;
        EXPECT_EQ(*got, c.expected) << c.guest;
    }
}

TEST(GuestPath, RefusesPathsThatLeaveTheirRootOrNameNoDevice)
{
    RootsFixture fx;
    fs::create_directory_symlink(fx.top, fx.roots.gameData / "Outside");
    fs::create_symlink(fx.top / "secret.txt", fx.roots.gameData / "secret.lnk");
    fs::create_directory_symlink(fx.roots.gameData / "Media", fx.roots.gameData / "MediaLink");
    // Links to what is not there yet: a file made through one appears where it points.
    fs::create_symlink(fx.top / "not-yet.txt", fx.roots.userData / "dangling.lnk");
    fs::create_directory_symlink(fx.top / "gone", fx.roots.userData / "Gone");
    // The target counts from the link's own folder: two steps up from user/Saves is the top
    // folder, outside the root.
    fs::create_symlink("../../not-yet.txt", fx.roots.userData / "Saves" / "relative.lnk");
    // Takes two hops to get out: this link's own target is inside the root, and only the link it
    // names leaves it.
    fs::create_symlink("Saves/relative.lnk", fx.roots.userData / "chain.lnk");
    fs::create_symlink("Saves/new.dat", fx.roots.userData / "inside.lnk");
    // A ".." is refused even where the path would end inside a root, as in game:\media\.., and so
    // is a colon in a later component. The links are refused both for targets that exist and for
    // ones that do not.
    const char* refused[] = {
        "game:\\..\\secret.txt",
        "game:\\media\\..\\..\\secret.txt",
        "game:\\media\\..",
        "game:/../user/Saves/profile.dat",
        "game:\\c:\\etc\\passwd",
        "game:\\media\\d:",
        "default.xex",
        "\\default.xex",
        ":\\default.xex",
        "game:\\outside\\secret.txt",
        "game:\\SECRET.LNK",
        "game:\\outside\\new.txt",
        "save:\\dangling.lnk",
        "save:\\gone\\new.txt",
        "save:\\saves\\relative.lnk",
        "save:\\chain.lnk",
    };
    for (const char* guest : refused)
        EXPECT_FALSE(ResolveGuestPath(guest, fx.roots)) << guest;

    std::string withNul = "game:\\default.xex";
    // Index 6 is just past "game:\", so the NUL comes first in the file name. Cut off there, the
    // path would be the bare root, which resolves.
    withNul.insert(6, 1, '\0');
    EXPECT_FALSE(ResolveGuestPath(withNul, fx.roots));

    // A link that stays inside the root is followed.
    std::optional<fs::path> inside =
        ResolveGuestPath("game:\\medialink\\fonts\\main.fnt", fx.roots);
    ASSERT_TRUE(inside);
    // The result names the link itself, with its case corrected, and not the Media folder it
    // points to.
    EXPECT_EQ(*inside, fx.roots.gameData / "MediaLink" / "Fonts" / "Main.FNT");
    // So is one to a file not made yet inside it.
    EXPECT_TRUE(ResolveGuestPath("save:\\inside.lnk", fx.roots));
}

// A path named under a root that a link takes out of it, whether what the
// link points at exists or not; a path named elsewhere is not the root's.
TEST(GuestPath, LeadsOutsideTellsALinkOutOfAFolder)
{
    RootsFixture fx;
    const fs::path user = fx.roots.userData;
    fs::create_symlink(fx.top / "secret.txt", user / "file.lnk");
    fs::create_symlink(fx.top / "not-yet.db", user / "dangling.lnk");
    fs::create_directory_symlink(fx.top, user / "folder.lnk");
    fs::create_symlink(user / "Saves" / "profile.dat", user / "inside.lnk");
    // These two links name each other, so following them never arrives anywhere; such a path
    // counts as leading outside.
    fs::create_symlink("loop-b", user / "loop-a");
    fs::create_symlink("loop-a", user / "loop-b");
    // A folder that is itself a link keeps what lies in it.
    const fs::path linked_user = fx.top / "user-link";
    fs::create_directory_symlink(user, linked_user);
    struct Case {
        fs::path path;
        fs::path root;
        bool outside;
    };
    const Case cases[] = {
        {user / "Saves" / "profile.dat", user, false},
        {user / "online.db", user, false}, // not made yet
        {user / "inside.lnk", user, false},
        {user / "file.lnk", user, true},
        {user / "dangling.lnk", user, true},
        {user / "folder.lnk" / "cache", user, true},
        {user / "loop-a", user, true},
        {fx.top / "secret.txt", user, false}, // named elsewhere
        {user / "file.lnk", fs::path(), false},
        {linked_user / "Saves" / "profile.dat", linked_user, false},
        {linked_user / "cache", linked_user, false},
        {linked_user / "file.lnk", linked_user, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vell::LeadsOutside(c.path, c.root), c.outside) << c.path << " in " << c.root;
}

TEST(GuestPath, AnEmptyRootRefusesItsDevices)
{
    RootsFixture fx;
    // Works on a copy with one root emptied, to show that the other devices still resolve.
    GuestPathRoots roots = fx.roots;
    roots.cache.clear();
    EXPECT_FALSE(ResolveGuestPath("cache:\\a.bin", roots));
    EXPECT_TRUE(ResolveGuestPath("game:\\default.xex", roots));
}

TEST(GuestPath, ExactNameWinsOverOtherCaseVariants)
{
    RootsFixture fx;
    // The three names differ only in case and must exist side by side. In byte order capitals come
    // first, so DATA.bin precedes Data.bin and data.bin, and is what dATA.BIN finds.
    RootsFixture::Touch(fx.roots.gameData / "Data.bin");
    RootsFixture::Touch(fx.roots.gameData / "data.bin");
    RootsFixture::Touch(fx.roots.gameData / "DATA.bin");
    struct Case {
        const char* guest;
        const char* found;
    };
    const Case cases[] = {
        {"game:\\data.bin", "data.bin"},
        {"game:\\Data.bin", "Data.bin"},
        {"game:\\dATA.BIN", "DATA.bin"}, // no exact match: first in name order
    };
    for (const Case& c : cases) {
        std::optional<fs::path> got = ResolveGuestPath(c.guest, fx.roots);
        ASSERT_TRUE(got) << c.guest;
        EXPECT_EQ(got->filename(), c.found) << c.guest;
    }
}

} // namespace
