#include "notes/sprachnotizen/dienst/verbrauch_anschluss.h"

#include "notes/sprachnotizen/ollama/ollama.h"
#include "notes/verbrauch/verbrauch.h"

namespace quorvel::sprachnotizen::dienst {
namespace {

namespace vb = verbrauch;

class Anschluss final : public Verbrauch {
 public:
  Anschluss(std::shared_ptr<vb::Verbrauch> m, bool eigen) : m_(std::move(m)), eigen_(eigen) {}
  void titel_genutzt() override { m_->titel->genutzt(); }
  void titel_einstellen(const std::string& adresse, const std::string& modell) override {
    m_->titel->einstellen(vb::TitelModell{adresse, modell});
  }
  void schliessen() override {
    if (eigen_) m_->schliessen();
  }
  void server_melden(const std::string& schluessel, std::function<std::optional<int>()> pid) override {
    if (!pid) {
      m_->prozesse->abmelden(schluessel);
      return;
    }
    const int teil = schluessel == "weck" ? vb::WECKWORT : vb::GROSSES;
    m_->prozesse->anmelden(schluessel, teil, [pid = std::move(pid)]() -> std::optional<vb::Pid> {
      const auto p = pid();
      if (!p) return std::nullopt;
      return vb::Pid{*p};
    });
  }
  void aktiv(bool an) override { m_->aktiv(an); }
  void diktat(bool laeuft) override { m_->diktat(laeuft); }

  const std::shared_ptr<vb::Verbrauch>& messung() const { return m_; }

 private:
  std::shared_ptr<vb::Verbrauch> m_;
  bool eigen_;
};

vb::ModellLister lister(const ModelleAbfrage& abfrage) {
  if (abfrage) {
    // An environment's query knows names only: their sizes count as 0.
    return [abfrage](const std::string& adresse, const std::function<bool()>&) {
      std::optional<std::vector<vb::ModellEintrag>> aus;
      if (const auto namen = abfrage(adresse)) {
        aus.emplace();
        for (const auto& n : *namen) aus->push_back({n, 0, 0});
      }
      return aus;
    };
  }
  return [](const std::string& adresse, const std::function<bool()>& abbrechen) {
    std::optional<std::vector<vb::ModellEintrag>> aus;
    if (const auto geladen = ollama::geladene_modelle(adresse, abbrechen)) {
      aus.emplace();
      for (const auto& m : *geladen) aus->push_back({m.name, m.groesse, m.vram});
    }
    return aus;
  };
}

}  // namespace

VerbrauchBauen verbrauch_anschluss() {
  return [](const VerbrauchAuftrag& auftrag) -> std::shared_ptr<Verbrauch> {
    vb::VerbrauchOptionen o;
    if (const auto* q = std::any_cast<std::shared_ptr<vb::Quelle>>(&auftrag.quelle)) o.quelle = *q;
    o.modelle = lister(auftrag.modelle);
    return std::make_shared<Anschluss>(std::make_shared<vb::Verbrauch>(auftrag.daten, std::move(o)), true);
  };
}

VerbrauchBauen verbrauch_anschluss(std::shared_ptr<verbrauch::Verbrauch> geteilt) {
  return [geteilt = std::move(geteilt)](const VerbrauchAuftrag&) -> std::shared_ptr<Verbrauch> {
    if (!geteilt) return nullptr;
    return std::make_shared<Anschluss>(geteilt, false);
  };
}

std::shared_ptr<verbrauch::Verbrauch> verbrauch_messung(const std::shared_ptr<Verbrauch>& nachbar) {
  const auto* a = dynamic_cast<const Anschluss*>(nachbar.get());
  return a ? a->messung() : nullptr;
}

}  // namespace quorvel::sprachnotizen::dienst
