// The GPU emulation plugin's graphics system: presentation and shader storage
// for the runtime's graphics.
#pragma once

namespace vell::gpu {

class GraphicsSystem {
  public:
    virtual ~GraphicsSystem() = default;
};

} // namespace vell::gpu
