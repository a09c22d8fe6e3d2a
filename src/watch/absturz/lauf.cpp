// The run marker lauf.json and the test whether its process still lives.
#include <fstream>
#include <mutex>

#include "core/atomic_file.h"
#include "core/json_text.h"
#include "core/schreibsperre.h"
#include "platform/process.h"
#include "platform/process_times.h"
#include "watch/absturz.h"
#include "watch/absturz/gemeinsam.h"

namespace quorvel::absturz {
namespace {

using namespace intern;

// A sign of life and the removal may run on different threads (the
// updater's watchdog removes the marker before a hard end): they take turns,
// and once this process removed its marker no late sign of life writes it
// back.
std::mutex& sperre() {
  static std::mutex m;
  return m;
}
bool beendet = false;

// The marker's `pid` as a whole number: missing, null, false or 0 give 0;
// raises for a value that is no number.
long long pid_von(const nlohmann::ordered_json& marke) {
  if (!marke.is_object()) throw std::runtime_error("no object");
  auto it = marke.find("pid");
  if (it == marke.end() || it->is_null() || (it->is_boolean() && !it->get<bool>())) return 0;
  if (it->is_boolean()) return 1;
  if (it->is_number_integer()) return it->get<long long>();
  if (it->is_number_float()) return static_cast<long long>(it->get<double>());
  if (it->is_string()) return std::stoll(it->get<std::string>());
  throw std::runtime_error("pid");
}

std::optional<nlohmann::ordered_json> marke_lesen(const fs::path& appdata) {
  auto text = lesen(_lauf_pfad(appdata));
  if (!text) return std::nullopt;
  return json_text::parse(*text);
}

}  // namespace

void lauf_beginnen(const fs::path& appdata, std::string_view version) noexcept {
  try {
    nlohmann::ordered_json marke;
    marke["pid"] = platform::current_process_id();
    marke["start"] = jetzt_s();
    marke["version"] = std::string(version);
    marke["exe"] = platform::own_executable().string();
    if (auto erstellt = eigene_erstellzeit(); erstellt && *erstellt != 0) marke["erstellt"] = *erstellt;
    fs::path ziel = _lauf_pfad(appdata);
    schreibsperre::pruefen(ziel, "lauf.json");
    fs::create_directories(appdata);
    std::lock_guard lock(sperre());
    std::ofstream out(ziel, std::ios::binary | std::ios::trunc);
    out << json_text::dump(marke);
    out.close();
    if (out) beendet = false;
  } catch (...) {
  }
}

void lauf_lebenszeichen(const fs::path& appdata, std::optional<double> jetzt) noexcept {
  try {
    std::lock_guard lock(sperre());
    if (beendet) return;
    auto marke = marke_lesen(appdata);
    if (!marke || pid_von(*marke) != platform::current_process_id()) return;
    (*marke)["lebenszeichen"] = jetzt.value_or(jetzt_s());
    fs::path ziel = _lauf_pfad(appdata);
    schreibsperre::pruefen(ziel, "lauf.json");
    atomic_file::Options optionen;
    optionen.partial = appdata / "lauf.json.neu";
    atomic_file::replace(ziel, json_text::dump(*marke), optionen);
  } catch (...) {
  }
}

void lauf_beenden(const fs::path& appdata, std::optional<long long> pid) noexcept {
  try {
    long long wer = pid.value_or(platform::current_process_id());
    std::lock_guard lock(sperre());
    auto marke = marke_lesen(appdata);
    if (!marke || pid_von(*marke) != wer) return;
    fs::path ziel = _lauf_pfad(appdata);
    schreibsperre::pruefen(ziel, "lauf.json");
    std::error_code ec;
    fs::remove(ziel, ec);
    if (!ec && wer == platform::current_process_id()) beendet = true;
  } catch (...) {
  }
}

bool _prozess_lebt(long long pid, std::optional<std::uint64_t> erstellt) noexcept {
  try {
    if (pid <= 0 || pid > std::numeric_limits<int>::max()) return false;
    // A process of another user is seen in the process table too, so only
    // an ended one (a zombie included) or a missing one answers no.
    if (!platform::process_running(static_cast<int>(pid))) return false;
    if (erstellt && *erstellt != 0) {
      auto jetzt = platform::process_creation_filetime(static_cast<int>(pid));
      if (jetzt && *jetzt != *erstellt) return false;
    }
    return true;
  } catch (...) {
    return true;
  }
}

}  // namespace quorvel::absturz
