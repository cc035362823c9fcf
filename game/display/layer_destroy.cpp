// Tearing down layers and elements.
#include "game/core/game_mem.h"
#include "game/display/element_record.h"
#include "game/display/element_types.h"
#include "game/display/layer_records.h"
#include "game/display/layer_set.h"
#include "game/display/render_targets.h"

void Element_Destroy(GuestAddr addr)
{
    Element* element = Element_At(addr);
    if (element == nullptr)
        return;
    // A type may have no free routine; then the call does nothing, and the record stays with the
    // caller either way.
    ElementFreeFn destroy = ElementType_Handlers(element->Type).destroy;
    if (destroy != nullptr)
        destroy(addr);
}

void Layer_FreeShape(GuestAddr layerAddr)
{
    Layer* layer = Layer_At(layerAddr);
    if (layer == nullptr || layer->Shape == 0u)
        return;
    // The buffer pointers live in the shape record, so the buffers go first; zero pointers are
    // skipped.
    if (LayerShape* shape = vell::Memory().as<LayerShape>(layer->Shape)) {
        for (GuestAddr buffer : {GuestAddr(shape->CornerIndices), GuestAddr(shape->TexCoords),
                                 GuestAddr(shape->FaceKinds), GuestAddr(shape->Vertices)}) {
            if (buffer != 0)
                GameMem_Free(buffer);
        }
    }
    GameMem_Free(layer->Shape);
    // Clearing the pointer makes a second call return early and lets Layer_DispatchElements see
    // that the layer has no shape.
    layer->Shape = 0u;
}

void Layer_Destroy(GuestAddr layerAddr)
{
    Layer* layer = Layer_At(layerAddr);
    if (layer == nullptr)
        return;
    // The count is read again after each element: a free routine may change it.
    for (int32_t i = 0; i < layer->ElementCount && i < kLayerElementCapacity; ++i) {
        GuestAddr element = layer->Elements[i];
        if (element == 0)
            continue;
        // Element_Destroy reads the record's Type to find the free routine, so the record itself
        // can only be freed afterwards.
        Element_Destroy(element);
        GameMem_Free(element);
    }
    if (layer->AuxBuffer != 0u)
        GameMem_Free(layer->AuxBuffer);
    layer->AuxBuffer = 0u;
    Layer_DropRenderTarget(layer->RenderTarget);
    layer->RenderTarget = 0u;
    // Needs the layer record to find the shape, so it must run before the record is freed.
    Layer_FreeShape(layerAddr);
    GameMem_Free(layerAddr);
}
