#include "notes/cloud/aufnahmen.h"

#include "core/file_ops.h"
#include "core/json_wert.h"
#include "core/logging.h"
#include "core/text/utf.h"
#include "core/text/utf8_text.h"
#include "notes/cloud/ordner.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <variant>

namespace quorvel::sprachnotizen::notizen_cloud {

namespace fs = std::filesystem;

namespace {

logging::Channel& protokoll() { return logging::get("quorvel.notizen_cloud"); }


bool steht(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

void weg(const fs::path& p) {
  try {
    (void)file_ops::remove(p);
  } catch (...) {
  }
}

}  // namespace

std::string endung(const nlohmann::ordered_json& typ) {
  static const std::map<std::string, std::string, std::less<>> ENDUNGEN{
      {"audio/webm", ".webm"}, {"audio/ogg", ".ogg"},   {"audio/mp4", ".m4a"},  {"audio/m4a", ".m4a"},
      {"audio/x-m4a", ".m4a"}, {"audio/aac", ".m4a"},   {"audio/mpeg", ".mp3"}, {"audio/wav", ".wav"},
      {"audio/x-wav", ".wav"}, {"audio/wave", ".wav"}};
  std::string t = json_wert::text_oder_leer(typ);
  t = t.substr(0, t.find(';'));
  t = text::lower_utf8(text::strip_utf8(t));
  const auto it = ENDUNGEN.find(t);
  return it == ENDUNGEN.end() ? ".bin" : it->second;
}

bool Aufnahmen::server_weg(const std::string& id) {
  auto [st, d] = api.wartet_loeschen(id);
  if (st == 200 || st == 404) return true;
  pruefen(st, d);
  return false;
}

bool Aufnahmen::eine(const fs::path& ordner, const nlohmann::ordered_json& w) {
  const std::string id = w["id"].get<std::string>();
  const fs::path kopie = ordner / (id + endung(w.value("typ", Json())));
  const fs::path abschrift = ordner / (id + ".txt");
  if (!steht(kopie)) {
    auto [st, roh] = api.wartet_holen(id);
    if (st == 404) return true;
    const auto* bytes = std::get_if<std::string>(&roh);
    if (st != 200 || !bytes || bytes->empty()) {
      const auto* obj = std::get_if<Json>(&roh);
      pruefen(st, obj ? *obj : Json::object());
      return false;
    }
    try {
      bytes_atomar(kopie, *bytes);
    } catch (const std::system_error&) {
      return false;
    }
  }
  std::string text;
  if (steht(abschrift)) {
    if (file_ops::read(abschrift, text)) return false;
    if (!text::is_valid_utf8(text)) {
      // One broken transcript must not end every intake: this recording waits.
      protokoll().error("Notizen-Cloud: Abschrift {} ist kein UTF-8", id);
      return false;
    }
  } else {
    try {
      text = abschreiben(kopie, halt);
    } catch (const std::exception&) {
      // Stopped midway: the recording simply waits for the next pass.
      if (halt.stop_requested()) return false;
      // The transcriber's text may name the file; the log keeps to the id.
      protokoll().error("Notizen-Cloud: Abschrift {} fehlgeschlagen", id);
      return false;
    }
    try {
      bytes_atomar(abschrift, text);
    } catch (const std::system_error&) {
      return false;
    }
  }
  const std::string getrimmt(text::strip_utf8(text));
  if (getrimmt.empty()) {
    const fs::path beiseite = ordner / NICHT_VERSTANDEN;
    if (file_ops::create_directories(beiseite) || file_ops::rename(kopie, beiseite / kopie.filename())) return false;
    if (!server_weg(id)) return false;
    weg(abschrift);
    return true;
  }
  const std::string gesendet(text::utf8_prefix(getrimmt, TEXT_MAX_ZEICHEN));
  auto [st, d] = api.text(gesendet, id, drei_hoechste && drei_hoechste());
  if (st != 200) {
    pruefen(st, d);
    return false;
  }
  if (melden) melden();
  if (!server_weg(id)) return false;
  weg(kopie);
  weg(abschrift);
  return true;
}

bool Aufnahmen::wartende() {
  auto [st, d] = api.wartet();
  pruefen(st, d);
  if (st != 200 || !d.contains("wartet") || !d["wartet"].is_array()) return false;
  const fs::path ordner = daten / AUFNAHMEN;
  struct Eintrag {
    double seit;
    Json w;
  };
  std::vector<Eintrag> gueltig;
  std::size_t unvergleichbar = 0;
  for (const auto& w : d["wartet"]) {
    if (!w.is_object() || !w.contains("id") || !w["id"].is_string() || !uuid_gueltig(w["id"].get<std::string>())) {
      continue;
    }
    const Json s = w.value("seit", Json(0));
    const auto seit = json_wert::wahr(s) ? json_wert::als_zahl(s) : std::optional<double>(0.0);
    if (!seit) {
      ++unvergleichbar;  // waits; the rest is still taken in
      continue;
    }
    gueltig.push_back({*seit, w});
  }
  if (unvergleichbar > 0) protokoll().error("Notizen-Cloud: {} Aufnahmen ohne vergleichbare Zeit", unvergleichbar);
  std::stable_sort(gueltig.begin(), gueltig.end(), [](const Eintrag& a, const Eintrag& b) { return a.seit < b.seit; });
  std::size_t fertig = 0;
  for (std::size_t i = 0; i < gueltig.size() && i < WARTE_JE_LAUF; ++i) {
    if (halt.stop_requested()) break;
    if (eine(ordner, gueltig[i].w)) ++fertig;
  }
  return fertig == gueltig.size() + unvergleichbar;
}

}  // namespace quorvel::sprachnotizen::notizen_cloud
