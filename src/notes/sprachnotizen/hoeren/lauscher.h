#pragma once

#include "notes/sprachnotizen/hoeren/hoeren.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::sprachnotizen::hoeren {

// Everything the listener reports; an unset callback does nothing, an unset
// bei_spuren delivers through bei_aufnahme instead.
struct Rueckrufe {
  std::function<void(const std::string& phase)> bei_phase;
  std::function<void(const Audio& aufnahme)> bei_aufnahme;
  std::function<void(const std::vector<std::pair<std::string, Audio>>& spuren)> bei_spuren;
  std::function<void()> bei_weckwort;
  std::function<void(const std::string& mikro)> bei_weckwort_mikro;
  std::function<void(const std::string& grund)> bei_ende;
  std::function<void(const std::string& meldung)> bei_fehler;
  std::function<void(const std::string& text, bool gefunden, bool nach_pause)> bei_stoppfenster;
  std::function<void(double seit_sprechende_s, double seit_gestellt_s)> bei_messung;
};

// The listening state machine: fed blocks of 16 kHz audio per track and
// ticks, it listens for the wake phrase, records a note and hands it over.
// No threads, no locks; its clock is injected, so it runs block by block.
class Lauscher {
 public:
  Lauscher(const LauschKonfig& konfig, Pruefer& pruefer, std::function<double()> uhr = {}, Rueckrufe rueckrufe = {});

  void block(std::span<const float> samples, std::size_t mikro = 0);
  void takt();
  void manuell_starten();
  void aufnahme_beenden(const std::string& grund = "Knopf");
  void aufnahme_verwerfen();
  void auswertung_fertig();
  // The first recording track's growing block list, or none.
  std::shared_ptr<const Aufnahmeteile> aufnahme_bisher() const;

  const tor::Sprachtor& tor();
  std::int64_t gesamt();
  double pegel() const;

  // Track registry and status.
  std::size_t mikro_anmelden(const std::string& name, std::string_view art = ART_MIKROFON, bool offen = true);
  std::size_t lebende() const;
  std::size_t oeffnende() const;
  void mikro_problem(std::size_t i, std::string_view stand, const std::string& hinweis);
  std::vector<StatusZeile> mikrofone(const std::optional<std::vector<std::pair<std::string, std::string>>>& alle = {});

  // A message for the user through bei_fehler (the microphone manager's).
  void fehler_melden(const std::string& text) {
    if (r_.bei_fehler) r_.bei_fehler(text);
  }

  const std::string& phase() const { return phase_; }
  LauschKonfig& konfig() { return k_; }
  Pruefer& pruefer() { return pruefer_; }
  std::size_t fuehrend() const { return fuehrend_; }
  std::size_t anzahl_mikros() const { return mikros_.size(); }
  const Mikro& mikro(std::size_t i) const { return *mikros_.at(i); }

 private:
  Mikro& mikro_(std::size_t i);
  bool echtes_da() const;
  void phase_setzen(std::string_view p);

  void zuhoeren_starten(std::optional<std::size_t> quelle, std::int64_t rueckblick);
  void aufnahme_beenden_(const std::string& grund);
  void zu_lauscht();

  double wertung(std::size_t i, bool echtes_da) const;
  std::optional<std::pair<std::size_t, double>> beste_wertung() const;
  void fuehrung_aktualisieren();
  std::optional<std::size_t> fuehrend_oder_bestes() const;
  std::optional<std::size_t> pruef_kandidat(const std::vector<std::size_t>& kandidaten) const;
  void pruefung_anstossen(const std::string& art);
  void antworten_();

  LauschKonfig k_;
  Pruefer& pruefer_;
  std::function<double()> uhr_;
  Rueckrufe r_;
  std::vector<std::unique_ptr<Mikro>> mikros_;
  std::size_t fuehrend_ = 0;
  std::string phase_{LAUSCHT};
  std::optional<Zuhoeren> zuhoeren_;
  double wertet_seit_ = 0.0;
  double sperre_bis_ = 0.0;
  std::set<std::string> pruefer_fehler_;
  std::int64_t pruef_zaehler_ = 0;
  std::optional<std::pair<std::size_t, double>> letzte_pruefung_mikro_;
  std::optional<double> manuell_wartet_;
};

}  // namespace quorvel::sprachnotizen::hoeren
