#include "discord/bot_kern/entpacken.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>
#include <vector>

#include "core/atomic_file.h"
#include "core/cancel_event.h"
#include "core/schreibsperre.h"

namespace quorvel::discord_bot::entpacken {
namespace {

namespace fs = std::filesystem;
constexpr std::size_t BLOCK = 1048576;

struct Eintrag {
  fs::path name;
  std::int64_t groesse;
  bool ordner;
};

using Archiv = std::unique_ptr<zip_t, decltype(&zip_discard)>;
using Datei = std::unique_ptr<zip_file_t, decltype(&zip_fclose)>;

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

bool abgebrochen(const Optionen& o) { return o.abbruch && o.abbruch->is_set(); }

// Whether `pfad` lies inside `wurzel`, component by component as this
// platform compares names (with their case).
bool innen(const fs::path& wurzel, const fs::path& pfad) {
  auto w = wurzel.begin();
  auto p = pfad.begin();
  for (; w != wurzel.end(); ++w, ++p) {
    if (p == pfad.end() || *w != *p) return false;
  }
  return true;
}

void schreiben_alles(int fd, const char* daten, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, daten, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) throw std::filesystem::filesystem_error("write", std::error_code(errno, std::generic_category()));
    daten += w;
    n -= static_cast<std::size_t>(w);
  }
}

}  // namespace

std::optional<fs::path> sauberer_name(std::string_view roh) {
  std::string name(roh);
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.empty() || name.front() == '/' || (name.size() >= 2 && name[1] == ':')) return std::nullopt;
  fs::path aus;
  std::size_t pos = 0;
  while (pos <= name.size()) {
    auto ende = name.find('/', pos);
    if (ende == std::string::npos) ende = name.size();
    const std::string teil = name.substr(pos, ende - pos);
    pos = ende + 1;
    if (teil.empty() || teil == ".") continue;
    if (teil == ".." || teil.find(':') != std::string::npos) return std::nullopt;
    aus /= teil;
  }
  return aus;
}

