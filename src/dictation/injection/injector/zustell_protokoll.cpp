#include "dictation/injection/injector/zustell_protokoll.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "core/config_appdata.h"
#include "core/log_schwaerzen.h"
#include "core/schreibsperre.h"
#include "dictation/injection/injector/protokoll_anschluss.h"

namespace quorvel::injector {
namespace {

namespace fs = std::filesystem;

struct Kennung {
  dev_t geraet = 0;
  ino_t knoten = 0;
  bool operator==(const Kennung&) const = default;
};

std::optional<Kennung> kennung_von(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return Kennung{st.st_dev, st.st_ino};
}

std::optional<Kennung> kennung_von(const fs::path& pfad) {
  struct stat st {};
  if (::stat(pfad.c_str(), &st) != 0) return std::nullopt;
  return Kennung{st.st_dev, st.st_ino};
}

// The log file kept open between lines. Other code of the process may close
// our descriptor (its number may then belong to another file) or remove the
// file; both are seen before the next line, which then opens the path anew.
class OffeneDatei {
 public:
  ~OffeneDatei() { schliessen(); }

  bool bereit_fuer(const fs::path& pfad) {
    if (fd_ < 0 || pfad != pfad_) return false;
    const auto jetzt = kennung_von(fd_);
    if (!jetzt || !(*jetzt == kennung_)) {
      fd_ = -1;  // no longer ours to close
      return false;
    }
    const auto dort = kennung_von(pfad);
    return dort && *dort == kennung_;
  }

  bool oeffnen(const fs::path& pfad) {
    schliessen();
    schreibsperre::pruefen(pfad, "Zustellprotokoll");
    const int fd = ::open(pfad.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const auto kennung = kennung_von(fd);
    if (!kennung) {
      ::close(fd);
      return false;
    }
    fd_ = fd;
    pfad_ = pfad;
    kennung_ = *kennung;
    return true;
  }

  // One write per line, straight to the file: nothing waits in a buffer if
  // the process dies right after it.
  void schreiben(const std::string& bytes) {
    std::size_t fertig = 0;
    while (fertig < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + fertig, bytes.size() - fertig);
      if (n <= 0) return;
      fertig += static_cast<std::size_t>(n);
    }
  }

 private:
  void schliessen() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  int fd_ = -1;
  fs::path pfad_;
  Kennung kennung_;
};

struct Protokollstand {
  std::mutex sperre;
  OffeneDatei datei;
};

Protokollstand& protokollstand() {
  static Protokollstand s;
  return s;
}

// Set once by the controller, read by hand-back threads.
std::atomic<std::shared_ptr<const Melder>>& melder_platz() {
  static std::atomic<std::shared_ptr<const Melder>> platz;
  return platz;
}

}  // namespace

void _protokoll(const std::string& zeile) {
  try {
    const fs::path pfad = config::appdata_dir() / "quorvel.log";
    const std::string bytes = "[----] einfuegen: " + log_schwaerzen::schwaerzen(zeile) + "\n";
    auto& s = protokollstand();
    std::lock_guard guard(s.sperre);
    if (!s.datei.bereit_fuer(pfad) && !s.datei.oeffnen(pfad)) return;
    s.datei.schreiben(bytes);
  } catch (const schreibsperre::SperreVerletzt&) {
    throw;
  } catch (...) {
    // Logging never breaks a delivery.
  }
}

void setze_melder(Melder melder) {
  melder_platz().store(melder ? std::make_shared<const Melder>(std::move(melder)) : nullptr);
}

void _melde_spaet(const std::string& satz) {
  protokoll_zeile("MELDUNG an den Nutzer: " + satz);
  const auto melder = melder_platz().load();
  if (!melder) return;
  try {
    (*melder)(satz);
  } catch (const std::exception& e) {
    protokoll_zeile(std::string("der Melder nahm den Satz nicht an (") + e.what() + ")");
  } catch (...) {
    protokoll_zeile("der Melder nahm den Satz nicht an (unbekannt)");
  }
}

}  // namespace quorvel::injector
