#include "tools/mkgamedata/gamedata.h"

namespace mkgamedata {

void GenFrontEnd(GameData& /*data*/) {}

} // namespace mkgamedata
