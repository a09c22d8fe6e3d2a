#pragma once

#include "notes/sprachnotizen/hoeren/lauf.h"
#include "notes/sprachnotizen/mikrofon/geraete.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace quorvel::platform::audio {
class AudioSystem;
}

namespace quorvel::sprachnotizen::mikrofon {

struct VerwaltungOptionen {
  std::string modus = "BesteZwei";
  std::optional<std::string> fest;
  std::optional<std::string> zuletzt;
  double maximal = 4;
  std::function<std::vector<GeraeteInfo>()> liste;                                  // the device list
  std::function<std::unique_ptr<hoeren::Audioquelle>(const std::string&)> oeffnen;  // a stream per device
  double stumm_frist_s = 3.0;
  double stumm_erneut_s = 120.0;
  std::function<double()> uhr;  // the listener's clock
};

// Listens through several microphones at once: plans the devices, opens one
// stream each, replaces silent and broken ones by the next candidate and
// retries them quietly. Driven by the listening thread; never re-plans while
// a recording runs.
class Geraeteverwaltung final : public hoeren::Geraetequelle {
 public:
  // Without `liste` or `oeffnen`, `system` supplies the devices and streams.
  Geraeteverwaltung(VerwaltungOptionen optionen, std::shared_ptr<platform::audio::AudioSystem> system = {});
  ~Geraeteverwaltung() override;

  void starten(hoeren::Lauscher& lauscher, std::function<void(hoeren::Einreihung)> einreihen) override;
  void planen(hoeren::Lauscher& lauscher);
  void pflegen(hoeren::Lauscher& lauscher) override;
  void weg(hoeren::Lauscher& lauscher, std::size_t slot, const std::string& grund) override;
  void neu_versuchen() override;
  void zuletzt_setzen(const std::string& name) override { o_.zuletzt = name; }
  // From any thread: the counts the listening thread published last.
  bool ohne_mikro() const override;
  void stoppen() override;
  bool offen() const;
  std::vector<std::pair<std::string, std::string>> alle() override;
  int maximal() const { return maximal_; }

 private:
  void oeffnen_slot(hoeren::Lauscher& l, const std::string& name);
  void schliessen(std::size_t slot);
  void problem(hoeren::Lauscher& l, std::size_t slot, std::string_view stand, const std::string& hinweis,
               const std::string& meldung);
  void melden(hoeren::Lauscher& l, const std::string& text);
  void zaehlen(hoeren::Lauscher& l);

  VerwaltungOptionen o_;
  std::shared_ptr<platform::audio::AudioSystem> system_;
  int maximal_;
  std::vector<GeraeteInfo> liste_;
  std::map<std::string, std::string> probleme_;
  std::set<std::pair<std::string, bool>> gemeldet_;
  std::optional<std::string> plan_fehler_;
  std::function<void(hoeren::Einreihung)> einreihen_;
  double stumm_versucht_ = 0.0;
  mutable std::mutex lock_;  // guards the flags below and the streams
  bool plan_noetig_ = false;
  bool neu_liste_ = false;
  bool gestoppt_ = false;
  std::map<std::size_t, std::unique_ptr<hoeren::Audioquelle>> stroeme_;
  std::atomic<std::size_t> lebende_{0};
  std::atomic<std::size_t> oeffnende_{0};
};

}  // namespace quorvel::sprachnotizen::mikrofon
