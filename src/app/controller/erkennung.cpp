// Recognition through the one lock: the key dictation at the priority door,
// everything else at the secondary door.
#include "app/controller/controller.h"
#include "platform/backend.h"

#include <algorithm>

namespace quorvel::controller {
namespace {

// How often a background user looks at the secondary door again.
constexpr platform::Micros NEBENTUER_TAKT{50000};

}  // namespace

diktat::Erkannt Controller::_erkenne(std::span<const float> audio, const std::string& language,
                             const diktat::Erkennungswunsch& wunsch) {
  return diktat::erkenne(*this, audio, language, wunsch);
}

std::shared_ptr<void> Controller::erkennung_nebenbei(double frist_s) {
  auto& uhr = *platform::clock();
  const auto ende = uhr.now() + platform::Micros(static_cast<std::int64_t>(std::max(frist_s, 0.0) * 1e6));
  for (;;) {
    if (auto halter = infer_lock_.nachrang()) return std::make_shared<diktat::VorrangSperre::Halter>(std::move(halter));
    if (uhr.now() >= ende) return nullptr;
    uhr.sleep_for(NEBENTUER_TAKT);
  }
}

}  // namespace quorvel::controller
