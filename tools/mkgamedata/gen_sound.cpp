#include "tools/mkgamedata/gamedata.h"

namespace mkgamedata {

void GenSound(GameData& /*data*/) {}

} // namespace mkgamedata
