#include "files/konverter/ausgabe.h"

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/path_key.h"
#include "core/schreibsperre.h"
#include "core/text/utf.h"
#include "core/zufall.h"
#include "files/konverter/fehler.h"
#include "files/konverter/texte.h"
#include "platform/process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>

namespace quorvel::konverter::ausgabe {
namespace fs = std::filesystem;
using fehler::KonverterFehler;
using texte::T;

namespace {

// The part files this process writes now, by their comparison form; the
// real path beside it, for deleting them.
std::mutex& laufende_sperre() {
  static std::mutex m;
  return m;
}
std::map<std::string, fs::path>& laufende_teile() {
  static std::map<std::string, fs::path> teile;
  return teile;
}

std::string schluessel(const fs::path& p) { return path_key::form(p, platform::PathRules::Windows); }

void anmelden(const fs::path& teil) {
  std::lock_guard lock(laufende_sperre());
  laufende_teile()[schluessel(teil)] = teil;
}

void abmelden(const fs::path& teil) {
  std::lock_guard lock(laufende_sperre());
  laufende_teile().erase(schluessel(teil));
}

bool angemeldet(const fs::path& teil) {
  const std::string k = schluessel(teil);
  std::lock_guard lock(laufende_sperre());
  return laufende_teile().count(k) != 0;
}

KonverterFehler namen_voll() {
  return KonverterFehler(T("konv.m.zuvieleKopien", "Es gibt schon zu viele umgewandelte Kopien dieser Datei."), "",
                         "K-NAMEN-VOLL");
}

[[noreturn]] void os_fehler(std::error_code ec, const fs::path& pfad) {
  throw fehler::aus_ausnahme(std::make_exception_ptr(fs::filesystem_error("ausgabe", pfad, ec)));
}

std::string ohne_zusatz(const std::string& stamm) {
  // " (umgewandelt)" or " (umgewandelt N)" at the very end, after at least
  // one character of the stem.
  if (stamm.empty() || stamm.back() != ')') return stamm;
  const std::string kopf = " (" + std::string(SUFFIX);
  const auto pos = stamm.rfind(kopf);
  if (pos == std::string::npos || pos == 0) return stamm;
  std::string_view rest(stamm);
  rest = rest.substr(pos + kopf.size(), rest.size() - pos - kopf.size() - 1);
  if (!rest.empty()) {
    if (rest.front() != ' ' || rest.size() < 2) return stamm;
    rest.remove_prefix(1);
    if (!std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; })) return stamm;
  }
  return stamm.substr(0, pos);
}

// The first `n` code points of a UTF-8 text.
std::string anfang(const std::string& text, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t k = 0; k < n && i < text.size(); ++k) i += text::utf8_step(text, i).length;
  return text.substr(0, i);
}

