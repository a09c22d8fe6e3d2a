#include "update/deinstall/waechter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <regex>
#include <system_error>

#include "core/branding.h"
#include "core/paths.h"
#include "core/text/chars.h"
#include "core/text/utf.h"
#include "platform/known_folders.h"

namespace quorvel::deinstall {
namespace {

bool trenner(char c, Regeln regeln) { return c == '/' || (regeln == Regeln::Windows && c == '\\'); }

std::string getrimmt(std::string_view s) {
  const auto leer = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  std::size_t a = 0, b = s.size();
  while (a < b && leer(s[a])) ++a;
  while (b > a && leer(s[b - 1])) --b;
  return std::string(s.substr(a, b - a));
}

std::string klein(std::string_view s) { return text::to_utf8(text::lower(text::from_utf8(s))); }

// The name form in which two names are the same one.
std::string namensform(std::string_view s, Regeln regeln) {
  if (regeln == Regeln::Posix) return std::string(s);
  std::string k = klein(s);
  for (auto& c : k) {
    if (c == '/') c = '\\';
  }
  return k;
}

// Drive (Windows: "C:") and the segments of a full path; text work only.
std::pair<std::string, std::vector<std::string>> zerlegt(std::string_view pfad, Regeln regeln) {
  std::string laufwerk;
  std::string_view rest = pfad;
  if (regeln == Regeln::Windows && pfad.size() >= 2 && pfad[1] == ':') {
    laufwerk = std::string(pfad.substr(0, 2));
    rest = pfad.substr(2);
  }
  std::vector<std::string> teile;
  std::string teil;
  const auto fertig = [&] {
    if (teil.empty() || teil == ".") {
    } else if (teil == "..") {
      if (!teile.empty()) teile.pop_back();
    } else {
      teile.push_back(teil);
    }
    teil.clear();
  };
  for (char c : rest) {
    if (trenner(c, regeln)) {
      fertig();
    } else {
      teil += c;
    }
  }
  fertig();
  return {laufwerk, teile};
}

std::string erstes_segment(const std::string& full, const std::string& basis, Regeln regeln) {
  const auto teile = zerlegt(full, regeln).second;
  const auto bteile = zerlegt(basis, regeln).second;
  return teile.size() > bteile.size() ? teile[bteile.size()] : std::string();
}

std::string oberordner(const std::string& full, Regeln regeln) {
  auto [laufwerk, teile] = zerlegt(full, regeln);
  if (!teile.empty()) teile.pop_back();
  const char sep = regeln == Regeln::Windows ? '\\' : '/';
  std::string aus = laufwerk + sep;
  for (std::size_t i = 0; i < teile.size(); ++i) aus += (i ? std::string(1, sep) : std::string()) + teile[i];
  return aus;
}

}  // namespace

std::optional<std::string> umg_wert(const Umg& umg, std::string_view name) {
  if (umg) {
    auto it = umg->find(std::string(name));
    if (it == umg->end()) return std::nullopt;
    return it->second;
  }
  if (name == "TEMP") {
    auto temp = platform::raw_environment_variable("TEMP");
    if (temp && !temp->empty()) return temp;
    std::error_code ec;
    auto ordner = std::filesystem::temp_directory_path(ec);
    if (ec) return std::nullopt;
    return ordner.string();
  }
  return platform::environment_variable(name);
}

std::vector<std::string> testkennungen() {
  return {"QUORVEL_PROBIERSTAND", "QUORVEL_SETUP_TEST", "QUORVEL_SCHREIBSPERRE", std::string(paths::TESTLAUF_MARKE),
          "QUORVEL_TESTMODUS",    "QUORVEL_LIVE"};
}

std::pair<std::string, std::string> ordner_namen() { return {branding::APP_NAME, branding::KONTO_ORDNER}; }

bool absolut(std::string_view s, Regeln regeln) {
  if (regeln == Regeln::Windows) return s.size() >= 3 && s[1] == ':' && trenner(s[2], regeln);
  return !s.empty() && s[0] == '/' && !(s.size() >= 2 && s[1] == '/');
}

std::string voll(std::string_view pfad, Regeln regeln) {
  std::string text(pfad);
  if (!absolut(text, regeln)) {
    // Relative texts are taken from the current folder, as the system does.
    std::error_code ec;
    const auto hier = std::filesystem::current_path(ec).string();
    text = hier + "/" + text;
  }
  const auto [laufwerk, teile] = zerlegt(text, regeln);
  const char sep = regeln == Regeln::Windows ? '\\' : '/';
  std::string aus = laufwerk + sep;
  for (std::size_t i = 0; i < teile.size(); ++i) aus += (i ? std::string(1, sep) : std::string()) + teile[i];
  return aus;
}

bool laufwerkswurzel(std::string_view pfad, Regeln regeln) { return zerlegt(voll(pfad, regeln), regeln).second.empty(); }

std::string flach(std::string_view pfad, Regeln regeln) {
  std::string f = namensform(voll(pfad, regeln), regeln);
  while (!f.empty() && (f.back() == '/' || f.back() == '\\')) f.pop_back();
  return f;
}

bool liegt_in(std::string_view pfad, std::string_view ordner, Regeln regeln) {
  const std::string a = flach(pfad, regeln);
  const std::string b = flach(ordner, regeln);
  if (b.empty()) return false;
  const char sep = regeln == Regeln::Windows ? '\\' : '/';
  return a == b || (a.size() > b.size() && a.starts_with(b) && a[b.size()] == sep);
}

bool temp_muster(std::string_view name) {
  static const std::regex MUSTER("^Quorvel-Setup-[0-9]{1,10}$");
  return std::regex_match(name.begin(), name.end(), MUSTER) || entfernen_muster(name);
}

bool entfernen_muster(std::string_view name) {
  static const std::regex MUSTER("^Quorvel-Entfernen-[0-9]{1,10}$");
  return std::regex_match(name.begin(), name.end(), MUSTER);
}

std::string basis_taugt(std::string_view basis_text, const Umg& umg, Regeln regeln) {
  if (getrimmt(basis_text).empty()) return "leer";
  if (!absolut(basis_text, regeln)) return "nicht absolut oder ein Netzpfad";
  if (laufwerkswurzel(basis_text, regeln)) return "Laufwerkswurzel";
  const std::string profil = umg_wert(umg, "USERPROFILE").value_or("");
  if (!profil.empty() && flach(basis_text, regeln) == flach(profil, regeln)) return "das Benutzerprofil selbst";
  if (!profil.empty() && flach(oberordner(voll(profil, regeln), regeln), regeln) == flach(basis_text, regeln)) {
    return "der Ordner aller Benutzerprofile";
  }
  auto windows = umg_wert(umg, "SystemRoot");
  if (!windows || windows->empty()) windows = umg_wert(umg, "WINDIR");
  if (windows && !windows->empty() && liegt_in(basis_text, *windows, regeln)) return "liegt in Windows";
  return {};
}

std::vector<std::pair<std::string, std::string>> basen(const Umg& umg, Regeln regeln) {
  std::vector<std::pair<std::string, std::string>> aus;
  for (const char* name : BASIS_NAMEN) {
    const std::string wert = getrimmt(umg_wert(umg, name).value_or(""));
    if (wert.empty() || !basis_taugt(wert, umg, regeln).empty()) continue;
    aus.emplace_back(name, voll(wert, regeln));
  }
  return aus;
}

std::optional<std::string> basis(const Umg& umg, std::string_view name, Regeln regeln) {
  for (auto& [n, ordner] : basen(umg, regeln)) {
    if (n == name) return ordner;
  }
  return std::nullopt;
}

bool testmodus(const Umg& umg) {
  for (const auto& name : testkennungen()) {
    auto wert = umg_wert(umg, name);
    if (wert && !wert->empty()) return true;
  }
  auto wurzel = umg_wert(umg, TESTWURZEL);
  return wurzel && !wurzel->empty();
}

std::string loeschen_verboten(std::string_view pfad, const Umg& umg,
                              const std::optional<std::vector<std::string>>& namen, Regeln regeln) {
  const std::string text(pfad);
  if (getrimmt(text).empty()) return "leerer Pfad";
  if (!absolut(text, regeln)) return "nicht absolut oder ein Netzpfad";
  const std::string full = voll(text, regeln);
  if (laufwerkswurzel(full, regeln)) return "Laufwerkswurzel";
  const std::string profil = umg_wert(umg, "USERPROFILE").value_or("");
  if (!profil.empty() && liegt_in(profil, full, regeln)) return "das Benutzerprofil oder ein Ordner darüber";
  const auto orte = basen(umg, regeln);
  if (orte.empty()) return "keine brauchbare Basis (LOCALAPPDATA, APPDATA, TEMP)";
  std::vector<std::string> erlaubt;
  if (namen) {
    erlaubt = *namen;
  } else {
    const auto [a, b] = ordner_namen();
    erlaubt = {a, b};
  }
  bool treffer = false;
  for (const auto& [name, ordner] : orte) {
    if (flach(full, regeln) == flach(ordner, regeln)) return "das ist die Basis selbst";
    if (!liegt_in(full, ordner, regeln)) continue;
    const std::string erstes = namensform(erstes_segment(full, ordner, regeln), regeln);
    if (namen && flach(oberordner(full, regeln), regeln) != flach(ordner, regeln)) continue;
    for (const auto& n : erlaubt) {
      if (namensform(n, regeln) == erstes) treffer = true;
    }
  }
  if (!treffer) return "liegt nicht in einem Quorvel-Ordner unter LOCALAPPDATA, APPDATA oder TEMP";
  if (testmodus(umg)) {
    const std::string wurzel = getrimmt(umg_wert(umg, TESTWURZEL).value_or(""));
    if (wurzel.empty() || !absolut(wurzel, regeln) || laufwerkswurzel(wurzel, regeln)) {
      return std::string("Testkennung gesetzt, aber keine brauchbare ") + TESTWURZEL;
    }
    if (!liegt_in(full, wurzel, regeln) || flach(full, regeln) == flach(wurzel, regeln)) {
      return "Testkennung gesetzt und der Pfad liegt nicht unter dem Testordner";
    }
  }
  return {};
}

bool ist_verknuepfung(const std::string& pfad) {
  struct stat st {};
  if (::lstat(pfad.c_str(), &st) != 0) return errno != ENOENT && errno != ENOTDIR;
  return S_ISLNK(st.st_mode);
}

Frist::Frist(std::shared_ptr<platform::Clock> uhr, double sekunden)
    : uhr_(uhr ? std::move(uhr) : platform::system_clock()),
      ende_(uhr_->now() + platform::Micros(std::llround(sekunden * 1e6))) {}

double Frist::rest() const {
  const auto r = ende_ - uhr_->now();
  return r.count() > 0 ? static_cast<double>(r.count()) / 1e6 : 0.0;
}

void Frist::schlafen(double sekunden) const {
  const double s = std::min(sekunden, rest());
  if (s > 0) uhr_->sleep_for(platform::Micros(std::llround(s * 1e6)));
}

namespace {

std::mutex eingriff_mutex;
Entfernfehler eingriff;

int eingriff_fuer(const std::string& pfad) {
  std::lock_guard lock(eingriff_mutex);
  return eingriff ? eingriff(pfad) : 0;
}

[[noreturn]] void werfen(int fehler, const std::string& pfad) {
  throw std::system_error(fehler, std::generic_category(), pfad);
}

// One step below the folder `fd`; when refused, the folder is made writable
// for its owner once and the step repeated.
void schritt(int fd, const char* name, int flags, const std::string& pfad) {
  if (const int f = eingriff_fuer(pfad)) werfen(f, pfad);
  if (::unlinkat(fd, name, flags) == 0 || errno == ENOENT) return;
  const int erster = errno;
  if (erster != EACCES && erster != EPERM) werfen(erster, pfad);
  struct stat st {};
  if (::fstat(fd, &st) == 0) ::fchmod(fd, st.st_mode | S_IWUSR | S_IXUSR);
  if (::unlinkat(fd, name, flags) == 0 || errno == ENOENT) return;
  werfen(errno, pfad);
}

// Empties the folder `fd` bottom-up; links are removed as entries, never
// entered: each folder is opened with O_NOFOLLOW below its parent, so a link
// put in place of a folder meanwhile is refused, not walked.
void leeren(int fd, const std::string& pfad) {
  const int kopie = ::dup(fd);
  if (kopie < 0) werfen(errno, pfad);
  DIR* dir = ::fdopendir(kopie);
  if (dir == nullptr) {
    const int e = errno;
    ::close(kopie);
    werfen(e, pfad);
  }
  std::vector<std::string> namen;
  errno = 0;
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") namen.push_back(name);
  }
  const int lesefehler = errno;
  ::closedir(dir);
  if (lesefehler != 0) werfen(lesefehler, pfad);
  for (const auto& name : namen) {
    const std::string unter = pfad + "/" + name;
    struct stat st {};
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      werfen(errno, unter);
    }
    if (S_ISDIR(st.st_mode)) {
      int kind = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (kind < 0 && (errno == EACCES || errno == EPERM)) {
        ::fchmodat(fd, name.c_str(), st.st_mode | S_IRUSR | S_IWUSR | S_IXUSR, 0);
        kind = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      }
      if (kind < 0) {
        if (errno == ENOENT) continue;
        werfen(errno, unter);
      }
      try {
        leeren(kind, unter);
      } catch (...) {
        ::close(kind);
        throw;
      }
      ::close(kind);
      schritt(fd, name.c_str(), AT_REMOVEDIR, unter);
    } else {
      schritt(fd, name.c_str(), 0, unter);
    }
  }
}

