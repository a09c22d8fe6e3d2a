#include "notes/cloud/abbildung.h"

#include "core/json_wert.h"
#include "notes/sprachnotizen/ablage.h"
#include "notes/sprachnotizen/ablage_format.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <ctime>
#include <limits>
#include <stdexcept>

namespace quorvel::sprachnotizen::notizen_cloud {

namespace {

using Json = nlohmann::ordered_json;

// One step over UTF-8 that also knows the three-byte form of a surrogate:
// its length in bytes, its UTF-16 units, and whether it is a lone surrogate.
struct Schritt {
  std::size_t bytes;
  std::size_t einheiten;
  bool surrogat;
};

bool folge(unsigned char c) { return (c & 0xC0) == 0x80; }

Schritt schritt(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  auto hat = [&](std::size_t n) {
    if (i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if (!folge(static_cast<unsigned char>(s[i + k]))) return false;
    }
    return true;
  };
  if (c < 0x80) return {1, 1, false};
  if (c >= 0xC2 && c <= 0xDF && hat(2)) return {2, 1, false};
  if (c >= 0xE0 && c <= 0xEF && hat(3)) {
    const auto c1 = static_cast<unsigned char>(s[i + 1]);
    if (c == 0xE0 && c1 < 0xA0) return {1, 1, false};
    return {3, 1, c == 0xED && c1 >= 0xA0};
  }
  if (c >= 0xF0 && c <= 0xF4 && hat(4)) {
    const auto c1 = static_cast<unsigned char>(s[i + 1]);
    if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F)) return {1, 1, false};
    return {4, 2, false};
  }
  return {1, 1, false};  // a stray byte counts as one unit and stays
}

std::string text_oder_leer(const Json& w) {
  if (!json_wert::wahr(w)) return {};
  return w.is_string() ? w.get<std::string>() : json_wert::als_text(w);
}

const Json& feld(const Json& satz, const char* key) {
  static const Json nichts;
  if (!satz.is_object()) return nichts;
  const auto it = satz.find(key);
  return it == satz.end() ? nichts : *it;
}

typen::Prioritaet stufe(int prio) { return typen::aus_zahl(prio).value_or(typen::PRIORITAET_STANDARD); }

}  // namespace

std::string ohne_einzelne_surrogate(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Schritt s = schritt(text, i);
    if (!s.surrogat) out.append(text.substr(i, s.bytes));
    i += s.bytes;
  }
  return out;
}

std::size_t utf16_laenge(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size();) {
    const Schritt s = schritt(text, i);
    n += s.einheiten;
    i += s.bytes;
  }
  return n;
}

std::string js_kuerzen(std::string_view text, std::size_t grenze) {
  std::size_t benutzt = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const Schritt s = schritt(text, i);
    if (benutzt + s.einheiten > grenze) break;
    benutzt += s.einheiten;
    i += s.bytes;
  }
  return std::string(text.substr(0, i));
}

std::string titel_norm(const nlohmann::ordered_json& titel) {
  std::string t = ohne_einzelne_surrogate(text_oder_leer(titel));
  for (char& c : t) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return js_kuerzen(t, TITEL_MAX);
}

nlohmann::ordered_json als_json(const Fingerabdruck& fp) {
  return Json::array({fp.titel, fp.text, fp.prio, fp.erledigt});
}

Fingerabdruck fp_lokal(const typen::Notiz& n) {
  return {titel_norm(Json(n.titel)), n.text, typen::zahl(n.prioritaet), n.status == typen::Status::ERLEDIGT};
}

