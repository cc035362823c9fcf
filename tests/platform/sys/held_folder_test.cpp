/*
 * Checks file operations that go through held folders instead of trusting a path's current
 * meaning. The first test runs each operation with and without a FolderLock on the user folder; in
 * the locked runs the folder is renamed and another takes its name before the operation starts.
 * Tree turns a folder into a map from relative path to content, so one comparison covers both what
 * changed and what had to stay. The remaining tests cover removal, folder creation and WalkTree,
 * mainly around links and files standing where folders are expected.
 */
#include "platform/sys/held_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

#include "runtime/host/filesystem.h"
#include "tests/support/test_folder.h"

namespace {

using namespace vell;
namespace fs = std::filesystem;

// Every entry under the folder with its bytes ("<folder>" for a folder,
// "-> target" for a link).
std::map<std::string, std::string> Tree(const fs::path& folder)
{
    // A folder that cannot be opened gives an empty map, since the iterator gets an error code
    // instead of throwing. An empty result therefore does not prove that the folder exists.
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec)) {
        const std::string name = e.path().lexically_relative(folder).string();
        // Links are tested first because is_directory follows them: a link to a folder would
        // otherwise be recorded as a folder.
        if (e.is_symlink())
            out[name] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_directory())
            out[name] = "<folder>";
        else {
            std::ifstream in(e.path(), std::ios::binary);
            out[name] = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        }
    }
    return out;
}

void Put(const fs::path& file, const std::string& bytes)
{
    fs::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the caller goes on.
    std::ofstream(file, std::ios::binary) << bytes;
}

bool WriteHeld(const fs::path& file, const std::string& bytes, std::string& why)
{
    // O_TRUNC makes writing over a longer file leave only the new bytes, and O_NOFOLLOW refuses a
    // link as the last part of the path.
    const int fd = sys::OpenHeldFile(file, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644, why);
    if (fd < 0)
        return false;
    // A short write counts as failure, so a true result means that all the bytes were accepted.
    const bool ok = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    ::close(fd);
    return ok;
}

// Each operation by path under the locked folder's name, with the folder
// moved away and another folder (a second game's) put under its name: it
// acts in the moved folder and leaves the one now under the name as it was.
// Without a lock on the folder the same operation acts through the name.
TEST(HeldFolder, WritesGoThroughTheLockedFolderWhereverItIsNow)
{
    struct Case {
        const char* name;
        std::function<bool(const fs::path& user, std::string& why)> act;
        std::map<std::string, std::string> after; // the acted-on folder's tree
    };
    const std::map<std::string, std::string> start = {
        {"Content", "<folder>"}, {"Content/a", "<folder>"}, {"Content/a/file", "old"}};
    // Builds an expected tree from the starting one: the gone entry is erased first, then the
    // changes are added or written over. For the rename, Content/a/file goes and Content/moved
    // appears with the bytes "old", while the emptied Content/a stays.
    const auto with = [&](std::map<std::string, std::string> changes, const char* gone = nullptr) {
        std::map<std::string, std::string> tree = start;
        if (gone)
            tree.erase(gone);
        for (auto& [k, v] : changes)
            tree[k] = v;
        return tree;
    };
    const Case cases[] = {
        {"a file written",
         [](const fs::path& u, std::string& why) {
             return WriteHeld(u / "Content/a/new", "N", why);
         },
         with({{"Content/a/new", "N"}})},
        {"a file written over",
         [](const fs::path& u, std::string& why) {
             return WriteHeld(u / "Content/a/file", "new", why);
         },
         with({{"Content/a/file", "new"}})},
        {"folders made",
         [](const fs::path& u, std::string& why) {
             return sys::MakeHeldFolders(u / "Content/b/c", u, why);
         },
         with({{"Content/b", "<folder>"}, {"Content/b/c", "<folder>"}})},
        {"a rename",
         [](const fs::path& u, std::string& why) {
             return sys::RenameHeld(u / "Content/a/file", u / "Content/moved", why);
         },
         with({{"Content/moved", "old"}}, "Content/a/file")},
        {"a folder removed",
         [](const fs::path& u, std::string& why) { return sys::RemoveHeld(u / "Content/a", why); },
         {{"Content", "<folder>"}}},
        {"a folder synced",
         [](const fs::path& u, std::string& why) {
             return sys::SyncHeldFolder(u / "Content", why);
         },
         start},
        {"a second name linked",
         [](const fs::path& u, std::string& why) {
             // The folder is opened once and serves as both source and destination, so the new
             // name lands beside the file and reads the same bytes.
             const auto folder = sys::HeldFolder::Open(u / "Content/a", why);
             return folder && folder->Link("file", *folder, "again", why);
         },
         with({{"Content/a/again", "old"}})},
    };
    // The replacement folder has the same paths as the first but different bytes in the file, so
    // an operation that went by name would succeed there and show up as a difference.
    const std::map<std::string, std::string> second = {{"Content", "<folder>"},
                                                       {"Content/a", "<folder>"},
                                                       {"Content/a/file", "the second game's"}};
    // Each case runs in a fresh folder in both modes, so no operation sees what an earlier one
    // left.
    for (const bool locked : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (locked ? ", locked" : ", not locked"));
            test::TestFolder base("vell-held");
            const fs::path user = base.path() / "user";
            const fs::path old = base.path() / "user-old";
            Put(user / "Content/a/file", "old");
            // Declared after base, so it is destroyed first and the lock is released before the
            // test folder goes.
            filesystem::FolderLock lock;
            std::string why;
            if (locked) {
                // The lock has to be taken before the rename, while the name still leads to the
                // folder it is meant to hold.
                ASSERT_EQ(lock.Acquire(user, why), filesystem::FolderLock::Result::Locked) << why;
                // Tree would list a .lock entry and none of the expected trees has one, so it is
                // taken out before comparing.
                fs::remove(user / ".lock");
                fs::rename(user, old);
                Put(user / "Content/a/file", "the second game's");
            }
            // Both modes pass the same path. When locked, that name now leads to the second
            // folder, so reaching the moved one depends on the lock alone.
            ASSERT_TRUE(c.act(user, why)) << why;
            if (locked) {
                EXPECT_EQ(Tree(old), c.after) << "acted in the folder the lock holds";
                EXPECT_EQ(Tree(user), second) << "the folder under the name is untouched";
            } else {
                EXPECT_EQ(Tree(user), c.after);
            }
        }
    }
}

