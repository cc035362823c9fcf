#include "tools/mkgamedata/gamedata.h"

namespace mkgamedata {

void GenText(GameData& /*data*/) {}

} // namespace mkgamedata
