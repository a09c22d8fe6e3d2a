#include "phone/mailbox/nextcloud.h"

#include <expat.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "core/text/utf.h"

namespace quorvel::handy::briefkasten::nextcloud {
namespace {

constexpr std::string_view PROPFIND_KOERPER =
    R"(<?xml version="1.0"?><d:propfind xmlns:d="DAV:"><d:prop><d:getcontentlength/><d:resourcetype/></d:prop></d:propfind>)";
constexpr char TRENNER = '\x01';

[[noreturn]] void status_fehler(const char* was, int status) {
  throw BriefkastenFehler(std::string("Nextcloud-") + was + ": HTTP " + std::to_string(status));
}

std::string base64(std::string_view bytes) {
  std::string aus(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(aus.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  aus.resize(static_cast<std::size_t>(n));
  return aus;
}

int hexwert(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoded as UTF-8; bytes that are no UTF-8 become U+FFFD, "+"
// stays "+".
std::string entschluesseln(std::string_view s) {
  std::string bytes;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hexwert(s[i + 1]) >= 0 && hexwert(s[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hexwert(s[i + 1]) * 16 + hexwert(s[i + 2])));
      i += 2;
    } else {
      bytes.push_back(s[i]);
    }
  }
  return text::to_utf8(text::from_utf8(bytes));
}

// One response element of a multistatus answer while it is read.
struct Antwortelement {
  std::string href;
  bool sammlung = false;
  std::optional<std::string> laenge;
};

struct Leser {
  XML_Parser parser = nullptr;
  std::vector<Eintrag> eintraege;
  std::optional<Antwortelement> offen;
  int tiefe = 0;                // depth below the open response
  std::string* text = nullptr;  // where character data goes now
  int text_tiefe = 0;           // the depth of the element it belongs to
  std::string laenge_text;
  bool in_laenge = false;
  bool doctype = false;
};

bool ist(const XML_Char* name, std::string_view lokal) {
  const std::string_view n(name);
  constexpr std::string_view NS = "DAV:";
  return n.size() == NS.size() + 1 + lokal.size() && n.substr(0, NS.size()) == NS && n[NS.size()] == TRENNER &&
         n.substr(NS.size() + 1) == lokal;
}

void abschliessen(Leser& l) {
  const auto a = std::move(*l.offen);
  l.offen.reset();
  if (a.sammlung) return;
  std::string href = a.href;
  while (!href.empty() && href.back() == '/') href.pop_back();
  const auto schnitt = href.rfind('/');
  const std::string name = entschluesseln(schnitt == std::string::npos ? href : href.substr(schnitt + 1));
  if (name.empty()) return;
  std::optional<std::int64_t> groesse;
  if (a.laenge && !a.laenge->empty() && a.laenge->size() < 19 &&
      std::all_of(a.laenge->begin(), a.laenge->end(), [](unsigned char c) { return std::isdigit(c); }))
    groesse = std::stoll(*a.laenge);
  l.eintraege.push_back(Eintrag{name, name, groesse});
}

void XMLCALL anfang(void* daten, const XML_Char* name, const XML_Char**) {
  auto& l = *static_cast<Leser*>(daten);
  if (!l.offen) {
    if (ist(name, "response")) {
      l.offen.emplace();
      l.tiefe = 0;
    }
    return;
  }
  ++l.tiefe;
  if (ist(name, "collection")) l.offen->sammlung = true;
  if (l.text) return;
  if (l.tiefe == 1 && ist(name, "href")) {
    l.text = &l.offen->href;
    l.text_tiefe = 1;
  } else if (ist(name, "getcontentlength") && !l.offen->laenge) {
    l.laenge_text.clear();
    l.text = &l.laenge_text;
    l.text_tiefe = l.tiefe;
    l.in_laenge = true;
  }
}

void XMLCALL ende(void* daten, const XML_Char*) {
  auto& l = *static_cast<Leser*>(daten);
  if (!l.offen) return;
  if (l.tiefe == 0) return abschliessen(l);
  if (l.text && l.tiefe == l.text_tiefe) {
    if (l.in_laenge) l.offen->laenge = l.laenge_text;
    l.in_laenge = false;
    l.text = nullptr;
  }
  --l.tiefe;
}

void XMLCALL zeichen(void* daten, const XML_Char* s, int n) {
  auto& l = *static_cast<Leser*>(daten);
  if (l.text) l.text->append(s, static_cast<std::size_t>(n));
}

// A listing never needs a DOCTYPE; one could declare entities that expand
// in the parser, so the parse ends at it.
void XMLCALL doctype(void* daten, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  auto& l = *static_cast<Leser*>(daten);
  l.doctype = true;
  XML_StopParser(l.parser, XML_FALSE);
}

}  // namespace

std::string server_normalisieren(std::string_view roh) {
  std::size_t a = 0;
  std::size_t e = roh.size();
  while (a < e && std::isspace(static_cast<unsigned char>(roh[a]))) ++a;
  while (e > a && std::isspace(static_cast<unsigned char>(roh[e - 1]))) --e;
  std::string s(roh.substr(a, e - a));
  while (!s.empty() && s.back() == '/') s.pop_back();
  if (s.empty()) throw BriefkastenFehler("Server fehlt");
  if (s.find("://") == std::string::npos) s = "https://" + s;
  return netz::url_pruefen(s);
}

std::vector<Eintrag> eintraege_aus(std::string_view xml) {
  std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> p(XML_ParserCreateNS(nullptr, TRENNER), &XML_ParserFree);
  if (!p) throw BriefkastenFehler("Nextcloud-Liste: kein XML");
  Leser l;
  l.parser = p.get();
  XML_SetUserData(p.get(), &l);
  XML_SetElementHandler(p.get(), anfang, ende);
  XML_SetCharacterDataHandler(p.get(), zeichen);
  XML_SetStartDoctypeDeclHandler(p.get(), doctype);
  // No external entity is ever fetched.
  XML_SetParamEntityParsing(p.get(), XML_PARAM_ENTITY_PARSING_NEVER);
  const bool ok = XML_Parse(p.get(), xml.data(), static_cast<int>(xml.size()), XML_TRUE) == XML_STATUS_OK;
  if (!ok || l.doctype) throw BriefkastenFehler("Nextcloud-Liste: kein XML");
  return std::move(l.eintraege);
}

Nextcloud::Nextcloud(std::string_view server_, std::string nutzer_, std::string_view app_passwort, std::string pc_id_)
    : server(server_normalisieren(server_)),
      nutzer(std::move(nutzer_)),
      pc_id(std::move(pc_id_)),
      auth_("Basic " + base64(nutzer + ":" + std::string(app_passwort))) {}

std::string Nextcloud::url(const std::vector<std::string>& teile) const {
  std::string aus = server + "/remote.php/dav/files/" + netz::segment(nutzer) + "/" + netz::segment(WURZEL) + "/" + netz::segment(pc_id);
  for (const auto& t : teile) aus += "/" + netz::segment(t);
  return aus;
}

netz::Antwort Nextcloud::ruf(std::string_view methode, const std::string& adresse, std::optional<std::string> daten,
                             const std::map<std::string, std::string>& header, std::size_t max_bytes) const {
  netz::Optionen o;
  o.header = std::map<std::string, std::string>{{"Authorization", auth_}, {"User-Agent", "Quorvel"}};
  for (const auto& [k, v] : header) (*o.header)[k] = v;
  o.daten = std::move(daten);
  o.max_bytes = max_bytes;
  o.abbrechen = abbrechen_;
  auto a = netz::anfrage(methode, adresse, o);
  if (a.status == 401) throw AnmeldungAbgelaufen("Anmeldung abgelehnt");
  return a;
}

std::vector<Eintrag> Nextcloud::liste_eingang() {
  const auto a = ruf("PROPFIND", url({"eingang"}) + "/", std::string(PROPFIND_KOERPER),
                     {{"Depth", "1"}, {"Content-Type", "application/xml"}});
  if (a.status == 404) return {};
  if (a.status != 207) status_fehler("Liste", a.status);
  return eintraege_aus(a.koerper);
}

std::string Nextcloud::lade(const Eintrag& eintrag, std::size_t max_bytes) {
  auto a = ruf("GET", url({"eingang", eintrag.name}), std::nullopt, {}, max_bytes);
  if (a.status != 200) status_fehler("Laden", a.status);
  return std::move(a.koerper);
}

void Nextcloud::loesche(const Eintrag& eintrag) {
  const int s = ruf("DELETE", url({"eingang", eintrag.name})).status;
  if (s != 200 && s != 204 && s != 404) status_fehler("Loeschen", s);
}

void Nextcloud::lege_quittung(const std::string& notiz_id) {
  const std::string datei = url({"quittung", notiz_id});
  int s = ruf("PUT", datei, std::string()).status;
  if (s == 404 || s == 409) {
    const int ordner = ruf("MKCOL", url({"quittung"}) + "/").status;
    if (ordner != 201 && ordner != 405) status_fehler("Ordner", ordner);
    s = ruf("PUT", datei, std::string()).status;
  }
  if (s != 200 && s != 201 && s != 204) status_fehler("Quittung", s);
}

bool Nextcloud::pruefe_ordner() {
  const int s = ruf("PROPFIND", url() + "/", std::nullopt, {{"Depth", "0"}}).status;
  if (s == 404) return false;
  if (s != 207) status_fehler("Ordner", s);
  return true;
}

}  // namespace quorvel::handy::briefkasten::nextcloud