Fingerabdruck fp_cloud(const nlohmann::ordered_json& satz) {
  Fingerabdruck fp;
  fp.titel = titel_norm(feld(satz, "titel"));
  fp.text = ohne_einzelne_surrogate(text_oder_leer(feld(satz, "text")));
  const Json& prio = feld(satz, "prio");
  if (prio.is_number_integer() && prio.get<long long>() >= 1 && prio.get<long long>() <= 3) {
    fp.prio = static_cast<int>(prio.get<long long>());
  } else if (prio.is_number_float() && (prio.get<double>() == 1.0 || prio.get<double>() == 2.0 ||
                                        prio.get<double>() == 3.0)) {
    fp.prio = static_cast<int>(prio.get<double>());  // 2.0 equals 2
  }
  fp.erledigt = feld(satz, "erledigt").is_boolean() && feld(satz, "erledigt").get<bool>();
  return fp;
}

Basis basis_aus(const nlohmann::ordered_json& satz) {
  Basis b;
  const Json& rev = feld(satz, "rev");
  if (json_wert::wahr(rev)) {
    const auto zahl = json_wert::als_ganzzahl(rev);
    if (!zahl) throw std::invalid_argument("rev ist keine ganze Zahl");
    b.rev = *zahl;
  }
  b.fp = fp_cloud(satz);
  b.geloescht = json_wert::wahr(feld(satz, "geloescht"));
  return b;
}

nlohmann::ordered_json als_json(const Basis& b) {
  Json j = Json::object();
  j["rev"] = b.rev;
  j["fp"] = b.fp ? als_json(*b.fp) : Json(nullptr);
  j["geloescht"] = b.geloescht;
  return j;
}

bool cloud_gueltig(const nlohmann::ordered_json& satz) {
  const Json& id = feld(satz, "id");
  if (!id.is_string()) return false;
  const auto& s = id.get_ref<const std::string&>();
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool strich = i == 8 || i == 13 || i == 18 || i == 23;
    const char c = s[i];
    if (strich ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string iso_aus_ms(const nlohmann::ordered_json& ms) {
  const auto zahl = json_wert::als_ganzzahl(ms);
  // The calendar's years 1 to 9999, as far as a time stamp can show them.
  constexpr long long VON_S = -62135596800LL;
  constexpr long long BIS_S = 253402300799LL;
  if (!zahl || ms.is_boolean() || ms.is_null()) return ablage::jetzt_iso();
  const long long s = static_cast<long long>(std::floor(static_cast<double>(*zahl) / 1000.0));
  if (s < VON_S || s > BIS_S) return ablage::jetzt_iso();
  return ablage::iso_aus_unix(s);
}

typen::Notiz notiz_aus_cloud(const nlohmann::ordered_json& satz) {
  const Fingerabdruck fp = fp_cloud(satz);
  const Json& quelle = feld(satz, "quelle");
  const bool handy = quelle.is_string() && quelle.get<std::string>() == "handy";
  return typen::Notiz{"",
                      fp.titel,
                      stufe(fp.prio),
                      fp.erledigt ? typen::Status::ERLEDIGT : typen::Status::OFFEN,
                      handy ? typen::Quelle::HANDY : typen::Quelle::GETIPPT,
                      iso_aus_ms(feld(satz, "erstellt")),
                      fp.text,
                      true};
}

std::function<void(typen::Notiz&)> cloud_uebernehmen(const nlohmann::ordered_json& satz) {
  return [fp = fp_cloud(satz)](typen::Notiz& n) {
    if (titel_norm(Json(n.titel)) != fp.titel) n.titel = fp.titel;
    n.text = fp.text;
    n.prioritaet = stufe(fp.prio);
    n.status = fp.erledigt ? typen::Status::ERLEDIGT : typen::Status::OFFEN;
  };
}

nlohmann::ordered_json felder(const typen::Notiz& n) {
  Json f = Json::object();
  f["titel"] = n.titel;
  f["text"] = n.text;
  f["prio"] = typen::zahl(n.prioritaet);
  f["erledigt"] = n.status == typen::Status::ERLEDIGT;
  return f;
}

bool hochladbar(const typen::Notiz& n) { return utf16_laenge(n.text) <= TEXT_MAX; }

}  // namespace quorvel::sprachnotizen::notizen_cloud
