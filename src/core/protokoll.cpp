#include "core/protokoll.h"

#include "core/local_time.h"
#include "core/log_schwaerzen.h"
#include "core/logdatei.h"
#include "core/logdatei_intern.h"
#include "core/logging.h"
#include "core/schreibsperre.h"
#include "core/unraisable.h"

#include <fmt/format.h>

#include <mutex>

namespace quorvel::protokoll {
namespace {

constexpr const char* MARKE = "_quorvel_protokoll";

struct Zustand {
  std::mutex mutex;  // only for copying the fields; never held while writing
  std::optional<std::filesystem::path> crash_pfad;
  unraisable::Hook voriger_hook = nullptr;
};

Zustand& zustand() {
  static auto* z = new Zustand;  // the hook may run while the process ends
  return *z;
}

std::optional<std::filesystem::path> crash_pfad() {
  std::lock_guard lock(zustand().mutex);
  return zustand().crash_pfad;
}

std::string formatieren(const logging::Record& r) {
  std::string text = fmt::format(fmt::runtime(FORMAT), r.channel, r.message);
  if (!r.exception_text.empty()) text += "\n" + r.exception_text;
  if (!r.stack_text.empty()) text += "\n" + r.stack_text;
  return text;
}

// Writes every record through the repeat suppression; holds no open file.
class Handler : public logging::Handler {
 public:
  explicit Handler(std::string pfad) : pfad_(std::move(pfad)) {}

 protected:
  void emit(const logging::Record& record) override {
    try {
      logdatei::warnung(pfad_, format(record));
    } catch (...) {
      // A record that cannot be written is lost; nothing else may happen here.
    }
  }

 private:
  std::string pfad_;
};

// Appends text to crash.log, redacted (which also mends invalid UTF-8).
void crash_anhaengen(const std::string& text) {
  auto pfad = crash_pfad();
  if (!pfad) return;
  logdatei::intern::bytes_anhaengen(*pfad, log_schwaerzen::schwaerzen(text));
}

void crash_zeile(const std::string& text) noexcept {
  try {
    crash_anhaengen("\n" + local_time::format(logdatei::intern::wall_now(), "%Y-%m-%d %H:%M:%S") + "  " + text +
                    "\n");
  } catch (...) {
  }
}

void ausnahme_haken(const unraisable::Report& r) noexcept {
  try {
    crash_zeile("unraisable: " + (r.message.empty() ? std::string("Exception ignored") : r.message) +
                "\n  Objekt:   " + r.object + "\n  Ausnahme: " + r.type_name + ": " + r.value);
  } catch (...) {
  }
  try {
    if (!r.stack.empty()) crash_anhaengen(r.stack);
  } catch (...) {
  }
}

void handler_anhaengen(const std::filesystem::path& appdata) {
  logging::Channel& root = logging::root();
  for (const auto& h : root.handlers()) {
    if (h->marker(MARKE)) return;
  }
  auto h = std::make_shared<Handler>((appdata / "quorvel.log").string());
  h->set_level(logging::Level::Warning);
  h->set_formatter(formatieren);
  log_schwaerzen::an_handler_haengen(h);
  h->set_marker(MARKE, true);
  root.add_handler(h);
  logging::Level level = root.level();
  if (level == logging::Level::NotSet || level > logging::Level::Warning) root.set_level(logging::Level::Warning);
}

}  // namespace

bool einrichten(const std::filesystem::path& appdata) noexcept {
  try {
    schreibsperre::pruefen(appdata);
    std::filesystem::create_directories(appdata);
    if (!std::filesystem::is_directory(appdata)) return false;
    {
      std::lock_guard lock(zustand().mutex);
      zustand().crash_pfad = appdata / "crash.log";
    }
    handler_anhaengen(appdata);
    if (unraisable::hook() != &ausnahme_haken) {
      std::lock_guard lock(zustand().mutex);
      zustand().voriger_hook = unraisable::hook();
      unraisable::set_hook(&ausnahme_haken);
    }
    unraisable::install_terminate_hook();
    return logdatei::wache_starten(appdata / "quorvel.log");
  } catch (...) {
    return false;
  }
}

void abbauen() noexcept {
  try {
    logging::Channel& root = logging::root();
    for (const auto& h : root.handlers()) {
      if (!h->marker(MARKE)) continue;
      root.remove_handler(h);
      try {
        h->close();
      } catch (...) {
      }
    }
    {
      std::lock_guard lock(zustand().mutex);
      if (zustand().voriger_hook) {
        unraisable::set_hook(zustand().voriger_hook);
        zustand().voriger_hook = nullptr;
      }
    }
    logdatei::wache_stoppen();
    logdatei::vergessen();
  } catch (...) {
  }
}

}  // namespace quorvel::protokoll
