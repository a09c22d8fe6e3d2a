// Keeping the menu current: rewrite only when the fingerprint stored with
// the entries differs from the one of the menu that would be written now.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

#include "core/config_appdata.h"
#include "core/json_text.h"
#include "files/rechtsklick/desktop_menue.h"
#include "files/rechtsklick/explorer_menue.h"
#include "files/rechtsklick/explorer_menue_intern.h"
#include "files/rechtsklick/menue_texte.h"

namespace quorvel::rechtsklick::explorer_menue {
namespace {

namespace fs = std::filesystem;

Befund fehlbefund(const std::string& grund) { return {.ok = false, .geschrieben = 0, .geloescht = 0, .fehler = 1, .grund = grund}; }

// Menu writers one at a time: a mutex within the process, an open-file
// lock across processes (a reconcile at start-up, the language worker and
// the install hook may meet).
thread_local bool sperre_gehalten = false;

class Schreibsperre {
 public:
  explicit Schreibsperre(const std::optional<fs::path>& datei) {
    if (sperre_gehalten) return;
    lock_ = std::unique_lock(mutex());
    const fs::path p = datei ? *datei : config::appdata_dir() / "rechtsklick.lock";
    fd_ = ::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "Sperre nicht zu öffnen");
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    while (::fcntl(fd_, F_OFD_SETLKW, &fl) != 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd_);
      throw std::system_error(e, std::generic_category(), "Sperre nicht zu setzen");
    }
    sperre_gehalten = true;
  }
  ~Schreibsperre() {
    if (fd_ < 0) return;
    sperre_gehalten = false;
    ::close(fd_);
  }
  Schreibsperre(const Schreibsperre&) = delete;
  Schreibsperre& operator=(const Schreibsperre&) = delete;

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  std::unique_lock<std::mutex> lock_;
  int fd_ = -1;
};

std::optional<Befund> abgleichen_gesperrt(const Abgleich& opt) {
  const auto basis = programm::programm_basis(opt.teile ? opt.teile : programm::Teile([]() -> std::vector<fs::path> {
    throw std::runtime_error("kein Programm");
  }));
  if (!basis) return Befund{.ok = false, .geschrieben = 0, .geloescht = 0, .fehler = 0, .grund = "kein_ziel"};
  menue_plan::Plan plan;
  try {
    plan = menue_plan::plan_bauen(opt.sprache, {.endungen = opt.endungen, .faehig = opt.faehig, .gesperrt = std::nullopt});
  } catch (const std::exception& e) {
    return fehlbefund(std::string("kein_plan: ") + e.what());
  }
  const std::string titel = menue_texte::titel_fuer(opt.sprache);
  const std::string soll = layout::fingerabdruck(plan, basis->basis, basis->symbol, titel);
  std::vector<std::string> endungen;
  for (const auto& [e, f] : plan.endungen) endungen.push_back(e);
  const auto z = zustand({.wurzel = opt.wurzel, .endungen = endungen, .reg = opt.reg, .zerlege = {}, .paket_ordner = opt.paket_ordner});
  std::vector<std::string> teile;
  for (const auto& t : basis->teile) teile.push_back(t.string());
  if (z.an() && z.staende == std::set<std::string>{soll}) {
    intern::paket_mitziehen(opt.wurzel, opt.paket_ordner,
                            {.plan = &plan, .basis = basis->basis, .teile = teile, .symbol = basis->symbol, .titel = titel,
                             .stand = soll, .sprache = opt.sprache, .an = true});
    return Befund{};
  }
  return einschalten(basis->basis, {.symbol = basis->symbol,
                                    .titel = titel,
                                    .sprache = opt.sprache,
                                    .wurzel = opt.wurzel,
                                    .endungen = std::nullopt,
                                    .reg = opt.reg,
                                    .plan = std::move(plan),
                                    .faehig = std::nullopt,
                                    .paket_ordner = opt.paket_ordner,
                                    .teile = teile});
}

// Whether this call reaches the real classes: a test run must not, and
// outside one the language listener comes along.
std::optional<Befund> vor_dem_abgleich(const Abgleich& opt) {
  if (!opt.reg && layout::ist_standard(opt.wurzel)) {
    if (layout::im_test()) return Befund{.ok = false, .geschrieben = 0, .geloescht = 0, .fehler = 0, .grund = "test_echte_registry"};
    sprache_beobachten();
  }
  return std::nullopt;
}

// ---- the language follow-up's process-wide state.
struct Sprache {
  std::mutex m;
  std::optional<std::string> wunsch;
  bool laeuft = false;
  SprachAnmeldung anmeldung;
  ConfigLesen lesen;
  Abgleich vorlage;
};

Sprache& sprache_zustand() {
  static auto* s = new Sprache();  // left to the process end: a worker may outlive main
  return *s;
}

std::atomic<bool> beobachter{false};

void sprach_arbeiter() {
  auto& s = sprache_zustand();
  for (;;) {
    std::string code;
    ConfigLesen lesen;
    Abgleich vorlage;
    {
      std::lock_guard l(s.m);
      if (!s.wunsch) {
        s.laeuft = false;
        return;
      }
      code = std::move(*s.wunsch);
      s.wunsch.reset();
      lesen = s.lesen;
      vorlage = s.vorlage;
    }
    sprache_gewechselt(code, lesen, std::move(vorlage));
  }
}

}  // namespace

void unter_sperre(const std::optional<fs::path>& sperrdatei, const std::function<void()>& arbeit) {
  Schreibsperre sperre(sperrdatei);
  arbeit();
}

