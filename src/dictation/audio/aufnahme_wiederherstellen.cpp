#include <algorithm>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>

#include "core/file_ops.h"
#include "core/json_text.h"
#include "dictation/audio/aufnahme_sicherung.h"
#include "dictation/audio/resample.h"

namespace quorvel::aufnahme_sicherung {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr double SIGNAL = 0.00001;

// One pair's fault that skips only that pair: its files stay.
struct PaarFehler : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::vector<fs::path> seitendateien(const fs::path& ordner) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(ordner)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with("aufnahme-") && name.ends_with(".json") && e.is_regular_file()) out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<float> samples_lesen(const fs::path& roh, std::int64_t n) {
  std::string bytes;
  if (auto ec = file_ops::read(roh, bytes)) throw PaarFehler("raw file");
  std::vector<float> out(static_cast<std::size_t>(n));
  if (n > 0) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
  return out;
}

bool hat_signal(const std::vector<float>& s) {
  return std::any_of(s.begin(), s.end(), [](float v) { return std::isfinite(v) && std::fabs(v) > SIGNAL; });
}

enum class Ausgang { Weiter, Abbruch };

Ausgang paar(const Rettung& r, const std::string& owner, const fs::path& meta, const std::set<std::string>& bekannt,
             std::vector<fs::path>& ergebnis) {
  std::string text;
  if (file_ops::read(meta, text)) throw PaarFehler("side file");
  Json daten;
  try {
    daten = json_text::parse(text);
  } catch (const std::exception&) {
    throw PaarFehler("side file");
  }
  if (!daten.is_object()) return Ausgang::Weiter;
  if (!daten.contains("owner_key") || daten["owner_key"] != owner) return Ausgang::Weiter;
  if (!daten.contains("sample_rate") || !daten["sample_rate"].is_number()) throw PaarFehler("sample_rate");
  const auto rate = static_cast<std::int64_t>(daten["sample_rate"].get<double>());
  fs::path roh = meta;
  roh.replace_extension(".raw");
  const bool fertig = daten.contains("abgeschlossen") && daten["abgeschlossen"] == true;
  const bool gerettet = daten.contains("journal") && daten["journal"].is_string() &&
                        bekannt.contains(daten["journal"].get<std::string>());
  std::error_code ec;
  if (fertig || gerettet || rate <= 0 || !fs::exists(roh, ec)) {
    _entfernen(roh, meta);
    return Ausgang::Weiter;
  }
  const auto groesse = fs::file_size(roh, ec);
  if (ec) throw PaarFehler("raw file");
  const auto n = static_cast<std::int64_t>(groesse / 4);
  if (static_cast<double>(n) < static_cast<double>(rate) * MIN_DAUER_S) {
    _entfernen(roh, meta);
    return Ausgang::Weiter;
  }
  const auto samples = samples_lesen(roh, n);
  if (!hat_signal(samples)) {
    _entfernen(roh, meta);
    return Ausgang::Weiter;
  }
  const auto ton = audio::_resample(samples, static_cast<int>(rate));
  if (r.aktiver_owner() != owner) return Ausgang::Abbruch;
  const std::optional<double> zeit = daten.contains("begonnen") && daten["begonnen"].is_number()
                                         ? std::optional(daten["begonnen"].get<double>())
                                         : std::nullopt;
  const auto pfad = r.sichere(ton, static_cast<double>(n) / static_cast<double>(rate), "D-701", zeit, owner, true);
  if (!pfad) return Ausgang::Weiter;
  if (r.aktiver_owner() != owner) {
    r.entferne_ungefiltert(*pfad);
    return Ausgang::Abbruch;
  }
  ergebnis.push_back(*pfad);
  _entfernen(roh, meta);
  return Ausgang::Weiter;
}

}  // namespace

std::vector<fs::path> wiederherstellen(const Rettung& r, std::optional<fs::path> ordner,
                                       const std::vector<std::string>& bereits_gerettet) {
  const std::string owner = r.aktiver_owner();
  if (owner.empty()) return {};
  const fs::path dir = ordner ? *ordner : r.laufend_ordner();
  if (!fs::exists(dir)) return {};
  const std::set<std::string> bekannt(bereits_gerettet.begin(), bereits_gerettet.end());
  std::vector<fs::path> ergebnis;
  for (const fs::path& meta : seitendateien(dir)) {
    try {
      if (paar(r, owner, meta, bekannt, ergebnis) == Ausgang::Abbruch) return {};
    } catch (const PaarFehler&) {
    } catch (const std::system_error&) {
    } catch (const nlohmann::json::exception&) {
    } catch (const std::invalid_argument&) {
    }
  }
  return r.aktiver_owner() == owner ? ergebnis : std::vector<fs::path>{};
}

}  // namespace quorvel::aufnahme_sicherung
