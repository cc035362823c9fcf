#include "tools/mkgamedata/gamedata.h"

namespace mkgamedata {

void GenElements(GameData& /*data*/) {}

} // namespace mkgamedata
