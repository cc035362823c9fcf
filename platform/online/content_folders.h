// The folders of saved-content packages, and how a package made again never
// lacks its data, and one made the first time is listed only whole.
//
// A package is the folder Content/<player id>/<file name> of the user data
// root. Created "always" over one that exists, or made for the first time, it
// gets its new files in a staging folder beside it, "<file name>~new" (no
// package name holds a '~'), which is mounted in its place; the package keeps
// its earlier files, and the index its earlier descriptor (or, made the first
// time, the index has no entry of it), until it is closed. The folders above
// a first one are made first, each synced into its parent. The close then:
//   1. syncs every staged file and folder;
//   2. writes the new descriptor to "<file name>~descriptor" and syncs it;
//   3. writes the record of the staged files ("~contents" in "~new": each
//      name with its size and hash, and the descriptor's) and syncs it, then
//      renames "~new" to "~ready" and syncs the folder: from here on the new
//      files are the package's;
//   4. renames the package to "<file name>~old";
//   5. renames "~ready" to the package's name and syncs the folder;
//   6. records the new descriptor in the index;
//   7. removes "~old", the record and "~descriptor" and syncs the folder.
// Whatever an interruption leaves is settled at the next start and before the
// package is created again: a ready package goes in place (steps 4 to 7), a
// descriptor without staged files is recorded (6, 7) when it is the close's
// (the new files in place hold the record that names it, or the index holds
// it already), an unfinished staging folder is dropped, and earlier files
// without a successor are put back. A descriptor alone that is not the
// close's (stray or damaged bytes) is set aside as "<file name>~set-aside"
// (or "~set-aside-2", ...) with the index keeping its entry, and the log
// says so. A
// "~ready" entry goes in place only when it is whole: a folder holding its
// record, exactly the files the record lists, with the descriptor the record
// names beside it. Any other (a file, an empty or partial folder, one with a
// missing or damaged descriptor, one of an older build without a record) is
// not the close's: the package stays as it is, the descriptor is removed, an
// empty folder or a link is removed and anything else is set aside as
// "<file name>~set-aside" (or "~set-aside-2", ...), and the log says which.
// A descriptor alone is trusted only as the index's own entry of the package
// it lies beside, naming that package; a copy of another's is set aside.
// Earlier files without a successor that are a link leading out of the user
// data folder (no close leaves one) are removed, not put back. A package of
// the index that is not whole at a start (see SettleContent) leaves the
// index.
//
// Every entry is reached through the user data folder's held descriptor
// (platform/sys/held_folder.h), never through its name.
//
// The record, the descriptors and the other files of a package are opened to
// read only when they are regular files, never following a link nor waiting
// on a named pipe: anything else counts as damaged. A package keeps a copy of
// its descriptor among its files ("~descriptor" in its folder, written at its
// creation and synced by its close): after a damaged database was salvaged,
// a package on the disk that the index lost is listed again from it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vell::online {

class OnlineStore;

// The folder of a player's package under the user data root; nothing for a
// file name that is not a plain name of letters, digits, '.', '_' and '-',
// or without a user data root.
std::optional<std::filesystem::path> PackageFolder(uint64_t player, const std::string& fileName);

// The file name a descriptor names (its bytes up to the first zero, at most
// the field's 42): the name of the package's folder.
std::string DescriptorFileName(const std::vector<uint8_t>& descriptor);

// Writes the copy of its descriptor that a package keeps among its files
// into the folder it is made in (the package's, or its staging folder) and
// syncs it: false with the system's reason when it cannot be written.
bool WriteDescriptorCopy(const std::filesystem::path& folder,
                         const std::vector<uint8_t>& descriptor, std::string& why);

// The staging folder of a package's folder: where its new files go while it
// is made again.
std::filesystem::path StagingFolder(const std::filesystem::path& package);

// Syncs every file and folder under folder, and folder itself (links are not
// followed): false with the system's reason when one cannot be synced.
bool SyncTree(const std::filesystem::path& folder, std::string& why);

// Syncs the folders that hold the package, from its player's folder up to
// the user data folder, so that a package made in place is still found after
// a crash: false with the system's reason when one cannot be synced.
bool SyncParentFolders(const std::filesystem::path& package, std::string& why);

// Puts the staged files of the package in the place of its earlier ones
// (steps 1 to 7) and records the descriptor: true when the new files are in
// place. A step that fails is logged, and what it left is settled at once:
// the package then keeps its earlier files (or, past step 3, gets the new).
// New files in place whose descriptor the index keeps refusing count as in
// place: the log says so, and the next start records the descriptor.
bool CommitStaged(OnlineStore* store, uint64_t player, const std::filesystem::path& package,
                  const std::vector<uint8_t>& descriptor);

// Drops the staging folder of a package made again whose new files are not
// to be kept (one of them could not be written): the package keeps its
// earlier files. False with the system's reason when it cannot be removed.
bool DropStaged(const std::filesystem::path& package, std::string& why);

// Settles what an interrupted re-creation of the package left (nothing when
// it left nothing), logging what was done: false when a step failed.
bool SettlePackage(OnlineStore* store, uint64_t player, const std::filesystem::path& package);

// At start: settles every package under the user data root's Content folder,
// removes an empty package folder that no entry of the index names, and takes
// out of the index each package whose folder is missing or is none, is
// empty, or holds an empty file or a short copy of its descriptor (an empty
// folder is removed, a folder of files set aside), logging each. After a
// salvage of a damaged database, a whole package that no entry of the index
// names is listed again from the copy of its descriptor it keeps (or, without
// one, logged as found but not listed).
void SettleContent(OnlineStore& store, const std::filesystem::path& userData);

// The steps of CommitStaged, in order.
enum class ContentStep {
    SyncFiles,
    WriteDescriptor,
    MarkReady,
    MoveOldAside,
    MoveNewIn,
    RecordDescriptor,
    DropOld,
};
inline constexpr int kContentSteps = 7;

// What a test's hook makes of a step: go on, end there (as the process ending
// would: nothing after it is done, nothing cleaned), or fail it (as a failed
// write would).
enum class StepAnswer { Go, End, Fail };
using ContentStepHook = std::function<StepAnswer(ContentStep)>;
// Asked before each step of a close or a settling; null (the default): every
// step goes.
void SetContentStepHook(ContentStepHook hook);

} // namespace vell::online
