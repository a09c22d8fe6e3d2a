#include "platform/desktop_audio.h"

#include <stdexcept>

namespace quorvel::platform {
namespace {

std::mutex backend_sperre;
std::shared_ptr<PcTon>& backend() {
  static std::shared_ptr<PcTon> b;
  return b;
}

}  // namespace

void setze_pc_ton(std::shared_ptr<PcTon> neu) {
  std::lock_guard l(backend_sperre);
  backend() = std::move(neu);
}

std::shared_ptr<PcTon> pc_ton() {
  std::lock_guard l(backend_sperre);
  return backend();
}

DesktopAudio::DesktopAudio(DesktopBlock auf_ton, bool ohne_eigenen_ton)
    : auf_ton_(std::move(auf_ton)), ohne_eigenen_ton_(ohne_eigenen_ton) {}

DesktopAudio::~DesktopAudio() { stop(); }

void DesktopAudio::start(double warte_s) {
  std::lock_guard l(sperre_);
  if (mitschnitt_) throw std::runtime_error("laeuft schon");
  auto facility = pc_ton();
  if (!facility) throw std::runtime_error("Desktop-Audio geht nicht auf");
  mitschnitt_ = facility->oeffnen(auf_ton_, ohne_eigenen_ton_, warte_s);
  if (!mitschnitt_) throw std::runtime_error("Desktop-Audio geht nicht auf");
}

void DesktopAudio::stop() {
  std::unique_ptr<PcTonMitschnitt> laufend;
  {
    std::lock_guard l(sperre_);
    laufend = std::move(mitschnitt_);
  }
  if (laufend) laufend->stop();
}

}  // namespace quorvel::platform
