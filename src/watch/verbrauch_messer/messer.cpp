#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "platform/cpu_info.h"
#include "watch/uhr.h"
#include "watch/verbrauch_messer.h"

namespace quorvel::verbrauch_messer {
namespace {

constexpr double MB = 1048576.0;

std::string klein(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

template <class T>
T oder_wirf(platform::Result<T> r) {
  if (!r.ok()) throw std::runtime_error(r.error_text.empty() ? "Prozess nicht lesbar" : r.error_text);
  return std::move(r.value);
}

class PlattformQuelle final : public ProzessQuelle {
 public:
  Handle prozess(int pid) override { return oder_wirf(platform::open_process_handle(pid)); }
  std::vector<Handle> nachfahren(const Handle& h) override { return oder_wirf(platform::process_descendants(h)); }
  std::string name(const Handle& h) override { return oder_wirf(platform::process_name(h)); }
  std::vector<std::string> befehlszeile(const Handle& h) override {
    return oder_wirf(platform::process_command_line(h));
  }
  platform::ProcessMemory speicher(const Handle& h) override { return oder_wirf(platform::process_memory(h)); }
  platform::ProcessTimes zeiten(const Handle& h) override { return oder_wirf(platform::process_times(h)); }
  int kerne() override { return platform::logical_cores(); }
};

Json leerer_teil() {
  Json t = Json::object();
  t["ram"] = 0.0;
  t["reserviert"] = 0.0;
  t["cpu"] = 0.0;
  t["gpu"] = nullptr;
  t["vram"] = nullptr;
  return t;
}

}  // namespace

std::shared_ptr<ProzessQuelle> plattform_quelle() { return std::make_shared<PlattformQuelle>(); }

std::string kategorie_von(const std::optional<std::string>& name,
                          const std::optional<std::vector<std::string>>& cmdline) {
  const std::string n = klein(name.value_or(""));
  if (n.find("whisper") != std::string::npos) {
    for (const std::string& a : cmdline.value_or(std::vector<std::string>{}))
      if (klein(a) == "--request-path") return "notizen";
    return "erkennung";
  }
  if (n.find("llama") != std::string::npos || n.find("qwen") != std::string::npos) return "ki";
  return "helfer";
}

Messer::Messer(std::optional<int> pid, MesserOptionen o)
    : _ps(o.ps ? std::move(o.ps) : plattform_quelle()),
      _uhr(o.uhr ? std::move(o.uhr) : std::function<double()>(uhr::monoton)),
      _ich(_ps->prozess(pid.value_or(0))),
      _kerne(std::max(1, _ps->kerne())),
      _grafik(std::move(o.grafik)),
      _grafik_fabrik(std::move(o.grafik_fabrik)),
      _grafik_versucht(_grafik != nullptr) {}

void Messer::kinder_auffrischen(double jetzt, bool zwingen, double alter_s) {
  if (!zwingen && jetzt - _kinder_seit < alter_s) return;
  _kinder_seit = jetzt;
  std::vector<Eintrag> neu{{_ich.pid, _ich, "app"}};
  std::vector<ProzessQuelle::Handle> kinder;
  try {
    kinder = _ps->nachfahren(_ich);
  } catch (...) {
  }
  for (const auto& h : kinder) {
    auto alt = std::find_if(_prozesse.begin(), _prozesse.end(), [&](const Eintrag& e) { return e.pid == h.pid; });
    if (alt != _prozesse.end()) {
      neu.push_back(*alt);
      continue;
    }
    std::string name;
    std::vector<std::string> zeile;
    try {
      name = _ps->name(h);
    } catch (...) {
    }
    try {
      zeile = _ps->befehlszeile(h);
    } catch (...) {
    }
    neu.push_back({h.pid, h, kategorie_von(name, zeile)});
  }
  for (auto it = _zeiten.begin(); it != _zeiten.end();) {
    const int pid = it->first;
    const bool da = std::any_of(neu.begin(), neu.end(), [&](const Eintrag& e) { return e.pid == pid; });
    it = da ? std::next(it) : _zeiten.erase(it);
  }
  _prozesse = std::move(neu);
}

Grafik* Messer::grafik_holen() {
  if (_grafik_versucht) return _grafik.get();
  _grafik_versucht = true;
  try {
    auto g = _grafik_fabrik ? _grafik_fabrik() : std::make_shared<PdhProzessGrafik>();
    _grafik = g && g->verfuegbar() ? std::move(g) : nullptr;
  } catch (...) {
    _grafik = nullptr;
  }
  return _grafik.get();
}

std::pair<Json, Json> Messer::probe(bool zwingen_kinder, double kinder_alter_s) {
  const double jetzt = _uhr();
  kinder_auffrischen(jetzt, zwingen_kinder, kinder_alter_s);
  std::optional<double> wand;
  if (_letzte_uhr) wand = std::max(0.001, jetzt - *_letzte_uhr);
  _letzte_uhr = jetzt;
  Json teile = Json::object();
  double ram = 0.0;
  double reserviert = 0.0;
  double cpu = 0.0;
  std::map<std::string, double> cpu_je_teil;
  std::map<int, std::string> eigene;
  for (const Eintrag& e : std::vector<Eintrag>(_prozesse)) {
    platform::ProcessMemory m;
    platform::ProcessTimes z;
    try {
      m = _ps->speicher(e.handle);
      z = _ps->zeiten(e.handle);
    } catch (...) {
      continue;
    }
    eigene[e.pid] = e.teil;
    const double ws = static_cast<double>(m.working_set) / MB;
    const double privat = static_cast<double>(m.private_bytes ? m.private_bytes : m.virtual_size) / MB;
    const double sekunden = z.user_s + z.kernel_s;
    std::optional<double> vorher;
    if (auto it = _zeiten.find(e.pid); it != _zeiten.end()) vorher = it->second;
    _zeiten[e.pid] = sekunden;
    double prozent = 0.0;
    if (wand && vorher) prozent = std::max(0.0, sekunden - *vorher) / (*wand * _kerne) * 100.0;
    if (!teile.contains(e.teil)) teile[e.teil] = leerer_teil();
    Json& t = teile[e.teil];
    t["ram"] = t["ram"].get<double>() + ws;
    t["reserviert"] = t["reserviert"].get<double>() + privat;
    cpu_je_teil[e.teil] += prozent;
    ram += ws;
    reserviert += privat;
    cpu += prozent;
  }
  Json werte = Json::object();
  werte["ram"] = eigene.empty() ? Json(nullptr) : Json(ram);
  werte["reserviert"] = eigene.empty() ? Json(nullptr) : Json(reserviert);
  werte["cpu"] = wand && !eigene.empty() ? Json(std::min(100.0, cpu)) : Json(nullptr);
  werte["gpu"] = nullptr;
  werte["vram"] = nullptr;
  Grafik* g = grafik_holen();
  if (g && !eigene.empty()) {
    const Lesung lesung = g->probe();
    auto liste = [&](const char* schluessel) -> std::optional<Posten> {
      for (const auto& [k, p] : lesung)
        if (k == schluessel) return p;
      return std::nullopt;
    };
    auto eintragen = [&](const char* groesse, const std::optional<Posten>& posten, auto zusammenfassen) {
      if (!posten) return;
      const Zusammenfassung z = zusammenfassen(*posten, eigene);
      werte[groesse] = z.gesamt ? Json(*z.gesamt) : Json(nullptr);
      for (auto& [teil, t] : teile.items()) {
        if (!z.gesamt) {
          t[groesse] = nullptr;
          continue;
        }
        auto it = std::find_if(z.teile.begin(), z.teile.end(), [&](const auto& p) { return p.first == teil; });
        t[groesse] = it == z.teile.end() ? 0.0 : it->second;
      }
    };
    eintragen("gpu", liste("auslastung"), gpu_zusammenfassen);
    eintragen("vram", liste("speicher"), vram_zusammenfassen);
  }
  for (auto& [teil, t] : teile.items()) t["cpu"] = wand ? Json(std::min(100.0, cpu_je_teil[teil])) : Json(nullptr);
  return {std::move(werte), std::move(teile)};
}

void Messer::schliessen() {
  if (!_grafik) return;
  try {
    _grafik->schliessen();
  } catch (...) {
  }
}

}  // namespace quorvel::verbrauch_messer
