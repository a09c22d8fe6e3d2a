#include "phone/handy/umschlag.h"

#include <nlohmann/json.hpp>

#include "core/json_text.h"
#include "phone/handy/krypto.h"
#include "phone/handy/schluessel.h"

namespace quorvel::handy::umschlag {
namespace {

constexpr std::size_t NONCE_LAENGE = 12;
constexpr std::size_t TAG_LAENGE = 16;
constexpr std::size_t MAX_KOPF = 1024;
constexpr std::int64_t MAX_DAUER_MS = 86400000;
constexpr std::int64_t MAX_ERSTELLT = 4102444800000;

// The failure kinds named after "Kopf unvollstaendig oder falsch: ".
struct FehlendesFeld : std::runtime_error {
  FehlendesFeld() : std::runtime_error("fehlendes_feld") {}
};
struct FalscherTyp : std::runtime_error {
  FalscherTyp() : std::runtime_error("falscher_typ") {}
};

using Json = nlohmann::ordered_json;

const Json& feld(const Json& kopf, const char* name) {
  const auto it = kopf.find(name);
  if (it == kopf.end()) throw FehlendesFeld();
  return *it;
}

// JSON integers only: true, 1.0, 1e3 and "1" never count, and a digit string
// too long for 64 bits reads as a fraction, so it cannot wrap into range.
std::int64_t ganzzahl(const Json& v, std::int64_t lo, std::int64_t hi, const char* name) {
  const auto abgelehnt = [&] { return UmschlagFormat(std::string("Feld ") + name + " unbrauchbar"); };
  if (v.is_boolean() || !v.is_number_integer()) throw abgelehnt();
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(hi)) throw abgelehnt();
    return static_cast<std::int64_t>(u);
  }
  const auto i = v.get<std::int64_t>();
  if (i < lo || i > hi) throw abgelehnt();
  return i;
}

Kopf pruefe_felder(const Json& j, std::size_t ende) {
  Kopf kopf;
  kopf.ende = ende;
  const Json& id = feld(j, "geraet_id");
  if (!id.is_string()) throw std::invalid_argument("kein Text");
  schluessel::b64u_zurueck(id.get<std::string>(), 16);
  kopf.geraet_id = id.get<std::string>();
  const Json& notiz = feld(j, "notiz_id");
  if (!notiz.is_string() || !ist_uuid4(notiz.get<std::string>())) {
    throw UmschlagFormat("notiz_id ist keine UUID v4");
  }
  kopf.notiz_id = notiz.get<std::string>();
  kopf.erstellt = ganzzahl(feld(j, "erstellt"), 0, MAX_ERSTELLT, "erstellt");
  kopf.dauer_ms = ganzzahl(feld(j, "dauer_ms"), 0, MAX_DAUER_MS, "dauer_ms");
  const Json& mime = feld(j, "mime");
  if (mime.is_array() || mime.is_object()) throw FalscherTyp();
  if (!mime.is_string()) throw UmschlagFormat("mime nicht erlaubt");
  const std::string m = mime.get<std::string>();
  if (m != STEUER_MIME && !mime_endung().contains(m)) throw UmschlagFormat("mime nicht erlaubt");
  kopf.mime = m;
  return kopf;
}

// The builder's header form: compact, non-ASCII kept raw.
std::string kopf_text(std::string_view geraet_id, std::string_view notiz_id, std::int64_t erstellt,
                      std::int64_t dauer_ms, std::string_view mime) {
  Json j;
  j["geraet_id"] = std::string(geraet_id);
  j["notiz_id"] = std::string(notiz_id);
  j["erstellt"] = erstellt;
  j["dauer_ms"] = dauer_ms;
  j["mime"] = std::string(mime);
  return json_text::dump(j, {.ensure_ascii = false, .item_separator = ",", .key_separator = ":"});
}

}  // namespace

const std::map<std::string, std::string, std::less<>>& mime_endung() {
  static const std::map<std::string, std::string, std::less<>> tabelle{{"audio/mp4", "m4a"}, {"audio/ogg", "ogg"}};
  return tabelle;
}

std::string Kopf::endung() const {
  const auto it = mime_endung().find(mime);
  return it == mime_endung().end() ? std::string() : it->second;
}

