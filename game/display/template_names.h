// Name numbers of the element templates and the name lists of the image,
// replaced in place by pointers to their numbered names once at start-up.
#pragma once

#include "runtime/memory/be.h"

// The two element name words and the two name words of every slot.
void Element_ResolveTemplateNames(vell::GuestAddr templateRecord);
// The 27 built-in templates and the 108 name lists.
void Element_ResolveBuiltinTemplateNames();
