#include "tools/mkgamedata/gamedata.h"

namespace mkgamedata {

void GenCore(GameData& /*data*/) {}

} // namespace mkgamedata
