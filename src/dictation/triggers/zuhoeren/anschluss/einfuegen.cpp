#include <mutex>
#include <stdexcept>
#include <vector>

#include "core/text/utf8_text.h"
#include "dictation/injection/injector/ablage_rettung.h"
#include "dictation/triggers/zuhoeren/anschluss/anschluss.h"
#include "dictation/triggers/zuhoeren/anschluss/empfang.h"
#include "platform/backend.h"

namespace quorvel::zuhoeren {
namespace {

// A listening sentence as the clipboard deposit sees it: a rest that is
// only placed, never pasted by us, so the injector's deposit rules decide
// whether the clipboard may take it (nothing of the user's that could not
// come back is overwritten).
class Ablage final : public injector::AblageKunde {
 public:
  std::string methode() const override { return "type"; }
  std::string grund() const override { return grund_; }
  void blockiere(const std::string& grund) override { grund_ = grund; }
  void entblocke() override { grund_.clear(); }
  void zugestellt(std::size_t) override {}
  bool weiche(const std::string&, const std::string&, std::size_t) override { return false; }
  bool modifier_frei(const std::string&) override { return false; }
  void rest_in_ablage(bool liegt) override { liegt_ = liegt; }
  std::optional<std::string> bestellte_kopie() const override { return std::nullopt; }

  bool liegt() const { return liegt_; }

 private:
  std::string grund_;
  bool liegt_ = false;
};

bool abgelegt(const std::string& text) {
  Ablage ablage;
  injector::_rette_in_zwischenablage(ablage, text, false, {});
  return ablage.liegt();
}

// Blocked, or the balance misses characters: the sentence did not arrive. A
// delivery stopped before it demanded a single character leaves a balance
// without a gap, so the balance alone would call a lost sentence delivered.
bool angekommen(const Injektor& injektor) {
  if (!injektor.ausgang) return true;
  if (injektor.ausgang->blocked) return false;
  const auto& bilanz = injektor.ausgang->bilanz;
  return !bilanz || bilanz->fehlend() == 0;
}

struct Offen {
  std::mutex sperre;
  std::vector<std::string> saetze;  // trimmed, since the last sentence that arrived
};

}  // namespace

Einfuegen _einfuegen_fuer(Gastgeber& host, Schlaf schlaf, Uhr uhr) {
  if (!schlaf) {
    schlaf = [](double s) { platform::clock()->sleep_for(platform::Micros(static_cast<std::int64_t>(s * 1e6))); };
  }
  if (!uhr) uhr = [] { return platform::clock()->seconds(); };
  auto offen = std::make_shared<Offen>();
  return [&host, offen, schlaf = std::move(schlaf), uhr = std::move(uhr)](const std::string& satz) {
    // A dictation goes first; the injector's delivery gate holds a sentence
    // back beyond this wait for as long as a delivery runs.
    const double frist = uhr() + DIKTAT_WARTE_S;
    while (host.busy() && uhr() < frist) schlaf(0.1);
    const Injektor injektor = host.injector();
    if (!injektor.insert) throw std::runtime_error("kein Injektor");
    injektor.insert(satz, std::nullopt, false, {});
    std::lock_guard l(offen->sperre);
    if (angekommen(injektor)) {
      offen->saetze.clear();
      return;
    }
    offen->saetze.emplace_back(text::strip_utf8(satz));
    std::string alle;
    for (const auto& s : offen->saetze) alle += (alle.empty() ? "" : " ") + s;
    if (!abgelegt(alle)) throw std::runtime_error("zwischenablage");
    if (host._zuhoeren_empfang) host._zuhoeren_empfang->melde("fehler", "ablage");
  };
}

}  // namespace quorvel::zuhoeren
