// The phone-notes relay: one box per PC below /v1/box/<pc_id>/. The PC
// opens its box with the box key `lese` (kept only as a hash), registers
// pairing tokens by hash, fetches the phones' pairing requests, releases a
// paired phone's drop key by hash and empties the inbox. A phone that
// cannot reach the PC's home network leaves its pairing request under its
// token's hash, fetches the answer by that hash, and drops its envelopes
// with its drop key. The relay never sees a token, a key or inside an
// envelope.

#include <httplib.h>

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

namespace relay {

using speicher::HandyBox;

void antworten(httplib::Response& res, const Antwort& a) {
  res.status = a.status;
  if (a.body.contains("retry_after") && a.body["retry_after"].is_number())
    res.set_header("Retry-After", std::to_string(a.body["retry_after"].get<int64_t>()));
  res.set_content(a.body.dump(), "application/json");
}

// A storage failure is answered 503 and changes nothing, as on every path.
void sicher(httplib::Response& res, const std::function<void()>& arbeit) {
  try {
    arbeit();
  } catch (const speicher::SpeicherFehler& f) {
    log(f.what());
    Antwort a = fehler(503, "internal");
    a.body["retry_after"] = 5;
    antworten(res, a);
  } catch (const std::exception& f) {
    log(std::string("[konto] relay request failed: ") + f.what());
    antworten(res, fehler(500, "internal"));
  }
}

std::string bearer(const httplib::Request& req) {
  const auto& auth = req.get_header_value("Authorization");
  return auth.rfind("Bearer ", 0) == 0 ? auth.substr(7) : std::string();
}

// The body up to `max` bytes; 413 or 400 when it is larger or broken. The
// library itself stops at its own cap with 413 in `res`.
std::variant<std::string, Antwort> koerper(const httplib::ContentReader& lesen, size_t max,
                                           const httplib::Response& res) {
  std::string body;
  bool zu_gross = false;
  const bool gelesen = lesen([&](const char* daten, size_t n) {
    if (!zu_gross && body.size() + n > max) {
      zu_gross = true;
      std::string().swap(body);
    }
    if (!zu_gross) body.append(daten, n);
    return true;
  });
  if (zu_gross || (!gelesen && res.status == 413)) return fehler(413, "too_much_data");
  if (!gelesen) return fehler(400, "bad_data");
  return body;
}

std::variant<HandyBox, Antwort> pc_box(Kontext& k, const httplib::Request& req, const std::string& pc_id) {
  const std::string lese = bearer(req);
  if (!krypto::ist_refresh_form(lese)) return fehler(401, "box_key_invalid");
  auto box = k.db->handy_box(pc_id);
  if (!box || !krypto::gleich(krypto::token_hash(lese), box->lese_hash)) return fehler(401, "box_key_invalid");
  return *box;
}

bool ist_uuid_form(std::string_view id) {
  if (id.size() != 36) return false;
  for (size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    const bool strich = i == 8 || i == 13 || i == 18 || i == 23;
    if (strich ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

httplib::Server::Handler einfach(Kontext& k, Einfach f) {
  return [&k, f](const httplib::Request& req, httplib::Response& res) { sicher(res, [&] { f(k, req, res); }); };
}

httplib::Server::HandlerWithContentReader mit_koerper(Kontext& k, MitKoerper f) {
  return [&k, f](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& lesen) {
    sicher(res, [&] { f(k, req, res, lesen); });
  };
}

httplib::Server::HandlerWithContentReader ohne_koerper(Kontext& k, Einfach f, size_t max) {
  return [&k, f, max](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& lesen) {
    if (auto roh = koerper(lesen, max, res); std::holds_alternative<Antwort>(roh))
      return antworten(res, std::get<Antwort>(roh));
    sicher(res, [&] { f(k, req, res); });
  };
}

}  // namespace relay

namespace {

using relay::antworten;
using relay::bearer;
using relay::koerper;
using relay::sicher;

using nlohmann::json;
using speicher::HandyBox;
using speicher::HandyFach;

// The envelope size limit of the phone-notes format: exactly this passes.
constexpr size_t NOTIZ_MAX = 33'554'432;
// Pairing requests, answers and hash bodies are small.
constexpr size_t KLEIN_MAX = 16 * 1024;
// A pairing code lives 600 s; its request and answer stay fetchable a
// while longer, so a phone that scanned at the last moment still gets it.
constexpr int64_t TOKEN_S = 900;
// A receipt tells the phone its note arrived; it has had long enough to
// look by then.
constexpr int64_t QUITTUNG_S = 30 * 86400;
// Writes to one box that overtook each other read again this often.
constexpr int VERSUCHE = 16;

constexpr std::string_view TOKEN = "token";
constexpr std::string_view GERAET = "geraet";
constexpr std::string_view EINGANG = "eingang";
constexpr std::string_view QUITTUNG = "quittung";

// A path below a box; the PC id is 16 bytes as Base64url.
std::string unter_box(const char* rest) { return std::string("/v1/box/([A-Za-z0-9_-]{22})/") + rest; }



// Base64url without padding, the form every phone-notes hash and key has.
std::string b64u(std::string_view bytes) {
  std::string t = krypto::base64(bytes);
  while (!t.empty() && t.back() == '=') t.pop_back();
  for (char& c : t) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return t;
}

// A key or hash of 32 bytes as Base64url: 43 of [A-Za-z0-9_-].
bool ist_schluessel(std::string_view text) { return krypto::ist_refresh_form(text); }

// The hash form PC, relay and phone compute alike: SHA-256 over the
// Base64url text of the key, as Base64url.
std::string hash_form(std::string_view b64u_text) { return b64u(krypto::sha256(b64u_text)); }

// A note id in its one form, a lower-case UUID version 4, so an id from
// outside never names anything but a note.
bool ist_notiz_id(std::string_view id) {
  return relay::ist_uuid_form(id) && id[14] == '4' && (id[19] == '8' || id[19] == '9' || id[19] == 'a' || id[19] == 'b');
}


std::variant<json, Antwort> json_koerper(const httplib::ContentReader& lesen, const httplib::Response& res) {
  auto roh = koerper(lesen, KLEIN_MAX, res);
  if (auto* f = std::get_if<Antwort>(&roh)) return *f;
  auto j = json::parse(std::get<std::string>(roh), nullptr, false);
  if (!j.is_object()) return fehler(400, "bad_data");
  return j;
}

// The member `name` when it is a key or hash of the relay's form.
std::optional<std::string> schluessel_aus(const json& body, const char* name) {
  const auto it = body.find(name);
  if (it == body.end() || !it->is_string() || !ist_schluessel(it->get_ref<const std::string&>())) return std::nullopt;
  return it->get<std::string>();
}


// What one write of a box does: nothing but `antwort`, or `fach` stored
// (or removed) and then `antwort`.
struct Schritt {
  Antwort antwort;
  std::optional<HandyFach> fach = std::nullopt;
  bool entfernen = false;
};

// Runs `schritt` on the box as stored and writes its entry while the box
// is still at the version read; another write in between reads again.
template <class F>
Antwort box_schreiben(Kontext& k, const std::string& pc_id, F&& schritt) {
  for (int versuch = 0; versuch < VERSUCHE; ++versuch) {
    const auto box = k.db->handy_box(pc_id);
    if (!box) return fehler(404, "box_unknown");
    Schritt s = schritt(*box);
    if (!s.fach) return s.antwort;
    if (k.db->handy_fach_schreiben(pc_id, box->version, *s.fach, s.entfernen, k.jetzt())) return s.antwort;
  }
  Antwort a = fehler(503, "internal");
  a.body["retry_after"] = 1;
  return a;
}

Antwort ok() { return Antwort{200, {{"ok", true}}}; }

json token_wert(const HandyFach& f) {
  auto j = json::parse(f.wert, nullptr, false);
  return j.is_object() ? j : json::object();
}

// The PC's paths.

void anlegen(Kontext& k, const httplib::Request& req, httplib::Response& res) {
  const std::string lese = bearer(req);
  if (!ist_schluessel(lese)) return antworten(res, fehler(401, "box_key_invalid"));
  const std::string pc_id = req.matches[1].str();
  const std::string hash = krypto::token_hash(lese);
  // Two creations at once: one stores the box, the other finds it.
  for (int versuch = 0; versuch < 2; ++versuch) {
    if (const auto box = k.db->handy_box(pc_id)) {
      if (!krypto::gleich(hash, box->lese_hash)) return antworten(res, fehler(403, "box_taken"));
      return antworten(res, ok());
    }
    if (k.db->handy_box_anlegen(HandyBox{pc_id, hash, k.jetzt(), 1})) return antworten(res, Antwort{201, {{"ok", true}}});
  }
  antworten(res, fehler(503, "internal"));
}

void eingang_liste(Kontext& k, const httplib::Request& req, httplib::Response& res) {
  auto box = relay::pc_box(k, req, req.matches[1].str());
  if (auto* f = std::get_if<Antwort>(&box)) return antworten(res, *f);
  json liste = json::array();
  for (const auto& f : k.db->handy_faecher(std::get<HandyBox>(box).pc_id, EINGANG, k.jetzt(), false))
    liste.push_back({{"id", f.schluessel}, {"groesse", f.groesse}});
  antworten(res, Antwort{200, {{"eintraege", liste}}});
}

void eingang_laden(Kontext& k, const httplib::Request& req, httplib::Response& res) {
  auto box = relay::pc_box(k, req, req.matches[1].str());
  if (auto* f = std::get_if<Antwort>(&box)) return antworten(res, *f);
  const std::string id = req.matches[2].str();
  if (!ist_notiz_id(id)) return antworten(res, fehler(404, "note_unknown"));
  const auto f = k.db->handy_fach(std::get<HandyBox>(box).pc_id, EINGANG, id, k.jetzt());
  const auto bytes = f ? krypto::base64_aus(f->wert) : std::nullopt;
  if (!bytes) return antworten(res, fehler(404, "note_unknown"));
  res.status = 200;
  res.set_content(*bytes, "application/octet-stream");
}

void eingang_loeschen(Kontext& k, const httplib::Request& req, httplib::Response& res) {
  auto box = relay::pc_box(k, req, req.matches[1].str());
  if (auto* f = std::get_if<Antwort>(&box)) return antworten(res, *f);
  const std::string id = req.matches[2].str();
  if (!ist_notiz_id(id)) return antworten(res, fehler(404, "note_unknown"));
  antworten(res, box_schreiben(k, std::get<HandyBox>(box).pc_id, [&](const HandyBox& b) {
              if (!k.db->handy_fach(b.pc_id, EINGANG, id, k.jetzt())) return Schritt{fehler(404, "note_unknown")};
              return Schritt{ok(), HandyFach{std::string(EINGANG), id, "", 0, 0}, true};
            }));
}

void quittung_legen(Kontext& k, const httplib::Request& req, httplib::Response& res) {
  auto box = relay::pc_box(k, req, req.matches[1].str());
  if (auto* f = std::get_if<Antwort>(&box)) return antworten(res, *f);
  const std::string id = req.matches[2].str();
  if (!ist_notiz_id(id)) return antworten(res, fehler(400, "note_id_invalid"));
  antworten(res, box_schreiben(k, std::get<HandyBox>(box).pc_id, [&](const HandyBox&) {
              return Schritt{ok(), HandyFach{std::string(QUITTUNG), id, "", 0, k.jetzt() + QUITTUNG_S}};
            }));
}

void token_anmelden(Kontext& k, const httplib::Request& req, httplib::Response& res,
                    const httplib::ContentReader& lesen) {
  auto box = relay::pc_box(k, req, req.matches[1].str());
  if (auto* f = std::get_if<Antwort>(&box)) return antworten(res, *f);
  auto body = json_koerper(lesen, res);
  if (auto* f = std::get_if<Antwort>(&body)) return antworten(res, *f);
  const auto hash = schluessel_aus(std::get<json>(body), "token_hash");
  if (!hash) return antworten(res, fehler(400, "token_hash_invalid"));
  antworten(res, box_schreiben(k, std::get<HandyBox>(box).pc_id, [&](const HandyBox&) {
              // A token registered again starts over without a request.
              return Schritt{ok(), HandyFach{std::string(TOKEN), *hash, "{}", 0, k.jetzt() + TOKEN_S}};
            }));
}

void koppelanfragen(Kontext& k, const httplib::Request& req, httplib::Response& res) {
  auto box = relay::pc_box(k, req, req.matches[1].str());
  if (auto* f = std::get_if<Antwort>(&box)) return antworten(res, *f);
  json anfragen = json::array();
  for (const auto& f : k.db->handy_faecher(std::get<HandyBox>(box).pc_id, TOKEN, k.jetzt(), true)) {
    const json w = token_wert(f);
    if (w.contains("anfrage") && !w.contains("antwort")) anfragen.push_back(w["anfrage"]);
  }
  antworten(res, Antwort{200, {{"anfragen", anfragen}}});
}

void geraet_setzen(Kontext& k, const httplib::Request& req, httplib::Response& res,
                   const httplib::ContentReader& lesen, bool freigeben) {
  auto box = relay::pc_box(k, req, req.matches[1].str());
  if (auto* f = std::get_if<Antwort>(&box)) return antworten(res, *f);
  auto body = json_koerper(lesen, res);
  if (auto* f = std::get_if<Antwort>(&body)) return antworten(res, *f);
  const auto hash = schluessel_aus(std::get<json>(body), "einwurf_hash");
  if (!hash) return antworten(res, fehler(400, "drop_hash_invalid"));
  antworten(res, box_schreiben(k, std::get<HandyBox>(box).pc_id, [&](const HandyBox&) {
              return Schritt{ok(), HandyFach{std::string(GERAET), *hash, "", 0, 0}, !freigeben};
            }));
}

void antwort_legen(Kontext& k, const httplib::Request& req, httplib::Response& res,
                   const httplib::ContentReader& lesen) {
  auto box = relay::pc_box(k, req, req.matches[1].str());
  if (auto* f = std::get_if<Antwort>(&box)) return antworten(res, *f);
  auto body = json_koerper(lesen, res);
  if (auto* f = std::get_if<Antwort>(&body)) return antworten(res, *f);
  const json& b = std::get<json>(body);
  json antwort = json::object();
  for (const char* name : {"geraet_id", "pc_name", "beweis"}) {
    const auto it = b.find(name);
    if (it == b.end() || !it->is_string()) return antworten(res, fehler(400, "answer_invalid"));
    antwort[name] = *it;
  }
  const std::string hash = req.matches[2].str();
  antworten(res, box_schreiben(k, std::get<HandyBox>(box).pc_id, [&](const HandyBox& bx) {
              auto f = k.db->handy_fach(bx.pc_id, TOKEN, hash, k.jetzt());
              if (!f) return Schritt{fehler(404, "token_unknown")};
              json w = token_wert(*f);
              if (!w.contains("anfrage")) return Schritt{fehler(409, "no_request")};
              w["antwort"] = antwort;
              f->wert = w.dump();
              return Schritt{ok(), std::move(*f)};
            }));
}

// The phone's paths.

void koppeln(Kontext& k, const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& lesen) {
  auto body = json_koerper(lesen, res);
  if (auto* f = std::get_if<Antwort>(&body)) return antworten(res, *f);
  const json& b = std::get<json>(body);
  const auto hash = schluessel_aus(b, "token_hash");
  const auto pub = b.find("geraet_pub");
  if (!hash || pub == b.end() || !pub->is_string()) return antworten(res, fehler(400, "pairing_request_invalid"));
  // Only what the PC reads goes on; the PC checks every member itself.
  json anfrage = {{"token_hash", *hash}, {"geraet_pub", *pub}};
  for (const char* name : {"name", "system"})
    if (b.contains(name)) anfrage[name] = b[name];
  antworten(res, box_schreiben(k, req.matches[1].str(), [&](const HandyBox& bx) {
              auto f = k.db->handy_fach(bx.pc_id, TOKEN, *hash, k.jetzt());
              if (!f) return Schritt{fehler(404, "token_unknown")};
              json w = token_wert(*f);
              // The first phone with the code wins it; a second one cannot
              // replace that request.
              if (w.contains("anfrage")) return Schritt{fehler(409, "token_used")};
              w["anfrage"] = anfrage;
              f->wert = w.dump();
              return Schritt{ok(), std::move(*f)};
            }));
}

void antwort_holen(Kontext& k, const httplib::Request& req, httplib::Response& res) {
  const std::string hash = req.matches[2].str();
  if (!ist_schluessel(hash)) return antworten(res, fehler(404, "token_unknown"));
  const auto f = k.db->handy_fach(req.matches[1].str(), TOKEN, hash, k.jetzt());
  if (!f) return antworten(res, fehler(404, "token_unknown"));
  const json w = token_wert(*f);
  if (!w.contains("antwort")) return antworten(res, fehler(202, "answer_pending"));
  antworten(res, Antwort{200, w["antwort"]});
}

// The box of a phone's drop key: 404 without a box, 401 for a key not of
// the form, 403 for one the PC has not released (or has blocked).
std::variant<HandyBox, Antwort> einwurf_box(Kontext& k, const httplib::Request& req) {
  const std::string schluessel = bearer(req);
  if (!ist_schluessel(schluessel)) return fehler(401, "drop_key_invalid");
  auto box = k.db->handy_box(req.matches[1].str());
  if (!box) return fehler(404, "box_unknown");
  if (!k.db->handy_fach(box->pc_id, GERAET, hash_form(schluessel), k.jetzt())) return fehler(403, "drop_key_unknown");
  return *box;
}

void einwerfen(Kontext& k, const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& lesen) {
  auto box = einwurf_box(k, req);
  if (auto* f = std::get_if<Antwort>(&box)) return antworten(res, *f);
  const std::string id = req.matches[2].str();
  if (!ist_notiz_id(id)) return antworten(res, fehler(400, "note_id_invalid"));
  auto roh = koerper(lesen, NOTIZ_MAX, res);
  if (auto* f = std::get_if<Antwort>(&roh)) return antworten(res, *f);
  const std::string& umschlag = std::get<std::string>(roh);
  if (umschlag.empty()) return antworten(res, fehler(400, "bad_data"));
  const std::string text = krypto::base64(umschlag);
  antworten(res, box_schreiben(k, std::get<HandyBox>(box).pc_id, [&](const HandyBox& bx) {
              // A note already waiting or already received is not taken
              // twice: a phone repeating a drop whose answer it lost learns
              // that it arrived.
              if (k.db->handy_fach(bx.pc_id, EINGANG, id, k.jetzt()) || k.db->handy_fach(bx.pc_id, QUITTUNG, id, k.jetzt()))
                return Schritt{fehler(409, "note_exists")};
              return Schritt{Antwort{201, {{"ok", true}}},
                             HandyFach{std::string(EINGANG), id, text, static_cast<int64_t>(umschlag.size()), 0}};
            }));
}

void quittung_holen(Kontext& k, const httplib::Request& req, httplib::Response& res) {
  auto box = einwurf_box(k, req);
  if (auto* f = std::get_if<Antwort>(&box)) return antworten(res, *f);
  const std::string id = req.matches[2].str();
  if (!ist_notiz_id(id) || !k.db->handy_fach(std::get<HandyBox>(box).pc_id, QUITTUNG, id, k.jetzt()))
    return antworten(res, fehler(404, "receipt_unknown"));
  antworten(res, Antwort{200, {{"quittung", true}}});
}

}  // namespace

void pfade_handy_einrichten(HttpServer& s, Kontext& k) {
  s.koerper_mindestens(NOTIZ_MAX);
  const auto einfach = [&k](relay::Einfach f) { return relay::einfach(k, f); };
  const auto mit_koerper = [&k](relay::MitKoerper f) { return relay::mit_koerper(k, f); };
  // Creation and receipts carry no body.
  const auto ohne_koerper = [&k](relay::Einfach f) { return relay::ohne_koerper(k, f, KLEIN_MAX); };
  // Every path with a body declares its bound with it: only the drop takes
  // a whole envelope. The GET paths take the service's default.
  const auto post = [&s](const char* rest, size_t max, httplib::Server::HandlerWithContentReader h) {
    s.koerper_grenze("POST", unter_box(rest), max);
    s.Post(unter_box(rest), std::move(h));
  };
  const auto put = [&s](const char* rest, httplib::Server::HandlerWithContentReader h) {
    s.koerper_grenze("PUT", unter_box(rest), KLEIN_MAX);
    s.Put(unter_box(rest), std::move(h));
  };
  const auto del = [&s](const char* rest, httplib::Server::HandlerWithContentReader h) {
    s.koerper_grenze("DELETE", unter_box(rest), KLEIN_MAX);
    s.Delete(unter_box(rest), std::move(h));
  };
  post("anlegen", KLEIN_MAX, ohne_koerper(anlegen));
  s.Get(unter_box("eingang"), einfach(eingang_liste));
  s.Get(unter_box("eingang/([^/]+)"), einfach(eingang_laden));
  del("eingang/([^/]+)", ohne_koerper(eingang_loeschen));
  put("quittung/([^/]+)", ohne_koerper(quittung_legen));
  post("token", KLEIN_MAX, mit_koerper(token_anmelden));
  s.Get(unter_box("koppelanfragen"), einfach(koppelanfragen));
  post("geraet", KLEIN_MAX, mit_koerper([](Kontext& k, const httplib::Request& req, httplib::Response& res,
                                          const httplib::ContentReader& lesen) { geraet_setzen(k, req, res, lesen, true); }));
  del("geraet", mit_koerper([](Kontext& k, const httplib::Request& req, httplib::Response& res,
                               const httplib::ContentReader& lesen) { geraet_setzen(k, req, res, lesen, false); }));
  post("antwort/([^/]+)", KLEIN_MAX, mit_koerper(antwort_legen));
  post("koppeln", KLEIN_MAX, mit_koerper(koppeln));
  s.Get(unter_box("antwort/([^/]+)"), einfach(antwort_holen));
  post("einwurf/([^/]+)", NOTIZ_MAX, mit_koerper(einwerfen));
  s.Get(unter_box("quittung/([^/]+)"), einfach(quittung_holen));
}

}  // namespace quorvel::konto
