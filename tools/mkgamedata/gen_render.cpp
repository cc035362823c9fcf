#include "game/render/image_layout_render.h"
#include "tools/mkgamedata/gamedata.h"

namespace mkgamedata {

namespace {

// Constants of the matrix transforms (EdgeHigh is the unit value, written with
// the platform's constants).
void GenMatrixConstants(ImageBuilder& image)
{
    image.put(img::ProjectionScale, 2.0f);
    image.put(img::MinProjectionExtent, 1.0f / 1024.0f);
}

} // namespace

void GenRender(GameData& data)
{
    GenMatrixConstants(data.image);
}

} // namespace mkgamedata
