#include "phone/chat/discord.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

#include "core/branding.h"
#include "core/logging.h"
#include "core/text/chars.h"
#include "core/text/utf.h"
#include "core/text/utf8_text.h"
#include "phone/chat/felder.h"
#include "phone/chat/zugang.h"
#include "phone/handy/krypto.h"
#include "phone/mailbox/netz.h"

namespace quorvel::handy::chat::discord {
using nlohmann::json;
using nlohmann::ordered_json;
namespace netz = briefkasten::netz;
using felder::feld;
using felder::ganz;

namespace {
logging::Channel& log() { return logging::get("quorvel.handy"); }

constexpr double ANHANG_ZEIT = 120.0;
constexpr int VERSUCHE = 3;


// Seconds to wait after an answer 429, from its body, within 0.2 and 10.
double ratenpause(const std::string& koerper) {
  double s = 1.0;
  const json j = krypto::ist_utf8(koerper) ? json::parse(koerper, nullptr, false) : json(json::value_t::discarded);
  if (j.is_object()) {
    const json& r = feld(j, "retry_after");
    if (r.is_number()) {
      s = r.get<double>();
    } else if (r.is_string()) {
      try {
        std::size_t gelesen = 0;
        const std::string t(text::strip_utf8(r.get<std::string>()));
        s = std::stod(t, &gelesen);
        if (gelesen != t.size() || !std::isfinite(s)) s = 1.0;
      } catch (...) {
        s = 1.0;
      }
    }
  }
  if (!std::isfinite(s)) s = 1.0;
  return std::clamp(s, 0.2, 10.0);
}

void schlaf(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

// The key goes into a header: besides Discord's own rule (30 to 200
// characters, no white space) no control character may stand in it.
bool form_ok(std::string_view token) {
  const std::u32string zeichen = text::from_utf8(token);
  if (zeichen.size() < 30 || zeichen.size() > 200) return false;
  return std::none_of(zeichen.begin(), zeichen.end(),
                      [](char32_t c) { return c < 0x20 || c == 0x7F || text::is_space(c); });
}

bool cdn_erlaubt(const Endpunkt& e, const std::string& url) {
  const auto [schema, ort] = netz::herkunft(url);
  if (schema != "https") return false;
  std::string host = ort.substr(ort.rfind('@') == std::string::npos ? 0 : ort.rfind('@') + 1);
  host = text::lower_ascii(host.substr(0, host.find(':')));
  // A whole label must match: evildiscord.com is no host of discord.com.
  return std::any_of(e.cdn.begin(), e.cdn.end(), [&](const std::string& d) {
    return host == d || (host.size() > d.size() && host.ends_with("." + d));
  });
}

std::string id_von(const json& j) { return felder::text(feld(j, "id")); }

}  // namespace

std::string user_agent() { return "QuorvelBot (" + std::string(branding::WEBSITE) + ", 1)"; }

json ruf(const Endpunkt& e, const std::string& token, const std::string& methode, const std::string& weg,
         const std::optional<json>& f, const Ruf& r) {
  if (!form_ok(token)) throw SchluesselUngueltig("Discord: Schluessel hat nicht die richtige Form");
  netz::Optionen o;
  std::map<std::string, std::string> kopf = {{"Authorization", "Bot " + token}, {"User-Agent", user_agent()}};
  if (f) {
    kopf["Content-Type"] = "application/json";
    o.daten = f->dump(-1, ' ', false);
  }
  o.header = std::move(kopf);
  o.max_bytes = r.max_bytes;
  o.abbrechen = r.abbrechen;
  o.ca_datei = e.ca_datei;
  const auto& warte = r.schlafe ? r.schlafe : schlaf;
  netz::Antwort a;
  for (int versuch = 1; versuch <= VERSUCHE; ++versuch) {
    try {
      a = netz::anfrage(methode, felder::ohne_schraegstrich(e.api) + weg, o);
    } catch (const briefkasten::BriefkastenFehler& x) {
      throw DiscordFehler("Discord " + methode + ": " + x.what());
    }
    if (a.status != 429 || versuch == VERSUCHE) break;
    warte(ratenpause(a.koerper));
    if (r.abbrechen && r.abbrechen()) throw DiscordFehler("Discord " + methode + ": Netz: abgebrochen");
  }
  if (a.status == 401) throw SchluesselUngueltig("Discord: 401");
  if (a.status == 404) throw KanalFehlt(404);
  if (a.status != 200 && a.status != 201 && a.status != 204) {
    throw DiscordFehler("Discord " + methode + ": " + std::to_string(a.status), a.status);
  }
  if (a.koerper.empty()) return nullptr;
  json antwort = krypto::ist_utf8(a.koerper) ? json::parse(a.koerper, nullptr, false) : json(json::value_t::discarded);
  if (antwort.is_discarded()) throw DiscordFehler("Discord " + methode + ": keine Antwort", a.status);
  return antwort;
}

json pruefe_schluessel(const std::string& token, const Endpunkt& e, std::function<bool()> abbrechen) {
  const std::string schluessel(text::strip_utf8(token));
  json ich = ruf(e, schluessel, "GET", "/users/@me", std::nullopt, {.abbrechen = std::move(abbrechen)});
  if (ich.is_null()) ich = json::object();
  const json& bot = feld(ich, "bot");
  if (!(bot.is_boolean() && bot.get<bool>()) || id_von(ich).empty()) {
    throw SchluesselUngueltig("Discord: das ist kein Bot-Schluessel");
  }
  std::string name = felder::text(feld(ich, "username"));
  if (name.empty()) name = "Bot";
  return {{"name", name}, {"bot_id", id_von(ich)}};
}

std::string einladung(const std::string& bot_id, const Endpunkt& e) {
  return e.autorisierung + "?" +
         netz::form({{"client_id", bot_id}, {"scope", "bot"}, {"permissions", std::to_string(RECHTE)}});
}

std::int64_t ms(std::string_view zeit) {
  const auto jetzt = [] {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  };
  int j, mo, t, h, mi, s, n = 0;
  std::string z(zeit);
  if (z.ends_with("Z")) z = z.substr(0, z.size() - 1) + "+00:00";
  if (std::sscanf(z.c_str(), "%4d-%2d-%2d%*1[T ]%2d:%2d:%2d%n", &j, &mo, &t, &h, &mi, &s, &n) != 6 || n != 19) {
    return jetzt();
  }
  std::string_view rest = std::string_view(z).substr(19);
  std::int64_t mikro = 0;
  if (rest.starts_with(".")) {
    std::size_t i = 1;
    std::string ziffern;
    while (i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i]))) ziffern += rest[i++];
    if (ziffern.empty() || ziffern.size() > 6) return jetzt();
    ziffern.resize(6, '0');
    mikro = std::stoll(ziffern);
    rest.remove_prefix(i);
  }
  int zh = 0, zm = 0, zn = 0;
  if (rest.size() != 6 || (rest[0] != '+' && rest[0] != '-') ||
      std::sscanf(std::string(rest.substr(1)).c_str(), "%2d:%2d%n", &zh, &zm, &zn) != 2 || zn != 5 || zh > 23 ||
      zm > 59) {
    return jetzt();
  }
  if (mo < 1 || mo > 12 || t < 1 || t > 31 || h > 23 || mi > 59 || s > 59) return jetzt();
  std::tm tm{};
  tm.tm_year = j - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = t;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  const std::int64_t versatz = (rest[0] == '-' ? -1 : 1) * (zh * 3600 + zm * 60);
  const std::int64_t sekunden = static_cast<std::int64_t>(timegm(&tm)) - versatz;
  return sekunden * 1000 + mikro / 1000;
}

