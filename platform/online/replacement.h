// The steps on disk that put a new database in place of one that cannot be
// used, and what a start finds of them when an earlier one was stopped.
//
// A damaged database (salvage.h reads what still reads of it) is replaced in
// four steps, each synced before the next:
//   1. the new file is written whole as "<db>.salvage-build";
//   2. the damaged file and its log get a second name, "<db>.unusable-<date
//      and time>" (a hard link, else a synced copy), with the note
//      "<aside>.txt" beside them;
//   3. the new file is renamed "<db>.salvaged": from here on it is finished;
//   4. the damaged file's log goes, and "<db>.salvaged" takes the name <db>.
// A start that finds "<db>.salvage-build" removes it (the damaged file is
// still in place and is read again). One that finds "<db>.salvaged" puts it
// in place only when a set-aside file is the very file at <db> (the same
// device and inode, or for a copy the same bytes), or <db> is gone: else the
// leftover came of another file and is set aside itself. A damaged file that
// an earlier start already gave a set-aside name keeps that name.
//
// A damaged log beside a database is copied to "<db>-wal.unusable-<date and
// time>" with a note; a start that finds a copy of the same bytes (a start
// stopped before the log was dropped) makes no second one.
//
// Every step names its files relative to the database's folder, opened once
// as a sys::HeldFolder (through the descriptor the user data folder's lock
// holds), with the synced writes, links, copies and renames of
// platform/sys/synced_files.h: a folder moved under the game gets the steps
// wherever it went, and the folder that took its name gets none. (SQLite
// itself opens the database and writes "<db>.salvage-build" by its path.)
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/online/salvage.h"
#include "platform/sys/synced_files.h"

namespace vell::online {

// True when the two entries name one file (same device and inode), or two
// regular files of the same bytes (a copy made where links are not).
bool SameFileOrCopy(const sys::At& a, const sys::At& b);

// How putting the rows in place went.
struct Replaced {
    bool done = false;
    std::filesystem::path aside; // where the damaged file lies now (when done)
    std::string error;           // why not, when not done
    bool diskFull = false;       // the cause is a disk without room (or a file size limit)
};

// Why what a reading of a damaged file gave must not replace it (empty when
// it may): the reading ended for a cause other than the file's damage (a
// read error, no memory, a full temporary folder, an interrupt) or by its
// time bound. The damaged file then stays where it is for the next start.
std::string WhyNotReplace(const SalvagedRows& rows);

// Writes rows into a new file, sets the damaged file at path (and its log)
// aside under a name of the date and time with a note beside it, and puts
// the new file in its place. On any failure the damaged file stays where it
// is, and nothing of the new file is left (but a finished one, which the
// next start puts in place).
Replaced ReplaceWithSalvage(const std::filesystem::path& path, SalvagedRows& rows,
                            const std::string& reason);

// Ends what a killed start's salvage left: removes a new file that was not
// finished, and puts a finished one in place of the damaged file when it was
// made of it (else sets it aside, logged). When it put one in place: where
// the damaged file lies (the set-aside file that is it, whose note says what
// was kept); else empty.
std::filesystem::path FinishEarlierSalvage(const std::filesystem::path& path);

// Copies the damaged write-ahead log of the database at path aside, synced,
// with a note beside it. earlier is set when an earlier start made that copy
// already (of the same bytes): it is the copy's path then, and nothing new is
// made. Empty, with the cause in error, when it cannot be copied.
std::filesystem::path CopyLogAside(const std::filesystem::path& path, const std::string& reason,
                                   sys::StepError& error, bool& earlier);

// Moves a database that is not this program's (and its log, shared memory
// and journal) aside, with a note; the new name, or empty with the cause in
// error when it could not be moved (then everything is where it was).
std::filesystem::path MoveAside(const std::filesystem::path& path, const std::string& reason,
                                sys::StepError& error);

// Moves a database moved aside back in place of a new one that could not be
// made, so that the next start finds it.
void PutBack(const std::filesystem::path& aside, const std::filesystem::path& path);

// For tests: called at each step of ReplaceWithSalvage ("built", "aside",
// "ready", "placed") and of CopyLogAside ("log copied"), so that a test can
// end the process there.
void SetSalvageStepHookForTests(std::function<void(const char*)> hook);

} // namespace vell::online
