// The usage display's meter: told whether any dashboard view is visible,
// read every second while one is.
#include "notes/bruecke/dienst.h"
#include "notes/bruecke/sprachnotizen_bruecke.h"
#include "notes/bruecke/uhrwerk.h"
#include "notes/verbrauch/verbrauch.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

class EigenerMesser final : public VerbrauchsMesser {
 public:
  explicit EigenerMesser(std::shared_ptr<sprachnotizen::verbrauch::Verbrauch> v) : v_(std::move(v)) {}
  void sichtbar(bool an) override { v_->sichtbar(an); }
  void schliessen() override { v_->schliessen(); }

 private:
  std::shared_ptr<sprachnotizen::verbrauch::Verbrauch> v_;
};

}  // namespace

std::shared_ptr<VerbrauchsMesser> verbrauchs_messer(std::shared_ptr<sprachnotizen::verbrauch::Verbrauch> v) {
  if (!v) return nullptr;
  return std::make_shared<EigenerMesser>(std::move(v));
}

void SprachnotizenBruecke::verbrauch_sichtbar(bool an) noexcept {
  // Views report in pairs; a stray hide never drives the count below 0.
  _sichtbar = an ? _sichtbar + 1 : std::max(0, _sichtbar - 1);
  if (_verbrauch_quelle) {
    try {
      _verbrauch_quelle->sichtbar(_sichtbar > 0);
    } catch (...) {
    }
  }
  if (_sichtbar > 0 && _verbrauch_quelle && !_zu) {
    if (!_verbrauch_uhr->aktiv()) _verbrauch_uhr->start();
    _verbrauch_messen();
  } else if (_verbrauch_uhr) {
    _verbrauch_uhr->stop();
  }
  if (an && _sichtbar > 0 && _alte && _dienst) _alte_app_takt();
}

}  // namespace quorvel::sprachnotizen_bruecke