DiscordQuelle::DiscordQuelle(std::shared_ptr<ChatZugang> zugang, std::shared_ptr<ablage::Ablage> ablage,
                             Rueckrufe r, Endpunkt e, std::function<void(double)> schlafe)
    : ChatQuelle({"discord", "Discord", 5.0}, std::move(zugang), std::move(ablage), std::move(r)),
      e_(std::move(e)),
      schlafe_(std::move(schlafe)) {
  e_.api = felder::ohne_schraegstrich(e_.api);
}

DiscordQuelle::~DiscordQuelle() { beenden(); }

json DiscordQuelle::r(const std::string& token, const std::string& methode, const std::string& weg,
                      const std::optional<json>& f) {
  // A rate-limit wait ends early when the pass's thread is asked to stop.
  const auto warte = schlafe_ ? schlafe_ : [this](double s) { schlafe(s); };
  return ruf(e_, token, methode, weg, f, {.abbrechen = abgebrochen(), .schlafe = warte});
}

bool DiscordQuelle::privat(const std::string& token, std::string& besitzer) {
  std::string kanal_id, gruss;
  try {
    const json app = r(token, "GET", "/oauth2/applications/@me");
    const json& team = feld(app, "team");
    besitzer = felder::text(feld(team, "owner_user_id"));
    if (!team.is_object() || besitzer.empty()) besitzer = id_von(feld(app, "owner"));
    if (besitzer.empty()) return false;
    kanal_id = id_von(r(token, "POST", "/users/@me/channels", json{{"recipient_id", besitzer}}));
    if (kanal_id.empty()) return false;
    gruss = id_von(r(token, "POST", "/channels/" + netz::segment(kanal_id) + "/messages",
                     json{{"content", WILLKOMMEN_PRIVAT}}));
  } catch (const DiscordFehler& x) {
    log().info("Chat discord: Privatchat noch nicht moeglich ({})", x.what());
    return false;
  }
  setze({{"gekoppelt", true},
         {"privat", true},
         {"server_id", ""},
         {"server_name", ""},
         {"besitzer", besitzer},
         {"kanal", kanal_id},
         {"zuletzt", gruss.empty() ? "0" : gruss},
         {"intent_fehlt", false}});
  return true;
}