bool ist_uuid4(std::string_view t) {
  if (t.size() != 36) return false;
  const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (t[i] != '-') return false;
    } else if (!hex(t[i])) {
      return false;
    }
  }
  return t[14] == '4' && (t[19] == '8' || t[19] == '9' || t[19] == 'a' || t[19] == 'b');
}

Kopf lies_kopf(std::string_view umschlag) {
  if (umschlag.size() > MAX_UMSCHLAG) throw UmschlagZuGross("Umschlag ueber 32 MiB");
  if (umschlag.size() < 6 || umschlag.substr(0, 4) != MAGIE) throw UmschlagFormat("Magie fehlt");
  const std::size_t l = (static_cast<unsigned char>(umschlag[4]) << 8) | static_cast<unsigned char>(umschlag[5]);
  if (l == 0 || l > MAX_KOPF) throw UmschlagFormat("Kopflaenge unbrauchbar");
  const std::size_t ende = 6 + l;
  if (umschlag.size() < ende + NONCE_LAENGE + TAG_LAENGE) throw UmschlagFormat("Umschlag zu kurz");
  const std::string_view text = umschlag.substr(6, l);
  if (!krypto::ist_utf8(text)) {
    try {
      throw std::invalid_argument("kein_utf8");
    } catch (const std::invalid_argument&) {
      std::throw_with_nested(UmschlagFormat("Kopf nicht lesbar: kein_utf8"));
    }
  }
  Json j;
  try {
    j = json_text::parse(text);
  } catch (const json_text::ParseError&) {
    std::throw_with_nested(UmschlagFormat("Kopf nicht lesbar: kein_json"));
  }
  if (!j.is_object()) throw UmschlagFormat("Kopf ist kein Objekt");
  try {
    return pruefe_felder(j, ende);
  } catch (const UmschlagFormat&) {
    throw;
  } catch (const FehlendesFeld&) {
    std::throw_with_nested(UmschlagFormat("Kopf unvollstaendig oder falsch: fehlendes_feld"));
  } catch (const FalscherTyp&) {
    std::throw_with_nested(UmschlagFormat("Kopf unvollstaendig oder falsch: falscher_typ"));
  } catch (const std::exception&) {
    std::throw_with_nested(UmschlagFormat("Kopf unvollstaendig oder falsch: wert_abgelehnt"));
  }
}

std::pair<Kopf, Bytes> oeffne(std::string_view umschlag, std::string_view k) {
  Kopf kopf = lies_kopf(umschlag);
  if (k.size() != 32) throw std::invalid_argument("K muss 32 Byte lang sein");
  auto klar = krypto::gcm_oeffnen(k, umschlag.substr(kopf.ende, NONCE_LAENGE), umschlag.substr(0, kopf.ende),
                                  umschlag.substr(kopf.ende + NONCE_LAENGE));
  if (!klar) throw UmschlagEchtheit("Pruefsumme stimmt nicht");
  return {std::move(kopf), std::move(*klar)};
}

Bytes baue(std::string_view k, std::string_view geraet_id, std::string_view notiz_id, std::int64_t erstellt,
           std::int64_t dauer_ms, std::string_view mime, std::string_view audio, std::optional<std::string_view> nonce) {
  if (k.size() != 32) throw std::invalid_argument("K muss 32 Byte lang sein");
  const Bytes n = nonce ? Bytes(*nonce) : krypto::zufall(NONCE_LAENGE);
  if (n.size() != NONCE_LAENGE) throw std::invalid_argument("Nonce muss 12 Byte lang sein");
  const std::string kopf = kopf_text(geraet_id, notiz_id, erstellt, dauer_ms, mime);
  if (kopf.size() > 0xFFFF) throw std::invalid_argument("Kopf zu lang fuer das Laengenfeld");
  Bytes aad(MAGIE);
  aad.push_back(static_cast<char>(kopf.size() >> 8));
  aad.push_back(static_cast<char>(kopf.size() & 0xFF));
  aad += kopf;
  return aad + n + krypto::gcm_versiegeln(k, n, aad, audio);
}

}  // namespace quorvel::handy::umschlag
