#include "core/local_time.h"
#include "core/logdatei_intern.h"
#include "core/protokoll.h"
#include "core/schreibsperre.h"
#include "platform/open_handles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <stdexcept>
#include <string>

namespace quorvel::protokoll {
namespace {

constexpr std::int64_t LESEN_HOECHSTENS = 67108864;
constexpr const char* MARKE_ENDUNG = ".kuerzt";
constexpr std::int64_t STUECK_MIN = 65536;
constexpr int RUNDEN_MAX = 16;

namespace intern = logdatei::intern;

struct Zustand {
  std::mutex kuerz_sperre;  // one trim at a time in the process, whatever the file
  std::atomic<double> pause_bis{0.0};
  std::mutex fault_mutex;
  std::function<std::error_code(const std::filesystem::path&)> fault;
};

Zustand& zustand() {
  static Zustand z;
  return z;
}

[[noreturn]] void os_fehler(const char* was) { throw std::system_error(errno, std::system_category(), was); }

// The file, read and written in place; a failure of any step is an error
// of the attempt.
int oeffnen(const intern::Datei& datei) {
  if (!datei.offen()) os_fehler("open");
  return datei.fd();
}

std::string lesen(int fd, std::int64_t ab, std::int64_t anzahl) {
  auto bytes = intern::lesen(fd, ab, anzahl);
  if (!bytes) os_fehler("read");
  return std::move(*bytes);
}

// From `ab` to the end as it is now, so lines appended meanwhile come along.
std::string bis_ende(int fd, std::int64_t ab) {
  std::string out;
  for (;;) {
    std::string stueck = lesen(fd, ab + static_cast<std::int64_t>(out.size()), 1 << 20);
    if (stueck.empty()) return out;
    out += stueck;
  }
}

std::int64_t nuls(const std::string& s) { return std::count(s.begin(), s.end(), '\0'); }

// Each NUL byte in the tail stands for a byte of real content that a writer
// skipped; older bytes are read in to make up for them.
void auffuellen(int fd, std::int64_t& start, std::string& rest) {
  std::int64_t fehlt = nuls(rest);
  for (int runden = 0; fehlt > 0 && start > 0 && runden < RUNDEN_MAX &&
                       static_cast<std::int64_t>(rest.size()) < LESEN_HOECHSTENS;
       ++runden) {
    std::int64_t mehr = std::min(start, std::max(fehlt, STUECK_MIN));
    start -= mehr;
    std::string davor = lesen(fd, start, mehr);
    fehlt = std::max<std::int64_t>(0, fehlt - (static_cast<std::int64_t>(davor.size()) - nuls(davor)));
    rest = davor + rest;
  }
}

std::string kopfzeile(std::int64_t entfernt, std::int64_t grenze, bool crlf) {
  return "[----] protokoll: gekuerzt, " + std::to_string(entfernt) + " Bytes aelterer Zeilen entfernt (Grenze " +
         std::to_string(grenze) + " Bytes) zeit=" + local_time::format(intern::wall_now(), "%Y-%m-%dT%H:%M:%S") +
         (crlf ? "\r\n" : "\n");
}

void schreiben(int fd, const std::string& neu) {
  if (::lseek(fd, 0, SEEK_SET) != 0 || !intern::schreiben(fd, neu)) os_fehler("write");
  if (::ftruncate(fd, static_cast<off_t>(neu.size())) != 0) os_fehler("truncate");
}

std::int64_t kuerzen(const std::string& pfad, std::int64_t max_bytes, std::int64_t behalten) {
  {
    std::lock_guard lock(zustand().fault_mutex);
    if (zustand().fault) {
      if (auto ec = zustand().fault(pfad)) throw std::system_error(ec, "open");
    }
  }
  schreibsperre::pruefen(pfad);
  intern::Datei datei(pfad, O_RDWR);
  int fd = oeffnen(datei);
  off_t groesse = ::lseek(fd, 0, SEEK_END);
  if (groesse < 0) os_fehler("seek");
  if (groesse <= max_bytes) return 0;
  behalten = std::max<std::int64_t>(0, std::min<std::int64_t>({behalten, max_bytes / 2, groesse}));
  std::int64_t start = groesse - behalten;
  std::string rest = bis_ende(fd, start);
  if (static_cast<std::int64_t>(rest.size()) < behalten) return 0;
  std::int64_t gelesen = start + static_cast<std::int64_t>(rest.size());
  auffuellen(fd, start, rest);
  if (rest.find('\0') != std::string::npos) {
    std::erase(rest, '\0');
    if (static_cast<std::int64_t>(rest.size()) > behalten) rest.erase(0, rest.size() - behalten);
  }
  std::size_t schnitt = rest.find('\n');
  if (schnitt != std::string::npos && schnitt < std::max<std::size_t>(1, rest.size() / 2)) rest.erase(0, schnitt + 1);
  std::string neu =
      kopfzeile(gelesen - static_cast<std::int64_t>(rest.size()), max_bytes, rest.find("\r\n") != std::string::npos) +
      rest;
  schreiben(fd, neu);
  return std::max<std::int64_t>(1, gelesen - static_cast<std::int64_t>(neu.size()));
}

// Creates the lock marker; false while another process trims. An abandoned
// marker (older than MARKE_VERALTET_S, or dated in the future) is replaced.
bool marke_nehmen(const std::string& marke) {
  auto anlegen = [&] {
    int fd = ::open(marke.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
  };
  schreibsperre::pruefen(marke);
  if (anlegen()) return true;
  if (errno != EEXIST) os_fehler("marker");
  struct stat st {};
  if (::stat(marke.c_str(), &st) != 0) return false;
  double jetzt = std::chrono::duration<double>(intern::wall_now().time_since_epoch()).count();
  double alter = jetzt - (static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9);
  if (alter >= 0 && alter < MARKE_VERALTET_S) return false;
  if (::unlink(marke.c_str()) != 0) return false;
  return anlegen();
}

bool ohne_schreiber(const std::string& pfad) {
  auto antwort = platform::no_writer(pfad);
  return antwort.ok() && antwort.value;
}

std::int64_t versuch(const std::string& pfad, std::int64_t max_bytes, std::int64_t behalten, bool nur_ohne_schreiber) {
  std::string marke = pfad + MARKE_ENDUNG;
  bool genommen = false;
  std::int64_t ergebnis = 0;
  try {
    genommen = marke_nehmen(marke);
    if (genommen && (!nur_ohne_schreiber || ohne_schreiber(pfad))) ergebnis = kuerzen(pfad, max_bytes, behalten);
  } catch (...) {
    zustand().pause_bis = intern::monotonic_now() + PAUSE_NACH_FEHLER_S;
    ergebnis = -1;
  }
  if (genommen) {
    try {
      schreibsperre::pruefen(marke);
      ::unlink(marke.c_str());
    } catch (...) {
    }
  }
  return ergebnis;
}

}  // namespace

void set_fault_injector(std::function<std::error_code(const std::filesystem::path&)> injector) {
  std::lock_guard lock(zustand().fault_mutex);
  zustand().fault = std::move(injector);
}

std::int64_t begrenzen(const std::filesystem::path& pfad_arg, std::optional<std::int64_t> max_arg,
                       std::optional<std::int64_t> behalten_arg, bool nur_ohne_schreiber) noexcept {
  try {
    std::string pfad = pfad_arg.string();
    std::int64_t max_bytes = max_arg.value_or(MAX_BYTES);
    std::int64_t behalten = behalten_arg.value_or(BEHALTEN_BYTES);
    std::error_code ec;
    auto groesse = std::filesystem::file_size(pfad, ec);
    if (ec || static_cast<std::int64_t>(groesse) <= max_bytes) return 0;
    if (intern::monotonic_now() < zustand().pause_bis) return 0;
    std::unique_lock lock(zustand().kuerz_sperre, std::try_to_lock);
    if (!lock.owns_lock()) return 0;
    return versuch(pfad, max_bytes, behalten, nur_ohne_schreiber);
  } catch (...) {
    return 0;
  }
}

}  // namespace quorvel::protokoll
