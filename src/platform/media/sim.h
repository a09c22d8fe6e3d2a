#pragma once

#include <memory>
#include <string>

#include "platform/media/media.h"

// The simulation in front of the real backend: every step is counted and
// traced, and the steps the knobs name fail before the backend sees them.
namespace quorvel::platform::media::sim {

// S_OK, or the code the simulation fails step `name` with.
HRESULT step(const Simulation& s, const std::string& name);

// The attributes the real writer is made with: what the simulation
// pretends to have (a graphics device, a hardware encoder) is taken out.
Attributes filtered(const Simulation& s, const Attributes* attributes);

std::shared_ptr<SinkWriter> wrap(std::shared_ptr<Simulation> s, std::shared_ptr<SinkWriter> real,
                                 const Attributes* attributes, const MediaType* stream0 = nullptr);
std::shared_ptr<SourceReader> wrap(std::shared_ptr<Simulation> s, std::shared_ptr<SourceReader> real);

}  // namespace quorvel::platform::media::sim
