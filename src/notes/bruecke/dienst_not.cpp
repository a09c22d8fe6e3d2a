#include "notes/bruecke/dienst.h"
#include "notes/bruecke/dienst_weiter.h"
#include "notes/dashboard/notdienst.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

using notiz_dashboard::AblageNotdienst;

// It says it cannot listen: the class constant, and no reason.
class Notdienst final : public Weiter<AblageNotdienst>, public HoerenAuskunft {
 public:
  using Weiter::Weiter;
  bool hoeren_verfuegbar() override { return AblageNotdienst::hoeren_verfuegbar; }
  std::string hoeren_grund() override { return {}; }
};

}  // namespace

std::shared_ptr<NotizDienst> ablage_notdienst(const std::optional<std::filesystem::path>& ordner, Rueckrufe r) {
  return std::make_shared<Notdienst>(std::make_shared<AblageNotdienst>(
      ordner, AblageNotdienst::Rueckrufe{std::move(r.bei_aenderung), std::move(r.bei_zustand), std::move(r.bei_meldung)}));
}

}  // namespace quorvel::sprachnotizen_bruecke
