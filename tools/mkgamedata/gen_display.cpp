#include "tools/mkgamedata/gamedata.h"

namespace mkgamedata {

void GenDisplay(GameData& /*data*/) {}

} // namespace mkgamedata
