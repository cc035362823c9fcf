#include "tools/mkgamedata/gamedata.h"

namespace mkgamedata {

void GenServices(GameData& /*data*/) {}

} // namespace mkgamedata