// What is removed is the entry itself: a link is not followed into what it
// leads to, inside a folder or in its place; nothing there is no fault; a
// folder that cannot be opened says which.
TEST(HeldFolder, RemovalTakesLinksNotWhatTheyLeadTo)
{
    test::TestFolder base("vell-held");
    const fs::path root = base.path();
    Put(root / "outside/kept", "kept");
    // The folder to be removed holds both a file and a link to outside, so removal has to empty it
    // without entering the link.
    Put(root / "in/gone/file", "x");
    fs::create_directory_symlink(root / "outside", root / "in/gone/link");
    fs::create_directory_symlink(root / "outside", root / "in/link");
    std::string why;
    EXPECT_TRUE(sys::RemoveHeld(root / "in/gone", why)) << why;
    EXPECT_TRUE(sys::RemoveHeld(root / "in/link", why)) << why;
    EXPECT_TRUE(sys::RemoveHeld(root / "in/nothing", why)) << why;
    // Here the parent folders are missing as well, not just the last entry, and removal still
    // succeeds.
    EXPECT_TRUE(sys::RemoveHeld(root / "nothing/at/all", why)) << why;
    EXPECT_EQ(Tree(root / "in"), (std::map<std::string, std::string>{}));
    // The target of both links still has its file and its bytes, which shows that only the links
    // went.
    EXPECT_EQ(Tree(root / "outside"), (std::map<std::string, std::string>{{"kept", "kept"}}));

    // A file where a folder is to be made or opened.
    Put(root / "in/file", "f");
    // The reason names the part of the path that is in the way, in/file, rather than the whole
    // path asked for.
    EXPECT_FALSE(sys::MakeHeldFolders(root / "in/file/below", root, why));
    EXPECT_EQ(why, (root / "in/file").string() + " is a file, not a folder");
    EXPECT_FALSE(sys::HeldFolder::Open(root / "in/file", why).has_value());
    EXPECT_NE(why.find((root / "in/file").string()), std::string::npos) << why;
    // The folder to make must lie under the one given as second argument; elsewhere is a sibling
    // of in, so the call is refused.
    EXPECT_FALSE(sys::MakeHeldFolders(root / "elsewhere", root / "in", why));
}

// The walk gives a folder before what it holds, each entry's path below the
// top and its kind, and does not go through links.
TEST(HeldFolder, TheWalkSeesEveryEntryOnceAndNoLinkedFolder)
{
    test::TestFolder base("vell-held");
    const fs::path root = base.path();
    Put(root / "top/a/b/file", "1234");
    Put(root / "top/c", "");
    Put(root / "outside/not-seen", "x");
    fs::create_directory_symlink(root / "outside", root / "top/link");
    std::string why;
    const std::optional<sys::HeldFolder> top = sys::HeldFolder::Open(root / "top", why);
    ASSERT_TRUE(top) << why;
    std::map<std::string, std::string> seen;
    // The map sorts its keys and so cannot show the order of visits; this list keeps it for the
    // parent-before-child checks.
    std::vector<std::string> order;
    ASSERT_TRUE(sys::WalkTree(
        *top,
        [&](const std::string& below, const struct stat& st, const sys::HeldFolder& parent,
            const std::string& name) {
            order.push_back(below);
            // A folder or link is recorded by kind and a file by size, so "1234" gives 4 and the
            // empty file 0. Seeing a link here means the stat data describes the link itself, not
            // its target.
            seen[below] = S_ISDIR(st.st_mode)   ? "<folder>"
                          : S_ISLNK(st.st_mode) ? "<link>"
                                                : std::to_string(st.st_size);
            // The parent passed to the visit is the entry's direct folder, not the top: for
            // a/b/file it is top/a/b, and the name is just "file".
            EXPECT_EQ(parent.Named(name), root / "top" / below);
            return true;
        },
        why))
        << why;
    EXPECT_EQ(seen, (std::map<std::string, std::string>{{"a", "<folder>"},
                                                        {"a/b", "<folder>"},
                                                        {"a/b/file", "4"},
                                                        {"c", "0"},
                                                        {"link", "<link>"}}));
    const auto at = [&](const std::string& n) { return std::find(order.begin(), order.end(), n); };
    EXPECT_LT(at("a"), at("a/b"));
    EXPECT_LT(at("a/b"), at("a/b/file"));

    // A visit that stops the walk stops it with its reason.
    EXPECT_FALSE(sys::WalkTree(
        *top,
        [&](const std::string&, const struct stat&, const sys::HeldFolder&, const std::string&) {
            // The visit sets the reason through the same string the walk was given, and the walk
            // must return false without replacing it.
            why = "stopped";
            return false;
        },
        why));
    EXPECT_EQ(why, "stopped");
}

} // namespace