std::string DiscordQuelle::kanal(const std::string& token, const std::string& gid) {
  const std::string pfad = "/guilds/" + netz::segment(gid) + "/channels";
  const json liste = r(token, "GET", pfad);
  if (liste.is_array()) {
    for (const json& k : liste) {
      if (ganz(feld(k, "type")) == 0 && feld(k, "type").is_number() && felder::text(feld(k, "name")) == KANAL) {
        return id_von(k);
      }
    }
  }
  const json neu = r(token, "POST", pfad, json{{"name", KANAL}, {"type", 0}, {"topic", THEMA}});
  const std::string id = id_von(neu);
  // Without the new channel's id the pairing cannot go on: a failed pass,
  // and the next one finds the channel by its name.
  if (id.empty()) throw std::runtime_error("Discord: Kanal ohne Kennung");
  return id;
}

bool DiscordQuelle::koppeln(const std::string& token) {
  std::string app_besitzer;
  if (privat(token, app_besitzer)) return true;
  const json server = r(token, "GET", "/users/@me/guilds");
  if (!server.is_array() || server.empty()) return false;
  const std::string gid = id_von(server.front());
  if (gid.empty()) throw std::runtime_error("Discord: Server ohne Kennung");
  const json g = r(token, "GET", "/guilds/" + netz::segment(gid));
  const std::string besitzer = felder::text(feld(g, "owner_id"));
  // Only the server owner's messages count: when that is someone else than
  // the bot's owner, the user may wonder why theirs are not taken.
  if (!app_besitzer.empty() && besitzer != app_besitzer) {
    log().info("Chat discord: Server-Besitzer ist nicht der Besitzer der Anwendung");
  }
  const std::string kanal_id = kanal(token, gid);
  const std::string gruss =
      id_von(r(token, "POST", "/channels/" + netz::segment(kanal_id) + "/messages", json{{"content", WILLKOMMEN}}));
  setze({{"gekoppelt", true},
         {"server_id", gid},
         {"server_name", felder::text(feld(g, "name"))},
         {"besitzer", besitzer},
         {"kanal", kanal_id},
         {"zuletzt", gruss.empty() ? "0" : gruss},
         {"intent_fehlt", false}});
  return true;
}

