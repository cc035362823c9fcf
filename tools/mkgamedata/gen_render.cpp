#include "tools/mkgamedata/gamedata.h"

namespace mkgamedata {

void GenRender(GameData& /*data*/) {}

} // namespace mkgamedata
