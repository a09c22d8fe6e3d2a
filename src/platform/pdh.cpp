#include "platform/pdh.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include "platform/process_tree.h"
#include "platform/utf16.h"

namespace quorvel::platform::pdh {
namespace {

constexpr std::u16string_view AUSLASTUNG = u"\\GPU Engine(*)\\Utilization Percentage";
constexpr std::u16string_view SPEICHER = u"\\GPU Process Memory(*)\\Dedicated Usage";

struct Posten {
  std::u16string name;
  DWORD status;
  double wert;
};

struct Zaehler {
  bool auslastung;
  std::vector<Posten> posten;
};

using Schluessel = std::tuple<int, std::string, std::string>;  // pid, client, engine

struct Abfrage {
  std::vector<std::unique_ptr<Zaehler>> zaehler;
  std::map<Schluessel, double> vorher_ns;
  double vorher_s = 0.0;
};

std::mutex seam_lock;
std::function<std::shared_ptr<Bibliothek>()>& laden_seam() {
  static std::function<std::shared_ptr<Bibliothek>()> f;
  return f;
}
std::function<bool()>& geraet_seam() {
  static std::function<bool()> f;
  return f;
}
std::function<std::vector<std::string>(int)>& fdinfo_seam() {
  static std::function<std::vector<std::string>(int)> f;
  return f;
}

bool geraet_da() {
  {
    const std::lock_guard l(seam_lock);
    if (geraet_seam()) return geraet_seam()();
  }
  std::error_code ec;
  return std::filesystem::is_directory("/dev/dri", ec);
}

std::vector<std::string> fdinfo_von(int pid) {
  {
    const std::lock_guard l(seam_lock);
    if (fdinfo_seam()) return fdinfo_seam()(pid);
  }
  std::vector<std::string> texte;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fdinfo", ec), ende;
       !ec && it != ende; it.increment(ec)) {
    std::ifstream datei(it->path());
    std::stringstream roh;
    roh << datei.rdbuf();
    if (roh.str().find("drm-driver:") != std::string::npos) texte.push_back(roh.str());
  }
  return texte;
}

std::u16string utf16(const std::string& ascii) { return to_utf16(ascii); }

double einheit(const std::string& e) {
  if (e == "KiB") return 1024.0;
  if (e == "MiB") return 1048576.0;
  if (e == "GiB") return 1073741824.0;
  return 1.0;
}

struct Klient {
  std::map<std::string, double> engine_ns;
  double vram = 0.0;
};

// One DRM client of a process from its fdinfo text; the same client shows
// in every descriptor that shares it.
std::pair<std::string, Klient> klient_aus(const std::string& text) {
  std::pair<std::string, Klient> k;
  std::istringstream zeilen(text);
  for (std::string zeile; std::getline(zeilen, zeile);) {
    const auto doppel = zeile.find(':');
    if (doppel == std::string::npos) continue;
    const std::string name = zeile.substr(0, doppel);
    std::istringstream rest(zeile.substr(doppel + 1));
    if (name == "drm-client-id") {
      rest >> k.first;
      continue;
    }
    double zahl = 0;
    std::string e;
    if (!(rest >> zahl)) continue;
    rest >> e;
    if (name.rfind("drm-engine-", 0) == 0 && name.find("capacity") == std::string::npos)
      k.second.engine_ns[name.substr(11)] = zahl;
    else if (name == "drm-memory-vram" || name == "drm-resident-vram")
      k.second.vram = std::max(k.second.vram, zahl * einheit(e));
  }
  return k;
}

double jetzt_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

PDH_STATUS sammeln(PDH_HQUERY q) {
  auto* abfrage = static_cast<Abfrage*>(q);
  if (!abfrage) return PDH_INVALID_HANDLE;
  auto ich = open_process_handle(0);
  if (!ich.ok()) return PDH_NO_DATA;
  std::vector<ProcessHandle> prozesse{ich.value};
  if (auto kinder = process_descendants(ich.value); kinder.ok())
    prozesse.insert(prozesse.end(), kinder.value.begin(), kinder.value.end());
  const double t = jetzt_s();
  const double dt = abfrage->vorher_s > 0 ? t - abfrage->vorher_s : 0.0;
  std::map<Schluessel, double> jetzt_ns;
  std::vector<Posten> auslastung;
  std::vector<Posten> speicher;
  for (const ProcessHandle& p : prozesse) {
    std::map<std::string, Klient> klienten;
    for (const std::string& text : fdinfo_von(p.pid)) klienten.insert(klient_aus(text));
    double vram = 0.0;
    int engine = 0;
    for (const auto& [id, k] : klienten) {
      vram += k.vram;
      for (const auto& [art, ns] : k.engine_ns) {
        const Schluessel s{p.pid, id, art};
        jetzt_ns[s] = ns;
        const std::string name = "pid_" + std::to_string(p.pid) + "_luid_0x00000000_0x00000000_phys_0_eng_" +
                                 std::to_string(engine++) + "_engtype_" + art;
        auto alt = abfrage->vorher_ns.find(s);
        if (alt == abfrage->vorher_ns.end() || dt <= 0)
          auslastung.push_back({utf16(name), PDH_CSTATUS_INVALID_DATA, 0.0});
        else
          auslastung.push_back({utf16(name), PDH_CSTATUS_VALID_DATA, std::max(0.0, ns - alt->second) / (dt * 1e9) * 100.0});
      }
    }
    if (!klienten.empty())
      speicher.push_back({utf16("pid_" + std::to_string(p.pid) + "_luid_0x00000000_0x00000000_phys_0"),
                          PDH_CSTATUS_VALID_DATA, vram});
  }
  abfrage->vorher_ns = std::move(jetzt_ns);
  abfrage->vorher_s = t;
  for (auto& z : abfrage->zaehler) z->posten = z->auslastung ? auslastung : speicher;
  return ERROR_SUCCESS;
}

PDH_STATUS hinzufuegen(PDH_HQUERY q, const char16_t* pfad, std::uintptr_t, PDH_HCOUNTER* zaehler) {
  auto* abfrage = static_cast<Abfrage*>(q);
  if (!abfrage || !pfad || !zaehler) return PDH_INVALID_ARGUMENT;
  const std::u16string_view p(pfad);
  if ((p != AUSLASTUNG && p != SPEICHER) || !geraet_da()) return PDH_CSTATUS_NO_OBJECT;
  abfrage->zaehler.push_back(std::make_unique<Zaehler>(Zaehler{p == AUSLASTUNG, {}}));
  *zaehler = abfrage->zaehler.back().get();
  return ERROR_SUCCESS;
}

PDH_STATUS feld(PDH_HCOUNTER h, DWORD, DWORD* groesse, DWORD* anzahl, PDH_FMT_COUNTERVALUE_ITEM_W* puffer) {
  auto* z = static_cast<Zaehler*>(h);
  if (!z || !groesse || !anzahl) return PDH_INVALID_ARGUMENT;
  std::size_t noetig = z->posten.size() * sizeof(PDH_FMT_COUNTERVALUE_ITEM_W);
  for (const Posten& p : z->posten) noetig += (p.name.size() + 1) * sizeof(char16_t);
  *anzahl = static_cast<DWORD>(z->posten.size());
  if (z->posten.empty()) {
    *groesse = 0;
    return ERROR_SUCCESS;
  }
  if (!puffer || *groesse < noetig) {
    *groesse = static_cast<DWORD>(noetig);
    return PDH_MORE_DATA;
  }
  auto* namen = reinterpret_cast<char16_t*>(puffer + z->posten.size());
  for (std::size_t i = 0; i < z->posten.size(); ++i) {
    const Posten& p = z->posten[i];
    std::memcpy(namen, p.name.c_str(), (p.name.size() + 1) * sizeof(char16_t));
    puffer[i] = {namen, {p.status, p.wert}};
    namen += p.name.size() + 1;
  }
  *groesse = static_cast<DWORD>(noetig);
  return ERROR_SUCCESS;
}

std::shared_ptr<Bibliothek> linux_bibliothek() {
  auto b = std::make_shared<Bibliothek>();
  b->PdhOpenQueryW = [](const char16_t*, std::uintptr_t, PDH_HQUERY* q) {
    if (!q) return PDH_INVALID_ARGUMENT;
    *q = new Abfrage();
    return ERROR_SUCCESS;
  };
  b->PdhAddEnglishCounterW = hinzufuegen;
  b->PdhAddCounterW = hinzufuegen;
  b->PdhCollectQueryData = sammeln;
  b->PdhGetFormattedCounterArrayW = feld;
  // The counter's record goes with its query; removed, it reads nothing.
  b->PdhRemoveCounter = [](PDH_HCOUNTER h) {
    if (!h) return PDH_INVALID_HANDLE;
    static_cast<Zaehler*>(h)->posten.clear();
    return ERROR_SUCCESS;
  };
  b->PdhCloseQuery = [](PDH_HQUERY q) {
    if (!q) return PDH_INVALID_HANDLE;
    delete static_cast<Abfrage*>(q);
    return ERROR_SUCCESS;
  };
  return b;
}

}  // namespace

std::shared_ptr<Bibliothek> laden(const char* name) {
  std::function<std::shared_ptr<Bibliothek>()> seam;
  {
    const std::lock_guard l(seam_lock);
    seam = laden_seam();
  }
  if (seam) {
    auto b = seam();
    if (!b) throw std::runtime_error(std::string(name) + " nicht ladbar");
    return b;
  }
  if (std::string_view(name) != "pdh.dll") throw std::runtime_error(std::string(name) + " nicht ladbar");
  return linux_bibliothek();
}

void set_laden(std::function<std::shared_ptr<Bibliothek>()> f) {
  const std::lock_guard l(seam_lock);
  laden_seam() = std::move(f);
}

void set_drm_quellen(std::function<bool()> geraet, std::function<std::vector<std::string>(int)> fdinfo) {
  const std::lock_guard l(seam_lock);
  geraet_seam() = std::move(geraet);
  fdinfo_seam() = std::move(fdinfo);
}

}  // namespace quorvel::platform::pdh
