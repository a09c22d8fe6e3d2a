#include "update/update_schonend.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "platform/child_process.h"
#include "platform/presence.h"

namespace quorvel::update_schonend {
namespace {

double jetzt_s() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool pausiert(const Vorbehalt& v) { return v.pause_bis > jetzt_s(); }

bool unter(const Stromlage& s, int grenze) { return s.prozent && *s.prozent < grenze; }

}  // namespace

std::string warum_nicht_laden(const std::string& modus, const Stromlage& strom, const Vorbehalt& vorbehalt) {
  if (vorbehalt.kritisch) return {};
  if (pausiert(vorbehalt)) return "pause";
  if (modus == "manuell") return "laden-manuell";
  const bool akku = strom.auf_akku.value_or(false);
  if (modus == "netzstrom" && akku) return "nur-netzstrom";
  if (akku && strom.sparmodus.value_or(false)) return "energiesparen";
  if (akku && unter(strom, std::clamp(vorbehalt.akku_min_pct, 0, 100))) return "akku-schwach";
  if (strom.getaktet.value_or(false)) return "getaktet";
  return {};
}

std::string warum_nicht_einspielen(const Stromlage& strom, const Vorbehalt& vorbehalt) {
  if (vorbehalt.kritisch) return {};
  if (pausiert(vorbehalt)) return "pause";
  if (strom.auf_akku.value_or(false) && unter(strom, AKKU_MIN_EINSPIELEN)) return "akku-schwach";
  return {};
}

std::string modus_laden(const std::string& wert) {
  const auto anfang = wert.find_first_not_of(" \t\r\n");
  std::string modus = anfang == std::string::npos ? std::string() : wert.substr(anfang);
  modus.erase(modus.find_last_not_of(" \t\r\n") + 1);
  std::transform(modus.begin(), modus.end(), modus.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* m : LADEN_MODI) {
    if (modus == m) return modus;
  }
  return "auto";
}

bool pause_laeuft(double pause_bis, std::optional<double> jetzt) { return pause_bis > jetzt.value_or(jetzt_s()); }

int akku_min(std::optional<double> wert) {
  if (!wert || !std::isfinite(*wert)) return AKKU_MIN_STANDARD;
  return static_cast<int>(std::clamp(*wert, 0.0, 100.0));
}

long long pause_bis_berechnen(double stunden, std::optional<double> jetzt) {
  if (std::isnan(stunden) || stunden <= 0.0) return 0;
  const double dauer = std::min(stunden * 3600.0, static_cast<double>(PAUSE_MAX_S));
  return static_cast<long long>(jetzt.value_or(jetzt_s()) + dauer);
}

Stromlage stromlage() noexcept {
  Stromlage lage;
  try {
    const auto status = platform::GetSystemPowerStatus();
    if (status.ok()) {
      lage.auf_akku = status.value.on_battery;
      lage.prozent = status.value.battery_percent;
      lage.sparmodus = status.value.saver_on;
    }
  } catch (...) {
  }
  try {
    lage.getaktet = netz_getaktet();
  } catch (...) {
  }
  return lage;
}

const char* const PS_KOSTEN =
    "$ErrorActionPreference='Stop';[void][Windows.Networking.Connectivity.NetworkInformation,"
    "Windows.Networking.Connectivity,ContentType=WindowsRuntime];$p=[Windows.Networking.Connectivity."
    "NetworkInformation]::GetInternetConnectionProfile();if($p){$p.GetConnectionCost().NetworkCostType.ToString()}";

namespace {

std::string getrimmt(const std::string& s) {
  const auto anfang = s.find_first_not_of(" \t\r\n\v\f");
  if (anfang == std::string::npos) return {};
  return s.substr(anfang, s.find_last_not_of(" \t\r\n\v\f") - anfang + 1);
}

// The network memory: the time a question was started and its answer,
// written and read as one. Never destroyed, since a probe thread may still
// end while the process exits.
struct NetzMerk {
  std::mutex m;
  std::optional<double> zeit;
  std::optional<bool> wert;
  std::atomic<bool> frage_laeuft{false};
};

NetzMerk& merk() {
  static NetzMerk* const m = new NetzMerk;
  return *m;
}

double monoton_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void netz_fragen(const Kostenquelle& fragen, double jetzt) {
  std::optional<std::string> typ;
  try {
    typ = fragen();
  } catch (...) {
    typ.reset();
  }
  const std::optional<bool> wert = getaktet_aus_kosten(typ);
  NetzMerk& n = merk();
  const std::lock_guard l(n.m);
  n.zeit = jetzt;
  n.wert = wert;
}

std::optional<std::filesystem::path> im_suchpfad(const std::string& name) {
  const char* pfad = std::getenv("PATH");
  if (!pfad) return std::nullopt;
  const std::string alle(pfad);
  for (std::size_t anfang = 0; anfang <= alle.size();) {
    std::size_t ende = alle.find(':', anfang);
    if (ende == std::string::npos) ende = alle.size();
    const std::string ordner = alle.substr(anfang, ende - anfang);
    anfang = ende + 1;
    if (ordner.empty()) continue;
    const std::filesystem::path kandidat = std::filesystem::path(ordner) / name;
    std::error_code fehler;
    if (std::filesystem::is_regular_file(kandidat, fehler) && ::access(kandidat.c_str(), X_OK) == 0) return kandidat;
  }
  return std::nullopt;
}

}  // namespace

std::optional<bool> getaktet_aus_kosten(const std::optional<std::string>& kostentyp) {
  if (!kostentyp) return std::nullopt;
  std::string typ = getrimmt(*kostentyp);
  std::transform(typ.begin(), typ.end(), typ.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (typ == "fixed" || typ == "variable") return true;
  if (typ == "unrestricted") return false;
  return std::nullopt;
}

std::optional<bool> netz_getaktet(std::optional<double> jetzt_opt, const Kostenquelle& fragen) {
  try {
    const double jetzt = jetzt_opt.value_or(monoton_s());
    NetzMerk& n = merk();
    {
      const std::lock_guard l(n.m);
      // A stored time later than now counts as stale.
      if (n.zeit && jetzt - *n.zeit >= 0 && jetzt - *n.zeit < NETZ_FRAGE_ALLE_S) return n.wert;
    }
    if (fragen) {
      netz_fragen(fragen, jetzt);
    } else if (!n.frage_laeuft.exchange(true)) {
      try {
        std::thread([jetzt] {
          try {
            netz_fragen([] { return _frage_netzkosten(); }, jetzt);
          } catch (...) {
          }
          merk().frage_laeuft = false;
        }).detach();
      } catch (...) {
        n.frage_laeuft = false;
      }
    }
    const std::lock_guard l(n.m);
    return n.wert;
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<std::string> _frage_netzkosten(std::chrono::milliseconds frist) {
  try {
    const auto programm = im_suchpfad("powershell");
    if (!programm) return std::nullopt;
    std::string vorlage = (std::filesystem::temp_directory_path() / "quorvel-netzkosten-XXXXXX").string();
    const int fd = ::mkstemp(vorlage.data());
    if (fd < 0) return std::nullopt;
    ::close(fd);
    const std::filesystem::path datei(vorlage);
    struct Weg {
      std::filesystem::path p;
      ~Weg() {
        std::error_code e;
        std::filesystem::remove(p, e);
      }
    } weg{datei};
    auto ausgabe = platform::AppendFile::open(datei);
    if (!ausgabe.ok()) return std::nullopt;
    platform::ChildRequest r;
    r.program = *programm;
    r.arguments = {"-NoProfile", "-NonInteractive", "-Command", PS_KOSTEN};
    r.output = ausgabe.value;
    r.input_null = true;
    auto kind = platform::start_child(r);
    if (!kind.ok()) return std::nullopt;
    if (!kind.value->wait(frist)) {
      kind.value->kill();
      kind.value->wait(std::chrono::milliseconds(2000));
      return std::nullopt;
    }
    if (kind.value->exit_code() != 0) return std::nullopt;
    std::ifstream in(datei, std::ios::binary);
    const std::string text = getrimmt(std::string(std::istreambuf_iterator<char>(in), {}));
    if (text.empty()) return std::nullopt;
    return text;
  } catch (...) {
    return std::nullopt;
  }
}

void _netz_merk_vergessen_for_tests() {
  NetzMerk& n = merk();
  const std::lock_guard l(n.m);
  n.zeit.reset();
  n.wert.reset();
}

bool _netz_frage_laeuft_for_tests() { return merk().frage_laeuft.load(); }

}  // namespace quorvel::update_schonend
