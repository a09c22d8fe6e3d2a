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

}  // namespace quorvel::start