std::vector<Nachricht> DiscordQuelle::hole(const std::string& token) {
  const std::string kanal_id = felder::text(json(zugang().get("kanal")));
  std::string zuletzt = felder::text(json(zugang().get("zuletzt")));
  if (zuletzt.empty()) zuletzt = "0";
  json liste;
  try {
    liste = r(token, "GET",
              "/channels/" + netz::segment(kanal_id) + "/messages?after=" + netz::segment(zuletzt) + "&limit=100");
  } catch (const KanalFehlt&) {
    setze({{"gekoppelt", false}});
    return {};
  }
  if (!liste.is_array()) liste = json::array();
  const std::string besitzer = felder::text(json(zugang().get("besitzer")));
  std::vector<json> sortiert(liste.begin(), liste.end());
  const auto zahl = [](const json& m) {
    const std::string id = id_von(m);
    try {
      return id.empty() ? 0ULL : std::stoull(id);
    } catch (...) {
      return 0ULL;
    }
  };
  std::stable_sort(sortiert.begin(), sortiert.end(), [&](const json& a, const json& b) { return zahl(a) < zahl(b); });
  std::vector<Nachricht> aus;
  for (const json& m : sortiert) {
    const std::string id = id_von(m);
    const json& autor = feld(m, "author");
    const json& ist_bot = feld(autor, "bot");
    const std::int64_t typ = ganz(feld(m, "type"));
    if ((ist_bot.is_boolean() && ist_bot.get<bool>()) || id_von(autor) != besitzer || (typ != 0 && typ != 19)) {
      if (aus.empty()) still({{"zuletzt", id}});
      continue;
    }
    const std::string inhalt = felder::text(feld(m, "content"));
    const json& anhaenge = feld(m, "attachments");
    const auto leer = [&](const char* name) {
      const json& f = feld(m, name);
      return f.is_null() || (f.is_array() && f.empty());
    };
    if (inhalt.empty() && leer("attachments") && leer("sticker_items") && leer("embeds")) {
      const ordered_json fehlt = zugang().get("intent_fehlt");
      if (!(fehlt.is_boolean() && fehlt.get<bool>())) {
        try {
          antworte(token, {{"kanal", kanal_id}, {"message_id", id}}, std::string(INTENT_FEHLT));
        } catch (const DiscordFehler& x) {
          log().info("Chat discord: Hinweis nicht gesendet ({})", x.what());
        }
        setze({{"intent_fehlt", true}, {"intent_ab", jetzt()}});
      }
      break;
    }
    const ordered_json fehlt = zugang().get("intent_fehlt");
    if (fehlt.is_boolean() && fehlt.get<bool>()) setze({{"intent_fehlt", false}});
    Nachricht n;
    n.kennung = id;
    n.erstellt_ms = ms(felder::text(feld(m, "timestamp")));
    n.antwort_an = {{"kanal", kanal_id}, {"message_id", id}};
    n.text = inhalt;
    if (anhaenge.is_array()) {
      for (const json& a : anhaenge) {
        const std::string typ_text = felder::text(feld(a, "content_type"));
        if (!typ_text.starts_with("audio/") && !typ_text.starts_with("video/")) continue;
        n.ton_ref = felder::text(feld(a, "url"));
        n.mime = typ_text;
        n.dateiname = felder::text(feld(a, "filename"));
        const json& d = feld(a, "duration_secs");
        n.dauer_ms = d.is_number() ? static_cast<std::int64_t>(std::trunc(d.get<double>() * 1000.0)) : 0;
        if (const json& g = feld(a, "size"); g.is_number()) n.groesse = ganz(g);
        break;
      }
    }
    aus.push_back(std::move(n));
  }
  return aus;
}

void DiscordQuelle::gelesen(const Nachricht& n) { still({{"zuletzt", n.kennung}}); }

std::string DiscordQuelle::lade_ton(const std::string&, const Nachricht& n) {
  if (!e_.cdn_frei && !cdn_erlaubt(e_, n.ton_ref)) throw DiscordFehler("Discord: Anhang von fremder Adresse");
  netz::Optionen o;
  o.header = std::map<std::string, std::string>{{"User-Agent", user_agent()}};
  o.max_bytes = static_cast<std::size_t>(MAX_TON);
  o.timeout = ANHANG_ZEIT;
  o.abbrechen = abgebrochen();
  o.ca_datei = e_.ca_datei;
  netz::Antwort a;
  try {
    a = netz::anfrage("GET", n.ton_ref, o);
  } catch (const briefkasten::BriefkastenFehler& x) {
    throw DiscordFehler(std::string("Discord Anhang: ") + x.what());
  }
  if (a.status != 200) throw DiscordFehler("Discord Anhang: " + std::to_string(a.status), a.status);
  return std::move(a.koerper);
}

void DiscordQuelle::antworte(const std::string& token, const ordered_json& an, const std::string& text) {
  const json ziel(an);
  r(token, "POST", "/channels/" + netz::segment(felder::text(feld(ziel, "kanal"))) + "/messages",
    json{{"content", text},
         {"message_reference", {{"message_id", felder::text(feld(ziel, "message_id"))}, {"fail_if_not_exists", false}}},
         {"allowed_mentions", json::object({{"parse", json::array()}})}});
}

}  // namespace quorvel::handy::chat::discord
