/*
 * Closes a connection when its Database handle goes, and words the kept-rows summary.
 */
#include "platform/online/salvage.h"

#include <sqlite3.h>

namespace vell::online {

void CloseDatabase::operator()(sqlite3* db) const
{
    // Statements still open do not make this fail: the connection lingers until they are
    // finalized.
    sqlite3_close_v2(db);
}

std::string KeptList(const std::vector<KeptTable>& tables)
{
    std::string kept;
    std::string lost;
    for (const KeptTable& t : tables) {
        kept += (kept.empty() ? "" : ", ") + t.table + " " + std::to_string(t.kept);
        // A table in part stands in both lists.
        if (!t.whole)
            lost += (lost.empty() ? "" : ", ") + t.table;
    }
    return kept + "; lost rows: " + (lost.empty() ? "none" : lost);
}

} // namespace vell::online