std::size_t sicher_entpacken(const fs::path& zip, const fs::path& ziel, const Optionen& o) {
  schreibsperre::pruefen(ziel, "Entpacken");
  fs::create_directories(ziel);
  const fs::path wurzel = fs::canonical(ziel);

  int fehler = 0;
  Archiv archiv(zip_open(zip.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &fehler), &zip_discard);
  if (!archiv) {
    zip_error_t e;
    zip_error_init_with_code(&e, fehler);
    const std::string text = zip_error_strerror(&e);
    zip_error_fini(&e);
    throw ArchivKaputt(text);
  }
  const zip_int64_t anzahl = zip_get_num_entries(archiv.get(), 0);
  if (anzahl < 0) throw ArchivKaputt("no entries");
  if (static_cast<std::uint64_t>(anzahl) > o.max_dateien) throw ArchivAbgelehnt("Das Paket enthält unerwartet viele Dateien");

  std::vector<Eintrag> eintraege;
  std::int64_t summe = 0;
  std::vector<std::string> rohe;
  for (zip_int64_t i = 0; i < anzahl; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archiv.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS, &st) != 0 ||
        !(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE)) {
      throw ArchivKaputt(zip_strerror(archiv.get()));
    }
    summe += static_cast<std::int64_t>(st.size);
    rohe.emplace_back(st.name);
    eintraege.push_back({{}, static_cast<std::int64_t>(st.size), rohe.back().ends_with('/')});
  }
  if (summe > o.max_bytes) throw ArchivAbgelehnt("Das Paket ist entpackt unerwartet groß");
  for (zip_int64_t i = 0; i < anzahl; ++i) {
    auto sauber = sauberer_name(rohe[static_cast<std::size_t>(i)]);
    if (!sauber) throw ArchivAbgelehnt("Das Paket enthält einen unzulässigen Pfad");
    zip_uint8_t system = 0;
    zip_uint32_t attribute = 0;
    if (zip_file_get_external_attributes(archiv.get(), static_cast<zip_uint64_t>(i), 0, &system, &attribute) == 0 &&
        ((attribute >> 16) & 0xF000) == 0xA000) {
      throw ArchivAbgelehnt("Das Paket enthält eine Verknüpfung");
    }
    eintraege[static_cast<std::size_t>(i)].name = *sauber;
  }

  std::size_t ebene = 0;
  if (o.oberste_ebene_abstreifen && !eintraege.empty()) {
    auto erster = [](const Eintrag& e) { return e.name.empty() ? fs::path() : *e.name.begin(); };
    const auto oben = erster(eintraege.front());
    const bool gemeinsam = std::all_of(eintraege.begin(), eintraege.end(), [&](const Eintrag& e) {
      const auto teile = static_cast<std::size_t>(std::distance(e.name.begin(), e.name.end()));
      return !oben.empty() && erster(e) == oben && (teile >= 2 || e.ordner);
    });
    if (gemeinsam) ebene = 1;
  }

  const std::int64_t gesamt = std::max<std::int64_t>(summe, 1);
  std::int64_t geschrieben = 0;
  std::size_t dateien = 0;
  std::vector<char> puffer(BLOCK);
  for (std::size_t i = 0; i < eintraege.size(); ++i) {
    if (abgebrochen(o)) throw Abbruch();
    const auto& e = eintraege[i];
    const auto teile = static_cast<std::size_t>(std::distance(e.name.begin(), e.name.end()));
    if (teile <= ebene) continue;
    fs::path relativ;
    std::size_t n = 0;
    for (const auto& t : e.name) {
      if (n++ >= ebene) relativ /= t;
    }
    const fs::path pfad = fs::weakly_canonical(wurzel / relativ);
    if (!innen(wurzel, pfad) || pfad == wurzel) throw ArchivAbgelehnt("Das Paket enthält einen unzulässigen Pfad");
    if (e.ordner) {
      fs::create_directories(pfad);
      continue;
    }
    fs::create_directories(pfad.parent_path());
    Datei ein(zip_fopen_index(archiv.get(), i, 0), &zip_fclose);
    if (!ein) throw ArchivKaputt(zip_strerror(archiv.get()));
    // No link is followed: a name that meets one is refused by the system.
    Fd aus{::open(pfad.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644)};
    if (aus.fd < 0) throw fs::filesystem_error("open", pfad, std::error_code(errno, std::generic_category()));
    std::int64_t eintrag_bytes = 0;
    while (true) {
      const zip_int64_t gelesen = zip_fread(ein.get(), puffer.data(), puffer.size());
      if (gelesen < 0) throw ArchivKaputt(zip_file_strerror(ein.get()));
      if (gelesen == 0) break;
      eintrag_bytes += gelesen;
      // More than declared would let a small declaration inflate large.
      if (eintrag_bytes > e.groesse || geschrieben + gelesen > o.max_bytes) {
        throw ArchivAbgelehnt("Das Paket ist entpackt unerwartet groß");
      }
      schreiben_alles(aus.fd, puffer.data(), static_cast<std::size_t>(gelesen));
      geschrieben += gelesen;
      if (o.fortschritt) o.fortschritt(std::min(1.0, static_cast<double>(geschrieben) / static_cast<double>(gesamt)));
      if (abgebrochen(o)) throw Abbruch();
    }
    ++dateien;
  }
  return dateien;
}

void entpacke_atomar(const fs::path& zip, const fs::path& ziel, const Optionen& o, std::string_view kennung) {
  auto neu = ziel;
  neu += ".neu";
  std::error_code ec;
  schreibsperre::pruefen(neu, "Entpacken");
  fs::remove_all(neu, ec);
  struct Aufraeumen {
    fs::path pfad;
    ~Aufraeumen() {
      std::error_code ec;
      fs::remove_all(pfad, ec);
    }
  } aufraeumen{neu};
  sicher_entpacken(zip, neu, o);
  const auto fehler = atomic_file::replace(neu / "installed.ok", std::string(kennung) + "\n");
  if (fehler) throw fs::filesystem_error("installed.ok", neu, fehler);
  schreibsperre::pruefen(ziel, "Entpacken");
  if (fs::exists(fs::symlink_status(ziel))) {
    // One step, so a reader never meets the component missing; the old copy
    // then lies under the ".neu" name and goes with it.
    if (::syscall(SYS_renameat2, AT_FDCWD, neu.c_str(), AT_FDCWD, ziel.c_str(), 2 /* RENAME_EXCHANGE */) != 0) {
      throw fs::filesystem_error("renameat2", neu, ziel, std::error_code(errno, std::generic_category()));
    }
  } else {
    fs::rename(neu, ziel);
  }
}

}  // namespace quorvel::discord_bot::entpacken
