#include <chrono>
#include <exception>
#include <thread>

#include "core/json_wert.h"
#include "dictation/engines/whispercpp/port.h"
#include "models/asr_policy.h"
#include "models/engine_provision/engine_provision.h"
#include "models/model_manager.h"
#include "models/optimizer/jetzt.h"
#include "platform/cpu_info.h"
#include "platform/tcp.h"

namespace quorvel::optimizer {
namespace {

constexpr auto PROBE_ZEIT = std::chrono::milliseconds(200);
constexpr auto LAST_INTERVALL = std::chrono::milliseconds(500);

Bereitschaft ohne_pruefung(const Patch& cfg, const std::string& backend) {
  if (backend != "whispercpp") return {false, "modell"};
  try {
    if (!engine_provision::is_installed()) return {false, "engine"};
  } catch (const std::exception&) {
    return {false, "engine"};
  }
  try {
    const config::ObjektQuelle quelle(cfg);
    std::string lang = json_wert::text_oder_leer(cfg.value("language", Patch()));
    if (lang.empty()) lang = "de";
    if (!asr_policy::catalog_choice(quelle) || !model_manager::is_ggml_available(lang, asr_policy::profile(quelle))) {
      return {false, "modell"};
    }
  } catch (const std::exception&) {
    return {false, "modell"};
  }
  return {true, ""};
}

}  // namespace

Bereitschaft messbereit(const Patch& cfg, const Patch& patch, const std::function<bool(const Patch&)>& modell_da,
                        const std::function<bool()>& cpu_frei) {
  const std::string backend = json_wert::text_oder_leer(patch.value("backend", Patch()));
  if (modell_da) {
    try {
      if (!modell_da(patch)) return {false, "modell"};
    } catch (const std::exception&) {
      return {false, "modell"};
    }
  } else if (auto urteil = ohne_pruefung(cfg, backend); !urteil.first) {
    return urteil;
  }
  try {
    return (cpu_frei ? cpu_frei() : _cpu_frei()) ? Bereitschaft{true, ""} : Bereitschaft{true, "unruhig"};
  } catch (const std::exception&) {
    return {true, ""};
  }
}

bool _cpu_frei(int versuche, double warte_s, const std::function<std::optional<double>()>& last,
               const std::function<void(double)>& schlafen) {
  try {
    const int n = std::max(1, versuche);
    for (int i = 0; i < n; ++i) {
      const std::optional<double> prozent = last ? last() : platform::system_load_percent(LAST_INTERVALL);
      if (!prozent) return true;
      if (*prozent < CPU_FREI_GRENZE) return true;
      if (i < n - 1) {
        if (schlafen) {
          schlafen(warte_s);
        } else {
          std::this_thread::sleep_for(std::chrono::duration<double>(warte_s));
        }
      }
    }
    return false;
  } catch (const std::exception&) {
    return true;
  }
}

bool _whispercpp_server_running(const std::string& host, int port) {
  return platform::port_reachable(host, port == 0 ? whispercpp::sitzungs_port() : port, PROBE_ZEIT);
}

}  // namespace quorvel::optimizer
