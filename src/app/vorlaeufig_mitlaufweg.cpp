// Interim stand-ins until the live road is built; delete each one as its real
// operation lands.
#include "app/app_log.h"
#include "app/controller.h"

namespace quorvel::start {

std::shared_ptr<Mitlauf> Controller::_mitlauf_ruesten() { return nullptr; }
long long Controller::_mitlauf_notrettung(const std::shared_ptr<Mitlauf>&, const DiktatTon&, std::optional<double>,
                                          bool) {
  return 0;
}
std::string Controller::_kein_ton_hinweis(const audio::AudioRecorder*) { return "diktat.fehler.stille"; }
std::string Controller::_anlauf_text(const audio::AudioRecorder*) { return "?"; }
void Controller::_takt_tick() {}
void Controller::_transcribe_streaming(DiktatTon, double, const std::shared_ptr<Mitlauf>&, bool) {
  throw std::runtime_error("Stueckweise Erkennung noch nicht eingerichtet");
}
void Controller::_mitlauf_notspeicher(const std::shared_ptr<Mitlauf>&) {}
void Controller::_melde_tonstoerung(const std::shared_ptr<Mitlauf>&) {}

}  // namespace quorvel::start

namespace quorvel::start {

bool Controller::_mitlauf_running() const { return false; }

}  // namespace quorvel::start
