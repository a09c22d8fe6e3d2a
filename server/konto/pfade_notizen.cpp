// The notes cloud below /v1/notizen/<pc_id>/, riding on the PC's relay box:
// every request opens the box with its key `lese`, as the phone-notes paths
// do. A PC bound to an account (by a signed-in user's access token) shares
// that account's notes with its other PCs. Every note write moves the
// account's change counter on from the value it read, so a write from a PC
// that read before another PC's write landed reads again instead of undoing
// it; a PC that sends a `basis_rev` other than the record's `rev` gets the
// record as it is now and merges.

#include <httplib.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "konto/dienst.h"
#include "konto/dienst_intern.h"
#include "konto/http_server.h"
#include "konto/krypto.h"
#include "konto/relay_roh.h"

namespace quorvel::konto {
namespace {

using nlohmann::json;
using speicher::NotizZeile;

// The notes cloud's PCs read an error's reason word as `fehler`; the
// service's own `code` stays beside it.
void antworten(httplib::Response& res, Antwort a) {
  if (a.status >= 300 && a.body.contains("code") && !a.body.contains("fehler")) a.body["fehler"] = a.body["code"];
  relay::antworten(res, a);
}

// A note's body: a title of at most 80 and a text of at most 20,000
// UTF-16 units, as JSON with escapes, fits well in this.
constexpr size_t KOERPER_MAX = 512 * 1024;
// Notes an account may keep in its cloud, the recycle bin included.
constexpr int64_t NOTIZEN_MAX = 10'000;
// PCs that may share one account's notes.
constexpr int64_t PCS_MAX = 10;
// Writes of one account that overtook each other read again this often.
constexpr int VERSUCHE = 16;
// A title made from a filed transcript: its first line, this many UTF-16
// units at most.
constexpr size_t TITEL_AUS_TEXT = 80;
constexpr int PRIO_STANDARD = 2;

std::string unter_pc(const char* rest) { return std::string("/v1/notizen/([A-Za-z0-9_-]{22})/") + rest; }

// The PC's relay box opened with its key, then the notes cloud's switch:
// while the service runs with the notes cloud off, every path answers 403
// "aus", and only to a PC that proved its key.
std::optional<Antwort> box_offen(Kontext& k, const httplib::Request& req) {
  auto box = relay::pc_box(k, req, req.matches[1].str());
  if (auto* f = std::get_if<Antwort>(&box)) return *f;
  if (k.e.notizen_aus) return fehler(403, "aus");
  return std::nullopt;
}

// The account this PC is bound to: 403 "konto" while it is not.
std::variant<std::string, Antwort> pc_konto(Kontext& k, const httplib::Request& req) {
  if (auto f = box_offen(k, req)) return *f;
  auto konto_id = k.db->notiz_pc_konto(req.matches[1].str());
  if (!konto_id || !k.db->konto(*konto_id)) return fehler(403, "konto");
  return *konto_id;
}

json satz_aus(const NotizZeile& z) {
  auto j = json::parse(z.daten, nullptr, false);
  if (!j.is_object()) j = json::object();
  j["id"] = z.id;
  j["rev"] = z.rev;
  return j;
}

// The fields a PC may set, each of its kind: 400 otherwise.
std::optional<json> felder_aus(const json& b) {
  const auto titel = b.find("titel");
  const auto text = b.find("text");
  const auto prio = b.find("prio");
  const auto erledigt = b.find("erledigt");
  if (titel == b.end() || !titel->is_string() || text == b.end() || !text->is_string()) return std::nullopt;
  if (prio == b.end() || !prio->is_number_integer() || *prio < 1 || *prio > 3) return std::nullopt;
  if (erledigt == b.end() || !erledigt->is_boolean()) return std::nullopt;
  return json{{"titel", *titel}, {"text", *text}, {"prio", *prio}, {"erledigt", *erledigt}};
}

bool gleiche_felder(const json& satz, const json& felder) {
  for (const auto& [name, wert] : felder.items())
    if (!satz.contains(name) || satz[name] != wert) return false;
  return true;
}

// One write of an account's notes: nothing but `antwort`, or `zeile`
// stored at the next change count and then the answer `status` with the
// stored record.
struct Schritt {
  Antwort antwort;
  std::optional<NotizZeile> zeile = std::nullopt;
  int status = 200;
};

// Runs `schritt` on the notes as stored and writes while the account's
// counter is still at the value read; another write in between reads again.
template <class F>
Antwort notiz_schreiben(Kontext& k, const std::string& konto_id, F&& schritt) {
  for (int versuch = 0; versuch < VERSUCHE; ++versuch) {
    const int64_t stand = k.db->notiz_stand(konto_id);
    Schritt s = schritt();
    if (!s.zeile) return s.antwort;
    json satz = json::parse(s.zeile->daten);
    satz["rev"] = stand + 1;
    s.zeile->daten = satz.dump();
    s.zeile->rev = stand + 1;
    if (k.db->notiz_schreiben(konto_id, stand, *s.zeile)) return Antwort{s.status, {{"notiz", satz_aus(*s.zeile)}}};
  }
  Antwort a = fehler(503, "internal");
  a.body["retry_after"] = 1;
  return a;
}

Antwort konflikt(const char* art, const NotizZeile& jetzt) {
  Antwort a = fehler(409, art);
  a.body["aktuell"] = satz_aus(jetzt);
  return a;
}

std::variant<json, Antwort> json_koerper(const httplib::ContentReader& lesen, const httplib::Response& res) {
  auto roh = relay::koerper(lesen, KOERPER_MAX, res);
  if (auto* f = std::get_if<Antwort>(&roh)) return *f;
  auto j = json::parse(std::get<std::string>(roh), nullptr, false);
  if (!j.is_object()) return fehler(400, "bad_data");
  return j;
}

int64_t jetzt_ms(Kontext& k) { return k.jetzt() * 1000; }

std::string neue_id() {
  std::string h = krypto::hex(krypto::zufall_bytes(16));
  h[12] = '4';
  h[16] = "89ab"[h[16] % 4];
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

// The first line of a transcript, cut where the PCs cut a title: after
// `TITEL_AUS_TEXT` UTF-16 units, never inside a character.
std::string titel_aus(const std::string& text) {
  std::string zeile = text.substr(0, text.find('\n'));
  while (!zeile.empty() && (zeile.back() == '\r' || zeile.back() == ' ')) zeile.pop_back();
  size_t einheiten = 0;
  for (size_t i = 0; i < zeile.size(); ++i) {
    const auto b = static_cast<unsigned char>(zeile[i]);
    if ((b & 0xC0) == 0x80) continue;
    einheiten += b >= 0xF0 ? 2 : 1;
    if (einheiten > TITEL_AUS_TEXT) return zeile.substr(0, i);
  }
  return zeile;
}

void stand(Kontext& k, const httplib::Request& req, httplib::Response& res) {
  if (auto f = box_offen(k, req)) return antworten(res, *f);
  const auto konto_id = k.db->notiz_pc_konto(req.matches[1].str());
  const bool gebunden = konto_id && k.db->konto(*konto_id);
  // Binding the PC with the user's own sign-in is the consent: no note
  // reaches the cloud before it.
  antworten(res, Antwort{200,
                         {{"konto_pflicht", true},
                          {"konto", gebunden},
                          {"einwilligung", true},
                          {"wartet", gebunden ? k.db->wartende(*konto_id).size() : size_t{0}}}});
}

void konto_binden(Kontext& k, const httplib::Request& req, httplib::Response& res) {
  if (auto f = box_offen(k, req)) return antworten(res, *f);
  Anfrage a;
  a.bearer = req.get_header_value("X-Quorvel-Token");
  auto wer = angemeldet(k, a);
  if (auto* f = std::get_if<Antwort>(&wer)) return antworten(res, *f);
  const auto& konto = std::get<Angemeldet>(wer).konto;
  if (konto.gast) return antworten(res, fehler(403, "gast"));
  // Notes are account data like the synced settings: stored only under the
  // terms and privacy notice in force.
  if (auto f = recht_fehlt(konto)) return antworten(res, *f);
  const std::string pc_id = req.matches[1].str();
  const auto bisher = k.db->notiz_pc_konto(pc_id);
  if (bisher != konto.id && k.db->notiz_pcs(konto.id) >= PCS_MAX) return antworten(res, fehler(429, "zu_viele_pcs"));
  k.db->notiz_pc_binden(pc_id, konto.id, k.jetzt());
  antworten(res, Antwort{200, {{"ok", true}}});
}

void liste(Kontext& k, const httplib::Request& req, httplib::Response& res) {
  auto konto_id = pc_konto(k, req);
  if (auto* f = std::get_if<Antwort>(&konto_id)) return antworten(res, *f);
  const std::string seit_text = req.get_param_value("seit");
  int64_t seit = 0;
  try {
    size_t gelesen = 0;
    seit = std::stoll(seit_text, &gelesen);
    if (gelesen != seit_text.size() || seit < 0) throw std::invalid_argument("seit");
  } catch (const std::logic_error&) {
    return antworten(res, fehler(400, "seit_ungueltig"));
  }
  const std::string& id = std::get<std::string>(konto_id);
  // The counter first: a write landing in between comes again next time.
  const int64_t rev = k.db->notiz_stand(id);
  json notizen = json::array();
  for (const auto& z : k.db->notizen_seit(id, seit))
    if (z.rev <= rev) notizen.push_back(satz_aus(z));
  antworten(res, Antwort{200, {{"notizen", std::move(notizen)}, {"rev", rev}}});
}

void speichern(Kontext& k, const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& lesen) {
  auto konto_id = pc_konto(k, req);
  if (auto* f = std::get_if<Antwort>(&konto_id)) return antworten(res, *f);
  const std::string id = req.matches[2].str();
  if (!relay::ist_uuid_form(id)) return antworten(res, fehler(400, "notiz_id_ungueltig"));
  auto body = json_koerper(lesen, res);
  if (auto* f = std::get_if<Antwort>(&body)) return antworten(res, *f);
  const json& b = std::get<json>(body);
  const auto felder = felder_aus(b);
  const auto basis = b.find("basis_rev");
  const auto wieder = b.find("wiederherstellen");
  if (!felder || (basis != b.end() && !basis->is_number_integer()) || (wieder != b.end() && !wieder->is_boolean()))
    return antworten(res, fehler(400, "notiz_ungueltig"));
  const bool mit_basis = basis != b.end();
  const int64_t basis_rev = mit_basis ? basis->get<int64_t>() : 0;
  const bool wiederherstellen = wieder != b.end() && wieder->get<bool>();
  const std::string& konto = std::get<std::string>(konto_id);
  antworten(res, notiz_schreiben(k, konto, [&]() -> Schritt {
              const auto jetzt = k.db->notiz(konto, id);
              json satz = *felder;
              if (!jetzt) {
                if (k.db->notizen_anzahl(konto) >= NOTIZEN_MAX) return Schritt{fehler(429, "zu_viele")};
                satz["geloescht"] = false;
                satz["quelle"] = "pc";
                satz["erstellt"] = jetzt_ms(k);
                return Schritt{{}, NotizZeile{id, satz.dump(), 0, ""}, 201};
              }
              const json alt = satz_aus(*jetzt);
              const bool geloescht = alt.value("geloescht", false);
              if (geloescht && !wiederherstellen) return Schritt{konflikt("geloescht", *jetzt)};
              if (!mit_basis || basis_rev != jetzt->rev) {
                // A create repeated after its answer was lost changes nothing.
                if (!mit_basis && !geloescht && gleiche_felder(alt, *felder))
                  return Schritt{Antwort{200, {{"notiz", alt}}}};
                return Schritt{konflikt("konflikt", *jetzt)};
              }
              satz["geloescht"] = false;
              satz["quelle"] = alt.value("quelle", "pc");
              satz["erstellt"] = alt.contains("erstellt") ? alt["erstellt"] : json(jetzt_ms(k));
              return Schritt{{}, NotizZeile{id, satz.dump(), 0, jetzt->diktat_id}};
            }));
}

void loeschen(Kontext& k, const httplib::Request& req, httplib::Response& res) {
  auto konto_id = pc_konto(k, req);
  if (auto* f = std::get_if<Antwort>(&konto_id)) return antworten(res, *f);
  const std::string id = req.matches[2].str();
  if (!relay::ist_uuid_form(id)) return antworten(res, fehler(404, "notiz_unbekannt"));
  const std::string& konto = std::get<std::string>(konto_id);
  antworten(res, notiz_schreiben(k, konto, [&]() -> Schritt {
              const auto jetzt = k.db->notiz(konto, id);
              if (!jetzt) return Schritt{fehler(404, "notiz_unbekannt")};
              json satz = satz_aus(*jetzt);
              // Deleting twice is harmless: the record already lies in the bin.
              if (satz.value("geloescht", false)) return Schritt{Antwort{200, {{"notiz", satz}}}};
              satz["geloescht"] = true;
              return Schritt{{}, NotizZeile{id, satz.dump(), 0, jetzt->diktat_id}};
            }));
}

void text_ablegen(Kontext& k, const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& lesen) {
  auto konto_id = pc_konto(k, req);
  if (auto* f = std::get_if<Antwort>(&konto_id)) return antworten(res, *f);
  const std::string diktat_id = req.get_header_value("X-Diktat-Id");
  if (!relay::ist_uuid_form(diktat_id)) return antworten(res, fehler(400, "diktat_id_ungueltig"));
  auto body = json_koerper(lesen, res);
  if (auto* f = std::get_if<Antwort>(&body)) return antworten(res, *f);
  const json& b = std::get<json>(body);
  const auto text = b.find("text");
  if (text == b.end() || !text->is_string()) return antworten(res, fehler(400, "text_ungueltig"));
  const std::string& konto = std::get<std::string>(konto_id);
  const std::string neu = neue_id();
  antworten(res, notiz_schreiben(k, konto, [&]() -> Schritt {
              // The same recording filed again gets the note it made before.
              if (const auto da = k.db->notiz_nach_diktat(konto, diktat_id))
                return Schritt{Antwort{200, {{"notiz", satz_aus(*da)}}}};
              if (k.db->notizen_anzahl(konto) >= NOTIZEN_MAX) return Schritt{fehler(429, "zu_viele")};
              const std::string& t = text->get_ref<const std::string&>();
              json satz = {{"titel", titel_aus(t)}, {"text", t},          {"prio", PRIO_STANDARD}, {"erledigt", false},
                           {"geloescht", false},    {"quelle", "handy"}, {"erstellt", jetzt_ms(k)}};
              return Schritt{{}, NotizZeile{neu, satz.dump(), 0, diktat_id}};
            }));
}

void wartet(Kontext& k, const httplib::Request& req, httplib::Response& res) {
  auto konto_id = pc_konto(k, req);
  if (auto* f = std::get_if<Antwort>(&konto_id)) return antworten(res, *f);
  json liste = json::array();
  for (const auto& w : k.db->wartende(std::get<std::string>(konto_id)))
    liste.push_back({{"id", w.id}, {"typ", w.typ}, {"seit", w.seit}});
  antworten(res, Antwort{200, {{"wartet", std::move(liste)}}});
}

void wartet_holen(Kontext& k, const httplib::Request& req, httplib::Response& res) {
  auto konto_id = pc_konto(k, req);
  if (auto* f = std::get_if<Antwort>(&konto_id)) return antworten(res, *f);
  const std::string id = req.matches[2].str();
  const auto w = relay::ist_uuid_form(id) ? k.db->wartend(std::get<std::string>(konto_id), id) : std::nullopt;
  const auto bytes = w ? krypto::base64_aus(w->daten) : std::nullopt;
  if (!bytes) return antworten(res, fehler(404, "aufnahme_unbekannt"));
  res.status = 200;
  res.set_content(*bytes, w->typ.empty() ? std::string("application/octet-stream") : w->typ);
}

void wartet_loeschen(Kontext& k, const httplib::Request& req, httplib::Response& res) {
  auto konto_id = pc_konto(k, req);
  if (auto* f = std::get_if<Antwort>(&konto_id)) return antworten(res, *f);
  const std::string id = req.matches[2].str();
  if (!relay::ist_uuid_form(id) || !k.db->wartend_entfernen(std::get<std::string>(konto_id), id))
    return antworten(res, fehler(404, "aufnahme_unbekannt"));
  antworten(res, Antwort{200, {{"ok", true}}});
}

}  // namespace

void pfade_notizen_einrichten(HttpServer& s, Kontext& k) {
  const auto einfach = [&k](relay::Einfach f) { return relay::einfach(k, f); };
  const auto mit_koerper = [&k](relay::MitKoerper f) { return relay::mit_koerper(k, f); };
  const auto ohne_koerper = [&k](relay::Einfach f) { return relay::ohne_koerper(k, f, KOERPER_MAX); };
  // A path with a body refuses a larger declared one from the head.
  const auto mit_grenze = [&s](const char* methode, const char* rest, httplib::Server::HandlerWithContentReader h) {
    s.koerper_grenze(methode, unter_pc(rest), KOERPER_MAX);
    const std::string m = methode;
    if (m == "POST") s.Post(unter_pc(rest), std::move(h));
    else if (m == "PUT") s.Put(unter_pc(rest), std::move(h));
    else s.Delete(unter_pc(rest), std::move(h));
  };
  s.Get(unter_pc("stand"), einfach(stand));
  mit_grenze("POST", "konto", ohne_koerper(konto_binden));
  s.Get(unter_pc("liste"), einfach(liste));
  mit_grenze("PUT", "notiz/([^/]+)", mit_koerper(speichern));
  mit_grenze("DELETE", "notiz/([^/]+)", ohne_koerper(loeschen));
  mit_grenze("POST", "text", mit_koerper(text_ablegen));
  s.Get(unter_pc("wartet"), einfach(wartet));
  s.Get(unter_pc("wartet/([^/]+)"), einfach(wartet_holen));
  mit_grenze("DELETE", "wartet/([^/]+)", ohne_koerper(wartet_loeschen));
}

}  // namespace quorvel::konto
