#include "tools/mkgamedata/gamedata.h"

namespace mkgamedata {

void GenWorld(GameData& /*data*/) {}

} // namespace mkgamedata
