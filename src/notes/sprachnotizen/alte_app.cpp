#include "notes/sprachnotizen/alte_app.h"

#include "core/text/chars.h"
#include "core/text/regex.h"
#include "core/text/utf.h"
#include "core/text/utf8_text.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>

namespace quorvel::sprachnotizen::alte_app {

namespace {

const text::Regex& bekannte_namen() {
  static const text::Regex r(U"(?:quorvel-notizen(?:\\.alt\\d+)?|quorvel notizen)\\.exe", {.caseless = true});
  return r;
}

std::string umgebung(const char* name) {
  const char* w = std::getenv(name);
  return w ? std::string(w) : std::string();
}

}  // namespace

bool ist_alte_app(std::string_view name) {
  std::string s(name);
  std::replace(s.begin(), s.end(), '/', '\\');
  const auto schnitt = s.rfind('\\');
  const std::string basis = schnitt == std::string::npos ? s : s.substr(schnitt + 1);
  return bekannte_namen().fullmatch(text::from_utf8(basis)).has_value();
}

std::string programm_im_befehl(std::string_view befehl) {
  const std::u32string b(text::strip(text::from_utf8(befehl)));
  if (!b.empty() && b.front() == U'"') {
    const auto zu = b.find(U'"', 1);
    return text::to_utf8(zu == std::u32string::npos ? b.substr(1) : b.substr(1, zu - 1));
  }
  // The first ".exe" (any case) that ends the word.
  for (std::size_t i = 0; i + 4 <= b.size(); ++i) {
    auto klein = [](char32_t c) { return c >= U'A' && c <= U'Z' ? static_cast<char32_t>(c + 32) : c; };
    const bool exe = b[i] == U'.' && klein(b[i + 1]) == U'e' && klein(b[i + 2]) == U'x' && klein(b[i + 3]) == U'e';
    if (exe && (i + 4 == b.size() || text::is_space(b[i + 4]))) return text::to_utf8(b.substr(0, i + 4));
  }
  const auto blank = b.find(U' ');
  return text::to_utf8(blank == std::u32string::npos ? b : b.substr(0, blank));
}

bool ist_ihr_autostart(const std::optional<std::string>& befehl) {
  if (!befehl || befehl->empty()) return false;
  return ist_alte_app(programm_im_befehl(*befehl));
}

std::optional<std::filesystem::path> alte_app_datenordner() {
  const std::string eigen = umgebung(std::string(ALTE_APP_UMGEBUNG).c_str());
  if (!eigen.empty()) return eigen;
  const std::string appdata = umgebung("APPDATA");
  if (!appdata.empty()) return std::filesystem::path(appdata) / "Quorvel Notizen";
  return std::nullopt;
}

// What the watch thread and its owner share; the thread holds it alive, so
// nothing it touches goes away under it.
struct Wache::Geteilt {
  std::unique_ptr<Warter> warter;
  std::function<void()> bei_ende;
  std::atomic<bool> gestoppt{false};
  std::mutex m;
  std::condition_variable cv;
  std::string ergebnis;  // under m
  bool beendet = false;  // under m
  std::thread::id faden;
};

Wache::Wache(std::unique_ptr<Warter> warter, std::vector<int> pids, std::function<void()> bei_ende)
    : geteilt_(std::make_shared<Geteilt>()), pids_(std::move(pids)) {
  std::sort(pids_.begin(), pids_.end());
  geteilt_->warter = std::move(warter);
  geteilt_->bei_ende = std::move(bei_ende);
  // The thread waits until its id is known, so stoppen can tell it apart.
  std::unique_lock lock(geteilt_->m);
  faden_ = std::jthread([g = geteilt_] {
    ::pthread_setname_np(::pthread_self(), "alte_app_wache");
    {
      std::lock_guard l(g->m);
    }
    std::string antwort;
    try {
      antwort = g->warter->warte();
    } catch (...) {
      antwort = "fehler";
    }
    if (antwort != "ende" && antwort != "geweckt") antwort = "fehler";
    {
      std::lock_guard l(g->m);
      g->ergebnis = antwort;
    }
    if (antwort != "geweckt" && !g->gestoppt.load()) {
      try {
        if (g->bei_ende) g->bei_ende();
      } catch (...) {  // the owner looks again by itself
      }
    }
    {
      std::lock_guard l(g->m);
      g->beendet = true;
    }
    g->cv.notify_all();
  });
  geteilt_->faden = faden_.get_id();
}

Wache::~Wache() {
  stoppen(0.0);
  if (!faden_.joinable()) return;
  if (std::this_thread::get_id() == faden_.get_id()) {
    faden_.detach();  // dropped from inside bei_ende: the thread ends by itself
  } else {
    faden_.join();
  }
}

std::string Wache::ergebnis() const {
  std::lock_guard l(geteilt_->m);
  return geteilt_->ergebnis;
}

bool Wache::lebt() const {
  std::lock_guard l(geteilt_->m);
  return !geteilt_->beendet;
}

bool Wache::fertig() const {
  std::lock_guard l(geteilt_->m);
  return !geteilt_->ergebnis.empty() || geteilt_->beendet;
}

void Wache::stoppen(double warten_s) {
  geteilt_->gestoppt.store(true);
  try {
    geteilt_->warter->wecken();
  } catch (...) {
  }
  if (std::this_thread::get_id() == geteilt_->faden) return;
  const auto frist = std::chrono::duration<double>(std::max(0.0, warten_s));
  std::unique_lock l(geteilt_->m);
  geteilt_->cv.wait_for(l, frist, [&] { return geteilt_->beendet; });
}

AlteApp::AlteApp(std::unique_ptr<System> system, std::optional<std::optional<std::filesystem::path>> daten)
    : system_(system ? std::move(system) : plattform_system()),
      daten_(daten ? *daten : alte_app_datenordner()) {}

std::vector<int> AlteApp::pids_() {
  try {
    std::vector<int> pids;
    for (const auto& p : system_->prozesse()) {
      if (ist_alte_app(p.name)) pids.push_back(p.pid);
    }
    return pids;
  } catch (const std::exception&) {
    return {};
  }
}

bool AlteApp::sperre_() {
  if (!daten_) return false;
  try {
    return system_->sperre_belegt(*daten_ / SPERRE);
  } catch (const std::exception&) {
    return false;
  }
}

Stand AlteApp::pruefen() {
  Stand s;
  s.pids = pids_();
  s.laeuft = !s.pids.empty();
  s.autostart = autostart_da();
  s.sperre = sperre_();
  return s;
}

bool AlteApp::laeuft() { return !pids_().empty(); }

bool AlteApp::autostart_da() {
  try {
    return ist_ihr_autostart(system_->run_lesen(RUN_NAME));
  } catch (const std::exception&) {
    return false;
  }
}

bool AlteApp::sanft_(int pid, double sanft_s) {
  if (!system_->kann_sanft() || !(sanft_s > 0)) return false;
  try {
    if (!system_->schliessen_bitten(pid)) return false;
    return system_->ende_abwarten(pid, sanft_s);
  } catch (const std::exception&) {
    return false;
  }
}

int AlteApp::beenden(double frist_s, double sanft_s) {
  std::vector<Prozess> liste;
  try {
    liste = system_->prozesse();
  } catch (const std::exception&) {
    return 0;
  }
  int beendet = 0;
  for (const auto& p : liste) {
    if (!ist_alte_app(p.name)) continue;
    if (sanft_(p.pid, sanft_s)) {
      ++beendet;
      continue;
    }
    try {
      if (system_->beenden(p.pid, frist_s)) ++beendet;
    } catch (const std::exception&) {
    }
  }
  return beendet;
}

std::unique_ptr<Wache> AlteApp::wache(const std::vector<int>& pids, std::function<void()> bei_ende) {
  if (!system_->kann_warten() || pids.empty()) return nullptr;
  std::unique_ptr<Warter> warter;
  try {
    const std::vector<int> erste(pids.begin(), pids.begin() + static_cast<std::ptrdiff_t>(
                                                                    std::min(pids.size(), WACHE_HOECHSTENS)));
    warter = system_->warten_auf_ende(erste);
  } catch (const std::exception&) {
    return nullptr;
  }
  if (!warter) return nullptr;
  return std::make_unique<Wache>(std::move(warter), pids, std::move(bei_ende));
}

bool AlteApp::autostart_entfernen() {
  try {
    if (ist_ihr_autostart(system_->run_lesen(RUN_NAME))) system_->run_loeschen(RUN_NAME);
  } catch (const std::exception&) {
    return false;
  }
  return !autostart_da();
}

}  // namespace quorvel::sprachnotizen::alte_app
