#include "watch/umschlag.h"

#include <algorithm>

#include "core/json_text.h"
#include "core/sha256.h"

namespace quorvel::umschlag {

bool _kennung_ok(const std::string& k) {
  return !k.empty() && k.size() <= 64 && std::all_of(k.begin(), k.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

Bytes _info(const std::string& konto, const std::string& meldung) {
  if (!_kennung_ok(konto) || !_kennung_ok(meldung)) throw UmschlagFehler("Konto- oder Meldungskennung unbrauchbar");
  return std::string(ZWECK) + "|u=" + konto + "|m=" + meldung;
}

std::size_t _stufe(std::size_t laenge) { return laenge <= GRENZE_GROSS ? STUFE_KLEIN : STUFE_GROSS; }

Bytes _fuelle(const Bytes& roh) {
  const std::size_t n = roh.size() + 4;
  const std::size_t stufe = _stufe(n);
  const std::size_t p = (n + stufe - 1) / stufe * stufe;
  Bytes out;
  out.reserve(p);
  const auto l = static_cast<std::uint32_t>(roh.size());
  for (int i = 3; i >= 0; --i) out += static_cast<char>((l >> (8 * i)) & 0xff);
  out += roh;
  out.resize(p, '\0');
  return out;
}

Bytes _klartext(const Json& inhalt) {
  return json_text::dump(inhalt, json_text::DumpOptions{.ensure_ascii = false, .item_separator = ",", .key_separator = ":"});
}

std::string schluessel_id(const Bytes& oeffentlich) { return sha256::hex(oeffentlich).substr(0, 8); }

Bytes versiegle(const Json& inhalt, const Bytes& oeffentlich, const std::string& konto, const std::string& meldung) {
  const Bytes roh = _klartext(inhalt);
  if (roh.size() > MAX_KLARTEXT) throw UmschlagFehler("Meldung zu gross: " + std::to_string(roh.size()) + " Byte");
  if (oeffentlich.size() != hpke::SCHLUESSEL) throw hpke::HpkeFehler("oeffentlicher Schluessel unbrauchbar");
  const Bytes gefuellt = _fuelle(roh);
  const Bytes info = _info(konto, meldung);
  const Bytes block = hpke::versiegle(oeffentlich, info, "", gefuellt, 32);
  const std::string kopf = "{\"v\":" + std::to_string(VERSION) + ",\"k\":\"" + schluessel_id(oeffentlich) + "\"}";
  Bytes out;
  out += static_cast<char>((kopf.size() >> 8) & 0xff);
  out += static_cast<char>(kopf.size() & 0xff);
  return out + kopf + block;
}

Json lies_kopf(const Bytes& umschlag) {
  if (umschlag.size() < 2) throw UmschlagFehler("Umschlag zu kurz");
  const std::size_t h = (static_cast<unsigned char>(umschlag[0]) << 8) | static_cast<unsigned char>(umschlag[1]);
  if (h > MAX_KOPF || umschlag.size() < 2 + h) throw UmschlagFehler("Kopf unbrauchbar");
  const std::string kopf = umschlag.substr(2, h);
  if (std::any_of(kopf.begin(), kopf.end(), [](char c) { return static_cast<unsigned char>(c) > 127; }))
    throw UmschlagFehler("Kopf nicht lesbar: kein ASCII");
  Json j;
  try {
    j = json_text::parse(kopf);
  } catch (const std::exception& e) {
    throw UmschlagFehler(std::string("Kopf nicht lesbar: ") + e.what());
  }
  if (!j.is_object()) throw UmschlagFehler("Kopf ist kein Objekt");
  return j;
}

bool passt_zu(const Bytes& umschlag, const Bytes& oeffentlich) {
  Json kopf;
  try {
    kopf = lies_kopf(umschlag);
  } catch (const UmschlagFehler&) {
    return false;
  }
  auto it = kopf.find("k");
  return it != kopf.end() && *it == schluessel_id(oeffentlich);
}

hpke::Schluesselpaar erzeuge_schluesselpaar() { return hpke::erzeuge_schluesselpaar(); }
Bytes oeffentlich_zu(const Bytes& privat) { return hpke::oeffentlich_zu(privat); }

}  // namespace quorvel::umschlag
