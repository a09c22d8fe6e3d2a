// Interim stand-ins until the dictation run is built; delete each one as its
// real operation lands.
#include "app/app_log.h"
#include "app/controller.h"

namespace quorvel::start {

void Controller::_diktat_lauf(DiktatTon audio, double dauer, Laufart art) {
  _diktat_lauf_daza(std::move(audio), dauer, art);
}
void Controller::_diktat_lauf_daza(DiktatTon audio, double dauer, const Laufart& art) {
  _transcribe_and_insert(std::move(audio), dauer, art);
}
void Controller::_diktat_richter(const DiktatTon&) {}
void Controller::_diktat_ende(const std::string& code, const DiktatEnde&) {
  if (auto lauf = diktatlauf()) lauf->flugschreiber->beende(code);
}
void Controller::_flug_station(std::string_view name, std::initializer_list<diktat_codes::Feld> daten) noexcept {
  if (auto lauf = diktatlauf()) lauf->flugschreiber->station(name, daten);
}

std::shared_ptr<Diktatlauf> Controller::_diktatlauf_neu() {
  auto lauf = std::make_shared<Diktatlauf>(std::make_shared<diktat_codes::Flugschreiber>());
  diktatlauf_.store(lauf);
  return lauf;
}

}  // namespace quorvel::start
