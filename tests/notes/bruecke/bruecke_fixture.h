#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui_app.h"
#include "notes/bruecke/dienst.h"
#include "notes/bruecke/sprachnotizen_bruecke.h"
#include "notes/sprachnotizen/einstellungen.h"
#include "core/qt/zeitgeber.h"
#include "platform/clock.h"

// A service stand-in whose abilities a test chooses, recording what the
// bridge asked of it; safe to call from the bridge's workers.
namespace quorvel::sprachnotizen_bruecke::testhilfe {

struct Spur {
  std::mutex m;
  std::vector<std::string> aufrufe;
  void merken(std::string s) {
    const std::lock_guard l(m);
    aufrufe.push_back(std::move(s));
  }
  std::vector<std::string> alle() {
    const std::lock_guard l(m);
    return aufrufe;
  }
};

class Kern : public NotizDienst {
 public:
  explicit Kern(std::shared_ptr<Spur> spur, std::filesystem::path ordner = {})
      : spur_(std::move(spur)), ordner_(std::move(ordner)) {}
  std::filesystem::path ordner() const override { return ordner_; }
  std::string zustand() const override { return zustand_wort; }
  double pegel() const override { return 0.0; }
  std::vector<Notiz> notizen() override { return liste; }
  std::optional<NotizId> text_aufnehmen(const std::string&, Quelle) override { return std::nullopt; }
  void prioritaet_setzen(const NotizId&, long long) override {}
  void erledigt_setzen(const NotizId&, bool) override {}
  NotizId umbenennen(const NotizId& id, const std::string&) override { return id; }
  void text_setzen(const NotizId&, const std::string&) override {}
  NotizId loeschen(const NotizId& id) override { return id; }
  NotizId wiederherstellen(const NotizId& id) override { return id; }
  void zuhoeren(bool an) override { spur_->merken(an ? "zuhoeren an" : "zuhoeren aus"); }
  void jetzt_aufnehmen() override {}
  void aufnahme_beenden() override {}
  void schliessen() override { spur_->merken("schliessen"); }

  std::string zustand_wort = "aus";
  std::vector<Notiz> liste;

 protected:
  std::shared_ptr<Spur> spur_;
  std::filesystem::path ordner_;
};

// With every ability the real service has.
class Voll final : public Kern, public HoerenAuskunft, public EinstellungenNehmer, public Nachholer {
 public:
  using Kern::Kern;
  bool hoeren_verfuegbar() override {
    if (auskunft_wirft) throw std::runtime_error("kaputt");
    return verfuegbar;
  }
  std::string hoeren_grund() override { return grund; }
  void einstellungen_setzen(const sprachnotizen::einstellungen::Einstellungen&) override {
    spur_->merken("einstellungen");
  }
  void nachholen_jetzt() override { spur_->merken("nachholen"); }

  bool verfuegbar = true;
  bool auskunft_wirft = false;
  std::string grund;
};

inline QCoreApplication& app() { return testing::gui_app(); }

inline SprachnotizenBruecke::Optionen synchron() {
  SprachnotizenBruecke::Optionen o;
  o.synchron = true;
  return o;
}


// A live service: the level, readiness answer, progress and run time a test
// sets; every listening command it receives is recorded.
class Lebendig final : public Kern,
                       public HoerenAuskunft,
                       public EinstellungenNehmer,
                       public Bereitschaftsauskunft,
                       public Laufzeitauskunft,
                       public Verwerfer {
 public:
  using Kern::Kern;
  double pegel() const override { return pegel_wert; }
  void jetzt_aufnehmen() override { spur_->merken("jetzt_aufnehmen"); }
  void aufnahme_beenden() override { spur_->merken("aufnahme_beenden"); }
  void aufnahme_verwerfen() override { spur_->merken("aufnahme_verwerfen"); }
  bool hoeren_verfuegbar() override { return verfuegbar; }
  std::string hoeren_grund() override { return grund; }
  void einstellungen_setzen(const sprachnotizen::einstellungen::Einstellungen&) override {
    spur_->merken("einstellungen");
  }
  nlohmann::ordered_json bereitschaft() override {
    ++bereitschaft_rufe;
    if (bereitschaft_wirft) throw std::runtime_error("Prüfung kaputt");
    return antwort;
  }
  std::optional<std::pair<std::string, std::optional<double>>> fortschritt() override { return fortschritt_wert; }
  bool modell_wird_geladen() override { return laedt; }
  void modell_laden_abbrechen() override { spur_->merken("abbrechen"); }
  void titel_modell_vorladen() override { spur_->merken("vorladen"); }
  double laufzeit_s() override { return laufzeit; }

  double pegel_wert = 0.0;
  bool verfuegbar = true;
  std::string grund;
  nlohmann::ordered_json antwort;
  bool bereitschaft_wirft = false;
  int bereitschaft_rufe = 0;
  std::optional<std::pair<std::string, std::optional<double>>> fortschritt_wert;
  bool laedt = false;
  double laufzeit = 0.0;
};

// Synchronous, on a virtual clock, with `d` as its service; `gebaut`
// counts the builds and keeps the folder each was asked for.
inline SprachnotizenBruecke::Optionen virtuell(std::shared_ptr<platform::VirtualClock> uhr,
                                               std::function<std::shared_ptr<NotizDienst>()> d,
                                               std::shared_ptr<std::vector<std::string>> gebaut = nullptr) {
  SprachnotizenBruecke::Optionen o;
  o.synchron = true;
  o.fabrik = [d = std::move(d), gebaut](const std::optional<std::filesystem::path>& ordner, Rueckrufe) {
    if (gebaut) gebaut->push_back(ordner ? ordner->string() : std::string());
    return d();
  };
  o.uhrwerk = [uhr](QObject&) { return zeitgeber::uhr_zeitgeber(uhr); };
  return o;
}

// The names of the jobs a spy on `_sig_fertig` saw, in order.
inline std::vector<std::string> auftraege(const QSignalSpy& fertig) {
  std::vector<std::string> namen;
  for (const auto& aufruf : fertig) namen.push_back(aufruf.at(0).toString().toStdString());
  return namen;
}

// The names of the jobs whose results reached the interface thread, in
// order. With workers, a QSignalSpy on `_sig_fertig` would append on the
// emitting worker while the test reads it; this one takes each result
// queued, as the bridge itself does.
struct Ergebnisse {
  explicit Ergebnisse(SprachnotizenBruecke& b) {
    QObject::connect(&b, &SprachnotizenBruecke::_sig_fertig, &empfaenger,
                     [this](const QString& name, const QVariant&) { namen.push_back(name.toStdString()); });
  }
  QObject empfaenger;
  std::vector<std::string> namen;
};

}  // namespace quorvel::sprachnotizen_bruecke::testhilfe
