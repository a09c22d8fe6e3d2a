#include "records/zahlen_boden.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/atomic_file.h"
#include "core/config_appdata.h"
#include "core/json_text.h"
#include "core/json_wert.h"

namespace quorvel::zahlen_boden {

using Json = nlohmann::ordered_json;

Boden::Boden(std::optional<std::filesystem::path> pfad, std::shared_ptr<platform::Clock> uhr)
    : uhr_(std::move(uhr)) {
  if (pfad && !pfad->empty()) pfad_ = std::move(pfad);
}

std::filesystem::path Boden::pfad() {
  std::lock_guard l(lock_);
  if (!pfad_) pfad_ = config::appdata_dir() / DATEI;
  return *pfad_;
}

void Boden::laden() {
  if (geladen_) return;
  // A file that cannot be read is not tried again in this run.
  geladen_ = true;
  try {
    const std::filesystem::path p = pfad();
    if (!std::filesystem::exists(p)) return;
    std::ifstream ein(p, std::ios::binary);
    std::ostringstream text;
    text << ein.rdbuf();
    const Json roh = json_text::parse(text.str());
    if (!roh.is_object()) return;
    Json neu = Json::object();
    for (const auto& [konto, zahlen] : roh.items()) {
      if (!zahlen.is_object()) continue;
      Json eintraege = Json::object();
      for (const auto& [name, satz] : zahlen.items()) {
        if (!satz.is_object()) continue;
        const auto w = satz.contains("w") ? json_wert::als_ganzzahl(satz["w"]) : 0LL;
        const auto e = satz.contains("e") ? json_wert::als_ganzzahl(satz["e"]) : 0LL;
        // One unreadable number makes the whole file suspect.
        if (!w || !e) throw std::runtime_error("zahlen_boden: Zahl unlesbar");
        eintraege[name] = Json{{"k", satz.contains("k") ? json_wert::als_text(satz["k"]) : ""}, {"w", *w}, {"e", *e}};
      }
      neu[konto] = std::move(eintraege);
    }
    d_ = std::move(neu);
  } catch (...) {
    // The damaged file stays until the next write replaces it.
    d_ = Json::object();
  }
}

void Boden::schreiben(bool erzwungen) {
  if (!schmutzig_) return;
  const double jetzt = uhr_->seconds();
  if (!erzwungen && jetzt - zuletzt_ < SCHREIB_ABSTAND_S) return;
  try {
    const std::filesystem::path p = pfad();
    std::filesystem::create_directories(p.parent_path());
    atomic_file::Options o;
    o.partial = std::filesystem::path(p).replace_extension(".tmp");
    if (atomic_file::replace(p, json_text::dump(d_), o)) return;
    schmutzig_ = false;
    zuletzt_ = jetzt;
  } catch (...) {
    // Stays dirty: the next change after the spacing, or the quit, tries again.
  }
}

long long Boden::anwenden(const std::string& konto, const std::string& name, long long wert,
                          const std::string& schluessel, long long epoche) noexcept {
  const long long w = std::max(0LL, wert);
  if (konto.empty()) return w;
  try {
    std::lock_guard l(lock_);
    laden();
    Json& zahlen = d_[konto];
    if (!zahlen.is_object()) zahlen = Json::object();
    if (zahlen.contains(name)) {
      const Json& satz = zahlen[name];
      if (satz["k"] == schluessel && satz["e"] == epoche && satz["w"].get<long long>() > w) {
        return satz["w"].get<long long>();
      }
      if (satz["k"] == schluessel && satz["e"] == epoche && satz["w"] == w) return w;
    }
    zahlen[name] = Json{{"k", schluessel}, {"w", w}, {"e", epoche}};
    schmutzig_ = true;
    schreiben(false);
  } catch (...) {
  }
  return w;
}

void Boden::flush() noexcept {
  try {
    std::lock_guard l(lock_);
    schreiben(true);
  } catch (...) {
  }
}

Boden& BODEN() {
  static Boden boden;
  return boden;
}

}  // namespace quorvel::zahlen_boden
