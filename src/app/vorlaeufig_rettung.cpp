// Interim stand-ins until the rescue road is built; delete each one as its
// real operation lands.
#include "app/app_log.h"
#include "app/controller.h"

namespace quorvel::start {

void Controller::_rettung_melden(std::optional<std::filesystem::path>) {}
std::shared_ptr<Balken> Controller::_balken_von() const { return std::make_shared<LeererBalken>(); }
double balken_mindest_massstab_s() { return 0.0; }
struct Wartebalken::Innen {};
Wartebalken::Wartebalken(Controller&, double) {}
Wartebalken::~Wartebalken() = default;
std::string Controller::_modellstufe(const std::string& text, const Json&, const std::string&) { return text; }
void Controller::_warne_vor_nachbesserung(double) {}
void Controller::_notfall_retten() {}
void Controller::_ki_diktat_volltext(DiktatTon, double, const std::shared_ptr<Mitlauf>&, bool, const KiDiktatPlan&) {
  throw std::runtime_error("KI-Diktat noch nicht eingerichtet");
}

}  // namespace quorvel::start