std::optional<Befund> abgleichen(bool wunsch_an, const Abgleich& opt) {
  if (!wunsch_an) return std::nullopt;
  if (auto frueh = vor_dem_abgleich(opt)) return frueh;
  Schreibsperre sperre(opt.sperrdatei);
  return abgleichen_gesperrt(opt);
}

std::future<std::optional<Befund>> abgleichen_im_hintergrund(bool wunsch_an, Abgleich opt) {
  auto versprechen = std::make_shared<std::promise<std::optional<Befund>>>();
  auto zukunft = versprechen->get_future();
  std::thread([versprechen, wunsch_an, opt = std::move(opt)] {
    pthread_setname_np(pthread_self(), "rechtsklick-abg");
    try {
      versprechen->set_value(abgleichen(wunsch_an, opt));
    } catch (const std::exception& e) {
      versprechen->set_value(fehlbefund(intern::art(e) + ": " + e.what()));
    } catch (...) {
      versprechen->set_value(fehlbefund("unknown: "));
    }
  }).detach();
  return zukunft;
}

std::pair<std::string, std::optional<std::string>> config_lesen(const fs::path& datei) {
  std::error_code ec;
  if (!fs::exists(datei, ec) && !ec) return {"{}", std::nullopt};
  std::ifstream in(datei, std::ios::binary);
  if (!in) throw std::system_error(std::make_error_code(std::errc::permission_denied), "config.json nicht lesbar");
  std::stringstream s;
  s << in.rdbuf();
  if (in.bad()) throw std::system_error(std::make_error_code(std::errc::io_error), "config.json nicht lesbar");
  const auto daten = json_text::parse(s.str(), {.reject_bom = false});
  if (!daten.is_object()) throw std::runtime_error("config.json ist kein Objekt");
  std::optional<std::string> sprache;
  const auto it = daten.find("ui_language");
  if (it != daten.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) sprache = it->get<std::string>();
  if (!sprache) sprache = menue_texte::system_sprache();
  return {s.str(), sprache};
}

bool wunsch_aus_config(std::string_view text) {
  const auto daten = json_text::parse_or_discarded(text, {.reject_bom = false});
  if (!daten.is_object()) return true;
  const auto it = daten.find(std::string(K_RECHTSKLICK));
  if (it == daten.end()) return true;
  const auto& w = *it;
  if (w.is_boolean()) return w.get<bool>();
  if (w.is_null()) return false;
  if (w.is_number()) return w.get<double>() != 0.0;
  if (w.is_string()) return !w.get_ref<const std::string&>().empty();
  return !w.empty();
}

std::optional<Befund> nach_installation(const ConfigLesen& lesen, const Abgleich& opt) noexcept {
  try {
    if (auto frueh = vor_dem_abgleich(opt)) return frueh;
    Schreibsperre sperre(opt.sperrdatei);
    // The wish is read under the lock: a switch stored meanwhile counts.
    const auto [text, sprache] = lesen();
    if (!wunsch_aus_config(text)) return std::nullopt;
    Abgleich mit = opt;
    mit.sprache = sprache;
    return abgleichen_gesperrt(mit);
  } catch (const std::exception& e) {
    return fehlbefund(intern::art(e) + ": " + e.what());
  } catch (...) {
    return fehlbefund("unknown: ");
  }
}

std::optional<Befund> sprache_gewechselt(const std::string& sprache, const ConfigLesen& lesen, Abgleich opt) noexcept {
  try {
    if (auto frueh = vor_dem_abgleich(opt)) return frueh;
    Schreibsperre sperre(opt.sperrdatei);
    const auto [text, _] = lesen();
    if (!wunsch_aus_config(text)) return std::nullopt;
    opt.sprache = sprache;
    return abgleichen_gesperrt(opt);
  } catch (const std::exception& e) {
    try {
      intern::log().info("Rechtsklick: Sprachwechsel nicht nachgezogen ({})", intern::art(e));
    } catch (...) {
    }
    return std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
}

void sprach_anmeldung_setzen(SprachAnmeldung anmeldung, ConfigLesen lesen, Abgleich vorlage) {
  auto& s = sprache_zustand();
  std::lock_guard l(s.m);
  s.anmeldung = std::move(anmeldung);
  s.lesen = std::move(lesen);
  s.vorlage = std::move(vorlage);
}

void sprache_beobachten() {
  if (beobachter.exchange(true)) return;
  try {
    SprachAnmeldung anmeldung;
    {
      auto& s = sprache_zustand();
      std::lock_guard l(s.m);
      anmeldung = s.anmeldung;
    }
    if (!anmeldung) throw std::runtime_error("keine Oberfläche für Sprachwechsel");
    anmeldung([](const std::string& code) { bei_sprachwechsel(code); });
  } catch (...) {
    beobachter.store(false);
  }
}

void bei_sprachwechsel(const std::string& code) {
  auto& s = sprache_zustand();
  {
    std::lock_guard l(s.m);
    s.wunsch = code;
    if (s.laeuft) return;
    s.laeuft = true;
  }
  try {
    std::thread([] {
      pthread_setname_np(pthread_self(), "rechtsklick-spr");
      sprach_arbeiter();
    }).detach();
  } catch (...) {
    // No worker: later changes must be able to start one.
    std::lock_guard l(s.m);
    s.laeuft = false;
  }
}

bool sprach_arbeiter_laeuft() {
  auto& s = sprache_zustand();
  std::lock_guard l(s.m);
  return s.laeuft;
}

void sprach_zuruecksetzen() {
  auto& s = sprache_zustand();
  std::lock_guard l(s.m);
  s.wunsch.reset();
  s.anmeldung = {};
  s.lesen = {};
  s.vorlage = {};
  beobachter.store(false);
}

}  // namespace quorvel::rechtsklick::explorer_menue
