#include "phone/annahme/annahme.h"

#include <exception>

#include "core/ausnahme_text.h"
#include "core/json_text.h"
#include "core/logging.h"
#include "core/text/chars.h"
#include "core/text/utf.h"
#include "phone/annahme/saeubern.h"

namespace quorvel::handy::annahme {
namespace {

logging::Channel& log() { return logging::get("quorvel.handy"); }

void fehler_loggen(const char* was) {
  log().log(logging::Level::Error, std::string("Handy-Empfang: ") + was,
            core::ausnahme_text(std::current_exception()));
}

Antwort angekommen(const std::string& notiz_id) {
  return {200, nlohmann::ordered_json{{"status", "angekommen"}, {"notiz_id", notiz_id}}};
}

std::string klein_ascii(std::string_view s) {
  std::string aus(s);
  for (auto& c : aus) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return aus;
}

struct Ungueltig {};

std::string text_feld(const nlohmann::ordered_json& o, const char* name, bool pflicht) {
  const auto it = o.find(name);
  if (it == o.end()) {
    if (pflicht) throw Ungueltig{};
    return {};
  }
  if (!it->is_string()) throw Ungueltig{};
  return it->get<std::string>();
}

}  // namespace

Antwort fehler(int code, std::string_view kennung) {
  return {code, nlohmann::ordered_json{{"fehler", std::string(kennung)}}};
}

bool server_erlaubt(std::string_view url) {
  const auto doppelpunkt = url.find(':');
  if (doppelpunkt == std::string_view::npos || doppelpunkt == 0) return false;
  const std::string schema = klein_ascii(url.substr(0, doppelpunkt));
  for (std::size_t i = 0; i < schema.size(); ++i) {
    const char c = schema[i];
    const bool buchstabe = c >= 'a' && c <= 'z';
    if (!buchstabe && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return false;
  }
  std::string_view rest = url.substr(doppelpunkt + 1);
  std::string host;
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    std::string_view autoritaet = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = autoritaet.rfind('@'); at != std::string_view::npos) autoritaet.remove_prefix(at + 1);
    if (autoritaet.starts_with('[')) {
      const auto zu = autoritaet.find(']');
      host = std::string(autoritaet.substr(1, zu == std::string_view::npos ? std::string_view::npos : zu - 1));
    } else {
      host = std::string(autoritaet.substr(0, autoritaet.find(':')));
    }
    host = klein_ascii(host);
  }
  if (schema == "https") return !host.empty();
  if (schema == "http") return host == "127.0.0.1" || host == "localhost";
  return false;
}

Annahme::Annahme(geraete::Geraeteliste& geraete, ablage::Ablage& ablage, Optionen optionen)
    : geraete_(geraete), ablage_(ablage), optionen_(std::move(optionen)) {
  if (!optionen_.uhr) optionen_.uhr = monoton;
}

Bremse& Annahme::bremse_fuer(const std::string& geraet_id) {
  std::lock_guard l(lock_);
  auto& b = bremsen_[geraet_id];
  if (!b) b = std::make_unique<Bremse>(optionen_.notizen_je_stunde, 3600.0, optionen_.uhr);
  return *b;
}

std::size_t Annahme::bremsen() const {
  std::lock_guard l(lock_);
  return bremsen_.size();
}

Antwort Annahme::nimm(std::string_view roh, const std::optional<umschlag::Kopf>& gegeben) {
  if (roh.size() > umschlag::MAX_UMSCHLAG) return fehler(413, "zu_gross");
  umschlag::Kopf kopf;
  if (gegeben) {
    kopf = *gegeben;
  } else {
    try {
      kopf = umschlag::lies_kopf(roh);
    } catch (const umschlag::UmschlagZuGross&) {
      return fehler(413, "zu_gross");
    } catch (const umschlag::UmschlagFehler&) {
      return fehler(400, "umschlag");
    }
  }
  const geraete::GeraetPtr geraet = geraete_.hole(kopf.geraet_id);
  if (!geraet) return fehler(401, "geraet");
  Bremse& bremse = bremse_fuer(kopf.geraet_id);
  if (bremse.voll()) return fehler(429, "zu_viele");
  std::string klartext;
  try {
    klartext = umschlag::oeffne(roh, geraet->k).second;
  } catch (const umschlag::UmschlagEchtheit&) {
    return fehler(403, "echtheit");
  } catch (const umschlag::UmschlagFehler&) {
    return fehler(400, "umschlag");
  }
  if (kopf.ist_steuer()) return steuer(kopf, klartext);

  std::pair<ablage::Eintrag, bool> gelegt;
  try {
    gelegt = ablage_.lege_ab(kopf, geraet->name, klartext);
  } catch (const umschlag::UmschlagFormat&) {
    return fehler(400, "umschlag");
  } catch (...) {
    fehler_loggen("Ablage fehlgeschlagen");
    return fehler(500, "intern");
  }
  if (gelegt.second) {
    bremse.zaehle();
    if (optionen_.callback) {
      try {
        optionen_.callback(gelegt.first);
      } catch (...) {
        fehler_loggen("Rueckruf 'neue Notiz'");
      }
    }
  }
  return angekommen(kopf.notiz_id);
}

Antwort Annahme::steuer(const umschlag::Kopf& kopf, std::string_view inhalt) {
  std::string anbieter;
  std::string konto;
  std::string server;
  try {
    if (inhalt.size() > umschlag::MAX_STEUER || !utf8_streng(inhalt)) throw Ungueltig{};
    const auto wert = json_text::parse_or_discarded(inhalt);
    if (!wert.is_object()) throw Ungueltig{};
    const std::u32string a = text::lower(getrimmt(text::from_utf8(text_feld(wert, "anbieter", true)), SIZE_MAX));
    const std::u32string a_kurz = a.substr(0, 20);
    for (char32_t c : a_kurz) {
      if (!text::is_alnum(c)) throw Ungueltig{};
    }
    anbieter = text::to_utf8(a_kurz);
    konto = text::to_utf8(getrimmt(nur_druckbar(text::from_utf8(text_feld(wert, "konto", false))), 120));
    server = text::to_utf8(getrimmt(text::from_utf8(text_feld(wert, "server", false)), 200));
    if (!server.empty() && !server_erlaubt(server)) throw Ungueltig{};
  } catch (const Ungueltig&) {
    return fehler(400, "umschlag");
  }
  if (optionen_.bei_steuer) {
    try {
      optionen_.bei_steuer(kopf.geraet_id, anbieter, konto, kopf.erstellt, server);
    } catch (...) {
      fehler_loggen("Steuer-Notiz nicht verarbeitet");
      return fehler(500, "intern");
    }
  }
  return angekommen(kopf.notiz_id);
}

}  // namespace quorvel::handy::annahme