bool ist_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool ist_ziffer(char c) { return c >= '0' && c <= '9'; }
bool ist_alnum(char c) { return ist_ziffer(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

double wanduhr() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

Ausgabe::Ausgabe(fs::path quelle, std::string endung, fs::path ordner, std::string namensart)
    : quelle_(std::move(quelle)), endung_(std::move(endung)), ordner_(std::move(ordner)), namensart_(std::move(namensart)) {
  if (ordner_.empty()) ordner_ = quelle_.has_parent_path() ? quelle_.parent_path() : fs::path(".");
  if (std::find(std::begin(NAMENSARTEN), std::end(NAMENSARTEN), namensart_) == std::end(NAMENSARTEN)) {
    namensart_ = NAMENSARTEN[0];
  }
}

Ausgabe::~Ausgabe() {
  if (teil_ && !endgueltig_) aufraeumen();
}

void Ausgabe::betreten() {
  pruefe_ordner(ordner_);
  if (auto ec = file_ops::create_directories(ordner_)) os_fehler(ec, ordner_);
  alte_teile_aufraeumen(ordner_);
  const std::string name = "." + anfang(quelle_.stem().string(), 40) + "." + zufall::uuid4_hex().substr(0, 8) + "p" +
                           std::to_string(::getpid()) + std::string(TEIL_ENDUNG) + endung_;
  const fs::path teil = ordner_ / name;
  anmelden(teil);
  std::error_code ec;
  try {
    ec = atomic_file::create_exclusive(teil);
  } catch (...) {
    abmelden(teil);
    throw;
  }
  if (ec) {
    abmelden(teil);
    os_fehler(ec, teil);
  }
  teil_ = teil;
}

void Ausgabe::veroeffentlichen() {
  if (!teil_) return;
  const fs::path teil = *teil_;
  struct Abmelden {
    const fs::path& p;
    ~Abmelden() { abmelden(p); }
  };
  std::uintmax_t groesse = 0;
  {
    std::error_code ec;
    groesse = fs::file_size(teil, ec);
    if (ec) throw fs::filesystem_error("ausgabe", teil, ec);
  }
  if (groesse == 0) {
    throw KonverterFehler(T("konv.m.ergebnisLeer", "Das Ergebnis ist leer geblieben. Die Originaldatei ist unverändert."),
                          "", "K-LEER");
  }
  fs::path ziel;
  const auto name = [this](int nr) {
    fs::path k = kandidat(quelle_, ordner_, endung_, nr, namensart_);
    return k == quelle_ || gleich(k, quelle_) ? fs::path() : k;
  };
  const std::error_code ec = atomic_file::publish_first_free(teil, 1, MAX_VERSUCHE - 1, name, ziel);
  if (ec == std::errc::file_exists) throw namen_voll();
  if (ec) os_fehler(ec, teil);
  endgueltig_ = ziel;
  abmelden(teil);
}

void Ausgabe::aufraeumen() noexcept {
  if (!teil_ || endgueltig_) return;
  try {
    file_ops::remove(*teil_);
  } catch (...) {
  }
  try {
    abmelden(*teil_);
  } catch (...) {
  }
  teil_.reset();
}

fs::path kandidat(const fs::path& quelle, const fs::path& ordner, const std::string& endung, int nr,
                  const std::string& namensart) {
  nr = std::max(nr, 1);
  const std::string stamm = quelle.stem().string();
  const fs::path dir = ordner.empty() ? (quelle.has_parent_path() ? quelle.parent_path() : fs::path(".")) : ordner;
  if (namensart == "neben") {
    return dir / (nr == 1 ? stamm + endung : stamm + " (" + std::to_string(nr - 1) + ")" + endung);
  }
  const std::string sauber = ohne_zusatz(stamm);
  const std::string zusatz = nr == 1 ? std::string(SUFFIX) : std::string(SUFFIX) + " " + std::to_string(nr);
  return dir / (sauber + " (" + zusatz + ")" + endung);
}

bool gleich(const fs::path& a, const fs::path& b) {
  try {
    return schluessel(a) == schluessel(b);
  } catch (...) {
    return a == b;
  }
}

fs::path freier_name(const fs::path& quelle, const std::string& endung, const fs::path& ordner) {
  for (int nr = 1; nr < MAX_VERSUCHE; ++nr) {
    const fs::path k = kandidat(quelle, ordner, endung, nr);
    struct stat st {};
    if (::lstat(k.c_str(), &st) != 0) return k;
  }
  throw namen_voll();
}

void pruefe_ordner(const fs::path& ordner) {
  try {
    schreibsperre::pruefen(ordner / "x", "konverter");
  } catch (const schreibsperre::SperreVerletzt&) {
    // The lock's own text names the folder; a cause that reaches the log
    // must not, so it stays behind in `ursache`.
    throw KonverterFehler(T("konv.m.geschuetzt", "In diesen Ordner darf Quorvel nichts speichern, er gehört der App "
                                                 "selbst. Wähle einen anderen Ordner."),
                          "SperreVerletzt: konverter", "K-GESCHUETZT", std::current_exception());
  }
}

fs::path lesbare_quelle(const fs::path& quelle) {
  std::error_code ec;
  if (!fs::is_regular_file(quelle, ec)) os_fehler(std::make_error_code(std::errc::no_such_file_or_directory), quelle);
  return quelle;
}

std::optional<long long> teilname_pid(std::string_view name) {
  if (name.size() < 2 || name.front() != '.') return std::nullopt;
  const std::string marke = std::string(TEIL_ENDUNG) + ".";
  const auto m = name.rfind(marke);
  if (m == std::string_view::npos) return std::nullopt;
  const auto ext = name.substr(m + marke.size());
  if (ext.empty() || ext.size() > 8 || !std::all_of(ext.begin(), ext.end(), ist_alnum)) return std::nullopt;
  const auto mitte = name.substr(1, m - 1);
  const auto punkt = mitte.rfind('.');
  if (punkt == std::string_view::npos) return std::nullopt;
  const auto stamm = mitte.substr(0, punkt);
  if (stamm.find('/') != std::string_view::npos || text::from_utf8(stamm).size() > 40) return std::nullopt;
  const auto kennung = mitte.substr(punkt + 1);
  if (kennung.size() < 8 || !std::all_of(kennung.begin(), kennung.begin() + 8, ist_hex)) return std::nullopt;
  const auto pid = kennung.substr(8);
  if (pid.empty()) return -1;
  if (pid.front() != 'p' || pid.size() < 2 || pid.size() > 11 || !std::all_of(pid.begin() + 1, pid.end(), ist_ziffer)) {
    return std::nullopt;
  }
  return std::stoll(std::string(pid.substr(1)));
}

bool prozess_lebt(int pid) {
  if (pid <= 0) return false;
  try {
    return platform::process_running(pid);
  } catch (...) {
    return true;
  }
}

std::vector<fs::path> alte_teile_aufraeumen(const fs::path& ordner, double alter_s, const Welt& welt) {
  std::vector<fs::path> weg;
  try {
    std::error_code ec;
    fs::directory_iterator it(ordner, ec);
    if (ec) return weg;
    const double jetzt = welt.jetzt ? welt.jetzt() : wanduhr();
    const auto lebt = welt.prozess_lebt ? welt.prozess_lebt : [](int pid) { return prozess_lebt(pid); };
    const long long ich = ::getpid();
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      try {
        const fs::path p = it->path();
        const auto pid = teilname_pid(p.filename().string());
        if (!pid) continue;
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (angemeldet(p)) continue;
        bool verwaist = false;
        if (*pid >= 0 && (*pid == ich || *pid > INT32_MAX || !lebt(static_cast<int>(*pid)))) verwaist = true;
        if (!verwaist) {
          const double mtime = static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
          verwaist = jetzt - mtime >= alter_s;
        }
        if (verwaist && !file_ops::remove(p)) weg.push_back(p);
      } catch (...) {
        // one entry's trouble ends only that entry
      }
    }
  } catch (...) {
  }
  return weg;
}

int eigene_teile_loeschen() {
  std::vector<fs::path> kopie;
  {
    std::lock_guard lock(laufende_sperre());
    for (const auto& [k, p] : laufende_teile()) kopie.push_back(p);
  }
  int n = 0;
  for (const auto& p : kopie) {
    try {
      if (!file_ops::remove(p)) ++n;
    } catch (...) {
    }
  }
  return n;
}

}  // namespace quorvel::konverter::ausgabe
