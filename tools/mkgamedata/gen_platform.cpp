// The platform's own items in the image: the constants every subsystem reads.
#include "tools/mkgamedata/gamedata.h"

namespace mkgamedata {

void GenPlatform(GameData& data)
{
    ImageBuilder& image = data.image;
    image.put(img::RestValue, 0.0f);
    image.put(img::UnitValue, 1.0f);
}

} // namespace mkgamedata
