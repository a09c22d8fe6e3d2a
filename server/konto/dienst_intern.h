#pragma once

// What the path handlers of the service share.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "konto/dienst.h"
#include "konto/eingabe.h"
#include "konto/post.h"
#include "konto/postfach.h"
#include "konto/schluesselring.h"
#include "konto/speicher/speicher.h"

namespace quorvel::konto {

struct Kontext {
  Einstellungen e;
  std::unique_ptr<speicher::Speicher> db;
  Schluesselring ring;
  Post post;
  std::string basis;
  Postfach postfach;
  // Per account, the data writes that passed their consent check and are
  // not stored yet: a switch-off is not settled while one is outstanding.
  std::mutex sync_mutex;
  std::map<std::string, int, std::less<>> sync_offen;
  int64_t jetzt() const { return e.uhr(); }
};

struct Anfrage {
  nlohmann::json body;
  std::string bearer;
  std::string ip;
  std::string sprache;    // the query's lang
  std::string pfad_teil;  // the session id of /devices/<id>/revoke
  std::string sync_proof;  // the X-Sync-Proof header
  std::string diagnose_proof;  // the X-Diagnostic-Proof header
};

struct Antwort {
  int status = 200;
  nlohmann::json body = nlohmann::json::object();
};

Antwort fehler(int status, std::string code);
// 429 with the wait in the body; the HTTP layer copies it to Retry-After.
Antwort gedrosselt(int64_t warten_s, std::string code = "rate_limited");

// Counts one attempt; an answer when more than `max` fell in the window.
std::optional<Antwort> drossel(Kontext& k, const std::string& schluessel, int64_t max, int64_t fenster_s);

struct Angemeldet {
  speicher::Konto konto;
  speicher::Sitzung sitzung;
};
// The account and session of a working access token in the bearer header.
std::variant<Angemeldet, Antwort> angemeldet(Kontext& k, const Anfrage& a);

// 403 "legal_acceptance_required" while the account lacks the current pair.
std::optional<Antwort> recht_fehlt(const speicher::Konto& konto);

// Opens a session for `konto` from the device fields of `body` (sign-in,
// two-factor sign-in, guest start): the token answer, or the device limit.
Antwort sitzung_eroeffnen(Kontext& k, const speicher::Konto& konto, const nlohmann::json& body);
// The token answer for a session whose refresh token is `refresh`; with
// `stats`, that block as read already (wortstatistik) instead of reading it.
Antwort token_antwort(Kontext& k, const speicher::Konto& konto, const std::string& sid, const std::string& refresh);
Antwort token_antwort(Kontext& k, const speicher::Konto& konto, const std::string& sid, const std::string& refresh,
                      nlohmann::json stats);

// A guest is removed after this long without any sign of life (the rule
// /me tells guests): inactivity, then the grace.
inline constexpr int64_t GAST_INAKTIV_TAGE = 180;
inline constexpr int64_t GAST_FRIST_TAGE = 30;
// Moves a guest's removal to that time from now; other accounts stay as
// they are.
void gast_lebt(Kontext& k, const speicher::Konto& konto);

// Password and, when two-factor sign-in is on, a code: the proof that the
// dangerous paths ask for. Consumes the code.
bool nachweis_gilt(Kontext& k, speicher::Konto& konto, const nlohmann::json& body);
// The answer that asks for the second factor after a password or Google
// sign-in: a token good for five minutes, and for one session.
Antwort zweiter_faktor_noetig(Kontext& k, const speicher::Konto& konto);
// Opens the session a pending token of that answer stands for, once: the
// token is spent when the session opens, and stays good when none did
// (the device limit, a retry naming the device to replace).
Antwort sitzung_nach_zweitem_faktor(Kontext& k, const speicher::Konto& konto, const nlohmann::json& pending,
                                    const nlohmann::json& body);
// A TOTP code or one of the backup codes; a used one is spent.
bool zweiter_faktor_gilt(Kontext& k, speicher::Konto& konto, const std::string& code);

using Handler = Antwort (*)(Kontext&, const Anfrage&);
struct Pfad {
  const char* methode;
  const char* muster;  // a path, or a pattern with one group
  Handler handler;
  // The largest body the path takes; a larger one is 413 "too_much_data".
  std::size_t max_koerper = eingabe::MAX_KOERPER;
};

class HttpServer;
// Puts `pfade` on `server` with the service's handling around each: body
// limits, the JSON body or query, the headers, and a storage failure
// answered 503. The service's own paths and the load bench's bare
// handler go through the same.
void pfade_einrichten(HttpServer& server, Kontext& k, const std::vector<Pfad>& pfade);

// The handlers of each area, registered by the HTTP layer.
std::vector<Pfad> pfade_anmeldung();
std::vector<Pfad> pfade_recht();
std::vector<Pfad> pfade_konto();
std::vector<Pfad> pfade_sync();
std::vector<Pfad> pfade_google();
std::vector<Pfad> pfade_rangliste();
std::vector<Pfad> pfade_battle();
std::vector<Pfad> pfade_update();
std::vector<Pfad> pfade_zahlen();

// Calendar days as the service stores them: "%Y-%m-%d" texts.
using Tag = std::chrono::year_month_day;
// The day a text names, or nothing when it is no valid day of that form.
std::optional<Tag> tag_aus_text(const std::string& text);
std::string text_von(const Tag& tag);

// Runs of consecutive active days: the one that ends today or yesterday
// (0 when none does) and the longest one. Days after `heute` are left out.
struct Serien {
  int64_t aktuell = 0;
  int64_t beste = 0;
};
Serien serien(const std::vector<std::string>& aktive_tage, const std::string& heute);
// The "stats" block of the token answers and /me: the account's words in
// total, today, this week and this month, and its streaks.
nlohmann::json wortstatistik(Kontext& k, const std::string& konto_id);
// The same in two steps, for a caller that reads the words together with
// other things: the spans of days for the store's `wortstand` on the day
// of `jetzt` (Unix seconds), then the block made of what it read.
struct Wortfrage {
  std::vector<std::pair<std::string, std::string>> spannen;  // all, today, this week, this month
  std::string tag;                                           // today
  std::string woche;                                         // this week's Monday
};
Wortfrage wortfrage(int64_t jetzt);
nlohmann::json wortstatistik(const Wortfrage& frage, const speicher::Wortstand& stand);
std::vector<Pfad> pfade_diagnose();
std::vector<Pfad> pfade_feedback();

// Whether `proof` (the X-Diagnostic-Proof header) is the signed proof of the
// diagnostic consent the account has in force now.
bool diagnose_freigabe_gilt(Kontext& k, const std::string& konto_id, const std::string& proof);

// The phone-notes relay's box paths: raw envelopes in and out, and PUT and
// DELETE, so they go on the server beside the JSON paths.
void pfade_handy_einrichten(HttpServer& server, Kontext& k);
// The notes cloud on the relay boxes, with PUT and DELETE as well.
void pfade_notizen_einrichten(HttpServer& server, Kontext& k);

}  // namespace quorvel::konto
