#pragma once

#include <atomic>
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
// answers from the cache, `frisch` asks at once. Any thread; a failed read
// is kept as the empty list for the period too.
class GeraeteFrist {
 public:
  using Quelle = std::function<std::vector<Ausgang>()>;
  GeraeteFrist(Quelle quelle, std::function<double()> uhr_s, double frist_s);
  std::vector<Ausgang> lesen(bool frisch = false);

 private:
  struct Stand {
    double zeit;
    std::vector<Ausgang> liste;
  };
  Quelle quelle_;
  std::function<double()> uhr_s_;
  double frist_s_;
  std::atomic<std::shared_ptr<const Stand>> stand_;
};

// The chosen output while it is listed, else "" (the system's default).
std::string ausgabe_wirksam(const std::string& gewaehlt, const std::vector<Ausgang>& liste);
// The name of the output in force: the chosen one, else the default.
std::string ausgabe_name(const std::string& wirksam, const std::vector<Ausgang>& liste);

}  // namespace quorvel::ui_qml::sitzung_steuerung
