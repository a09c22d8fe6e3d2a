#include "notes/sprachnotizen/ollama/laden.h"
#include "notes/sprachnotizen/ollama/ollama.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace quorvel::sprachnotizen::ollama {
namespace {

[[noreturn]] void os_fehler(const std::string& text) {
  throw core::OsFehler(std::make_error_code(std::errc::io_error), text, "ollama");
}

double monoton() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

}  // namespace

std::shared_ptr<platform::Child> starten(const std::filesystem::path& exe, std::string_view adresse) {
  platform::ChildRequest r;
  r.program = exe;
  r.arguments = {"serve"};
  r.input_null = true;
  r.die_with_parent = false;
  if (const auto port = host_port(adresse).second; port && *port != 0) {
    r.set_environment = {{"OLLAMA_HOST", "127.0.0.1:" + std::to_string(*port)}};
  }
  auto kind = platform::start_child(r);
  if (!kind.ok()) os_fehler("Ollama lässt sich nicht starten: " + kind.error_text);
  return kind.value;
}

void warten_bis_bereit(std::string_view adresse, const std::shared_ptr<platform::Child>& kind,
                       const WarteOptionen& o) {
  const auto uhr = o.uhr ? o.uhr : monoton;
  const double start = uhr();
  long long gemeldet = 0;
  std::optional<std::pair<double, std::optional<std::int64_t>>> ende;
  for (;;) {
    if (modelle_holen(adresse)) return;
    double jetzt = uhr();
    if (!ende && kind) {
      if (const auto code = kind->exit_code()) ende = std::make_pair(jetzt, code);
    }
    if (ende && (jetzt - ende->first >= NACH_ENDE_S || jetzt - start >= o.frist_s)) {
      os_fehler(ende->second ? "Ollama hat sich beim Start beendet (Code " + std::to_string(*ende->second) + ")"
                             : std::string("Ollama hat sich beim Start beendet"));
    }
    const auto s = static_cast<long long>(jetzt - start);
    if (s != gemeldet) {
      gemeldet = s;
      if (o.sekunden) o.sekunden(s);
    }
    if (jetzt - start >= o.frist_s) {
      os_fehler("Ollama antwortet nach " + std::to_string(static_cast<long long>(o.frist_s)) + " s noch nicht");
    }
    if (o.schlafen) {
      o.schlafen(o.takt_s);
    } else {
      std::this_thread::sleep_for(std::chrono::duration<double>(o.takt_s));
    }
  }
}

}  // namespace quorvel::sprachnotizen::ollama