void entfernen(const std::string& pfad) {
  const std::filesystem::path p(pfad);
  std::string oben = p.parent_path().string();
  std::string name = p.filename().string();
  if (name.empty()) {
    oben = p.parent_path().parent_path().string();
    name = p.parent_path().filename().string();
  }
  const int ofd = ::open(oben.empty() ? "/" : oben.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (ofd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return;
    werfen(errno, oben);
  }
  try {
    struct stat st {};
    if (::fstatat(ofd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) werfen(errno, pfad);
    } else if (S_ISDIR(st.st_mode)) {
      const int fd = ::openat(ofd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) {
        if (errno != ENOENT) werfen(errno, pfad);
      } else {
        try {
          leeren(fd, pfad);
        } catch (...) {
          ::close(fd);
          throw;
        }
        ::close(fd);
        schritt(ofd, name.c_str(), AT_REMOVEDIR, pfad);
      }
    } else {
      schritt(ofd, name.c_str(), 0, pfad);
    }
  } catch (...) {
    ::close(ofd);
    throw;
  }
  ::close(ofd);
}

std::string fehlertext(const std::system_error& e) {
  const int nr = e.code().value();
  const char* art = (nr == EACCES || nr == EPERM) ? "Zugriffsfehler" : (nr == EBUSY || nr == ETXTBSY) ? "Belegt" : "Dateifehler";
  return std::string(art) + ": [Errno " + std::to_string(nr) + "] " + e.what();
}

}  // namespace

void set_entfernfehler(Entfernfehler fehler) {
  std::lock_guard lock(eingriff_mutex);
  eingriff = std::move(fehler);
}

std::string eintrag_weg(const std::string& pfad, const Umg& umg, const std::optional<std::vector<std::string>>& namen,
                        const Frist* frist) {
  const std::string grund = loeschen_verboten(pfad, umg, namen);
  if (!grund.empty()) return "verweigert: " + grund;
  const std::string ziel = voll(pfad);
  std::string letzter;
  for (int versuch = 1; versuch <= 3; ++versuch) {
    try {
      entfernen(ziel);
      return {};
    } catch (const std::system_error& e) {
      if (e.code().value() == ENOENT) return {};
      letzter = fehlertext(e);
    }
    const double warten = 0.3 * versuch;
    if (frist != nullptr) {
      frist->schlafen(warten);
    } else {
      platform::system_clock()->sleep_for(platform::Micros(std::llround(warten * 1e6)));
    }
  }
  return letzter;
}

}  // namespace quorvel::deinstall
