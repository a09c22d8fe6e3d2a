#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The PC-sound output a session records: the active playback outputs, read
// at most once per period however often the window asks, and which of them
// is in force. Qt-free.
namespace quorvel::ui_qml::sitzung_steuerung {

struct Ausgang {
  std::string id;
  std::string name;
  bool standard = false;
};

// Reused lists of devices: a plain read within `frist_s` of the last one
// answers with the same list object, `frisch` asks at once. Any thread; a
// failed read is kept as the empty list for the period too.
template <class T>
class GeraeteFrist {
 public:
  using Liste = std::vector<T>;
  GeraeteFrist(std::function<Liste()> quelle, std::function<double()> uhr_s, double frist_s)
      : quelle_(std::move(quelle)), uhr_s_(std::move(uhr_s)), frist_s_(frist_s) {}

  std::shared_ptr<const Liste> lesen(bool frisch = false) {
    const double jetzt = uhr_s_();
    if (auto s = stand_.load(); !frisch && s && jetzt - s->zeit < frist_s_) return s->liste;
    auto liste = std::make_shared<const Liste>(hole());
    stand_.store(std::make_shared<const Stand>(Stand{jetzt, liste}));
    return liste;
  }

 private:
  struct Stand {
    double zeit;
    std::shared_ptr<const Liste> liste;
  };
  Liste hole() noexcept;
  std::function<Liste()> quelle_;
  std::function<double()> uhr_s_;
  double frist_s_;
  std::atomic<std::shared_ptr<const Stand>> stand_;
};

// The playback outputs as the window lists them: a nameless one by its id,
// one without an id never the default.
std::vector<Ausgang> ausgaenge_bereinigt(std::vector<Ausgang> liste);

// The chosen output while it is listed, else "" (the system's default).
std::string ausgabe_wirksam(const std::string& gewaehlt, const std::vector<Ausgang>& liste);
// The name of the output in force: the chosen one, else the default.
std::string ausgabe_name(const std::string& wirksam, const std::vector<Ausgang>& liste);

// Logs a failed device read (the list is then empty).
void geraete_nicht_lesbar(const char* was, std::exception_ptr fehler) noexcept;

template <class T>
typename GeraeteFrist<T>::Liste GeraeteFrist<T>::hole() noexcept {
  try {
    if (quelle_) return quelle_();
  } catch (...) {
    geraete_nicht_lesbar("Geraete", std::current_exception());
  }
  return {};
}

}  // namespace quorvel::ui_qml::sitzung_steuerung
