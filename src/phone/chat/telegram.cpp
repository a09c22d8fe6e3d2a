#include "phone/chat/telegram.h"

#include <algorithm>

#include "core/logging.h"
#include "core/text/utf8_text.h"
#include "phone/chat/felder.h"
#include "phone/chat/zugang.h"
#include "phone/handy/krypto.h"
#include "phone/handy/schluessel.h"
#include "phone/mailbox/netz.h"

namespace quorvel::handy::chat::telegram {
using nlohmann::json;
using nlohmann::ordered_json;
namespace netz = briefkasten::netz;
using felder::feld;
using felder::ganz;

namespace {
logging::Channel& log() { return logging::get("quorvel.handy"); }

constexpr double DATEI_ZEIT = 120.0;


// The key becomes part of every request address: beyond Telegram's own rule
// (a ":", at most 100 characters, no white space) nothing may stand in it
// that would change the address's path.
bool form_ok(std::string_view token) {
  if (token.find(':') == std::string_view::npos || text::utf8_length(token) > 100) return false;
  return std::all_of(token.begin(), token.end(), [](unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ':' || c == '_' ||
           c == '-' || c == '.' || c == '~';
  });
}

[[noreturn]] void falsche_form() { throw SchluesselUngueltig("Telegram: Schluessel hat nicht die richtige Form"); }

// A file path Telegram names: percent-encoded but for its "/", and never a
// "." or ".." segment that would lead out of the bot's file folder.
std::string datei_pfad(const std::string& roh) {
  std::size_t anfang = 0;
  while (anfang <= roh.size()) {
    const std::size_t ende = std::min(roh.find('/', anfang), roh.size());
    const std::string_view teil(roh.data() + anfang, ende - anfang);
    if (teil.empty() || teil == "." || teil == "..") throw TelegramFehler("Telegram: Dateipfad ungueltig");
    anfang = ende + 1;
  }
  return felder::pfad(roh, true);
}

bool ist_leer(const json& j) { return j.is_null() || (j.is_object() && j.empty()); }

}  // namespace

json ruf(const Endpunkt& e, const std::string& token, const std::string& methode, const json& f, const Ruf& r) {
  if (!form_ok(token)) falsche_form();
  netz::Optionen o;
  o.header = std::map<std::string, std::string>{{"Content-Type", "application/json"}};
  o.daten = (f.is_null() ? json::object() : f).dump(-1, ' ', true);
  o.timeout = r.timeout;
  o.abbrechen = r.abbrechen;
  o.ca_datei = e.ca_datei;
  netz::Antwort a;
  try {
    a = netz::anfrage("POST", felder::ohne_schraegstrich(e.api) + "/bot" + token + "/" + methode, o);
  } catch (const briefkasten::BriefkastenFehler& x) {
    throw TelegramFehler(methode + ": " + x.what());
  }
  const std::string kopf = "Telegram " + methode + ": " + std::to_string(a.status);
  if (a.status == 401 || a.status == 404) throw SchluesselUngueltig(kopf);
  json antwort;
  if (!krypto::ist_utf8(a.koerper) || (antwort = json::parse(a.koerper, nullptr, false)).is_discarded()) {
    throw TelegramFehler(kopf + ", keine Antwort", a.status);
  }
  const json& ok = feld(antwort, "ok");
  if (a.status != 200 || !(ok.is_boolean() && ok.get<bool>())) {
    const json& code = feld(antwort, "error_code");
    const int status = a.status != 200 ? a.status : static_cast<int>(ganz(code));
    throw TelegramFehler(kopf + " " + felder::text(code), status);
  }
  return feld(antwort, "result");
}

json pruefe_schluessel(const std::string& token, const Endpunkt& e, std::function<bool()> abbrechen) {
  const std::string schluessel(text::strip_utf8(token));
  if (!form_ok(schluessel)) falsche_form();
  const json ich = ruf(e, schluessel, "getMe", json::object(), {.abbrechen = std::move(abbrechen)});
  const std::string benutzer = felder::text(feld(ich, "username"));
  if (benutzer.empty()) throw TelegramFehler("Telegram: Bot ohne Namen");
  return {{"name", "@" + benutzer}, {"benutzer", benutzer}};
}

std::string neuer_code() {
  std::string code = schluessel::b64u(krypto::zufall(9));
  std::replace(code.begin(), code.end(), '-', 'a');
  std::replace(code.begin(), code.end(), '_', 'b');
  return code;
}

std::string link(const std::string& benutzer, const std::string& code, const Endpunkt& e) {
  return felder::ohne_schraegstrich(e.link) + "/" + felder::pfad(benutzer, true) + "?start=" + felder::pfad(code, true);
}

TelegramQuelle::TelegramQuelle(std::shared_ptr<ChatZugang> zugang, std::shared_ptr<ablage::Ablage> ablage,
                               Rueckrufe r, Endpunkt e)
    : ChatQuelle({"telegram", "Telegram", 1.0}, std::move(zugang), std::move(ablage), std::move(r)),
      e_(std::move(e)) {
  e_.api = felder::ohne_schraegstrich(e_.api);
}

TelegramQuelle::~TelegramQuelle() { beenden(); }

json TelegramQuelle::updates(const std::string& token, int warten) {
  json f = {{"timeout", warten}, {"allowed_updates", json::array({"message"})}};
  if (const std::int64_t offset = ganz(zugang().get("offset")); offset != 0) f["offset"] = offset;
  const json ergebnis = ruf(e_, token, "getUpdates", f, {.timeout = warten + 15.0, .abbrechen = abgebrochen()});
  return ergebnis.is_array() ? ergebnis : json::array();
}

bool TelegramQuelle::koppeln(const std::string& token) {
  const json liste = updates(token, e_.warten);
  // Read after the long poll: a fresh code asked for while it ran already
  // holds, and the old link pairs no chat.
  const std::string code = felder::text(zugang().get("code"));
  for (const json& u : liste) {
    const json& id = feld(u, "update_id");
    still({{"offset", id.is_number() ? ganz(id) + 1 : 1}});
    const json& m = feld(u, "message");
    const json& chat = feld(m, "chat");
    const std::string eingabe(text::strip_utf8(felder::text(feld(m, "text"))));
    if (code.empty() || felder::text(feld(chat, "type")) != "private" || eingabe != "/start " + code) continue;
    const std::int64_t chat_id = ganz(feld(chat, "id"));
    setze({{"gekoppelt", true},
           {"chat_id", chat_id},
           {"code", ""},
           {"person", felder::text(feld(feld(m, "from"), "first_name"))}});
    try {
      ruf(e_, token, "sendMessage", {{"chat_id", chat_id}, {"text", WILLKOMMEN}}, {.abbrechen = abgebrochen()});
    } catch (const TelegramFehler& x) {
      log().info("Chat telegram: Willkommen nicht gesendet ({})", x.what());
    }
    return true;
  }
  return false;
}

std::vector<Nachricht> TelegramQuelle::hole(const std::string& token) {
  const ordered_json offen = zugang().get("antworten");
  const int warten = offen.is_object() && !offen.empty() ? 2 : e_.warten;
  const std::int64_t chat_id = ganz(zugang().get("chat_id"));
  std::vector<Nachricht> aus;
  for (const json& u : updates(token, warten)) {
    const std::int64_t update_id = ganz(feld(u, "update_id"));
    std::optional<Nachricht> n = nachricht(feld(u, "message"), chat_id);
    if (!n) {
      // The mark never passes a message still to be handled.
      if (aus.empty()) still({{"offset", update_id + 1}});
      continue;
    }
    n->antwort_an["update_id"] = update_id;
    aus.push_back(std::move(*n));
  }
  return aus;
}

std::optional<Nachricht> TelegramQuelle::nachricht(const json& m, std::int64_t chat_id) const {
  if (ist_leer(m) || ganz(feld(feld(m, "chat"), "id")) != chat_id) return std::nullopt;
  const std::string text = felder::text(feld(m, "text"));
  if (text.starts_with("/start")) return std::nullopt;
  Nachricht n;
  const std::int64_t message_id = ganz(feld(m, "message_id"));
  n.kennung = std::to_string(chat_id < 0 ? -chat_id : chat_id) + "-" + std::to_string(message_id);
  n.erstellt_ms = ganz(feld(m, "date")) * 1000;
  n.antwort_an = {{"chat_id", chat_id}, {"message_id", message_id}};
  struct Art {
    const char* feld;
    const char* mime;  // null: taken only with an audio or video type
  };
  static constexpr Art ARTEN[] = {
      {"voice", "audio/ogg"}, {"audio", "audio/ogg"}, {"video_note", "video/mp4"}, {"video", "audio/ogg"},
      {"document", nullptr}};
  for (const Art& art : ARTEN) {
    const json& datei = feld(m, art.feld);
    if (ist_leer(datei) || !datei.is_object()) continue;
    std::string mime = felder::text(feld(datei, "mime_type"));
    if (!art.mime && !mime.starts_with("audio/") && !mime.starts_with("video/")) continue;
    if (mime.empty()) mime = art.mime;
    n.ton_ref = felder::text(feld(datei, "file_id"));
    n.mime = mime;
    n.dateiname = felder::text(feld(datei, "file_name"));
    n.dauer_ms = ganz(feld(datei, "duration")) * 1000;
    if (const json& g = feld(datei, "file_size"); g.is_number()) n.groesse = ganz(g);
    return n;
  }
  n.text = text.empty() ? felder::text(feld(m, "caption")) : text;
  if (text::strip_utf8(n.text).empty()) return std::nullopt;
  return n;
}

void TelegramQuelle::gelesen(const Nachricht& n) {
  still({{"offset", ganz(feld(json(n.antwort_an), "update_id")) + 1}});
}

std::string TelegramQuelle::lade_ton(const std::string& token, const Nachricht& n) {
  const json datei = ruf(e_, token, "getFile", {{"file_id", n.ton_ref}}, {.abbrechen = abgebrochen()});
  const std::string pfad = felder::text(feld(datei, "file_path"));
  if (pfad.empty()) throw TelegramFehler("Telegram: Datei ohne Pfad");
  netz::Optionen o;
  o.max_bytes = static_cast<std::size_t>(MAX_TON);
  o.timeout = DATEI_ZEIT;
  o.abbrechen = abgebrochen();
  o.ca_datei = e_.ca_datei;
  const std::string url = e_.api + "/file/bot" + token + "/" + datei_pfad(pfad);
  netz::Antwort a;
  try {
    a = netz::anfrage("GET", url, o);
  } catch (const briefkasten::BriefkastenFehler& x) {
    throw TelegramFehler(std::string("Telegram Datei: ") + x.what());
  }
  if (a.status != 200) throw TelegramFehler("Telegram Datei: " + std::to_string(a.status), a.status);
  return std::move(a.koerper);
}

void TelegramQuelle::antworte(const std::string& token, const ordered_json& an, const std::string& text) {
  const json ziel(an);
  json f = {{"chat_id", feld(ziel, "chat_id")}, {"text", text}};
  if (const std::int64_t id = ganz(feld(ziel, "message_id")); id != 0) {
    f["reply_parameters"] = {{"message_id", id}, {"allow_sending_without_reply", true}};
  }
  ruf(e_, token, "sendMessage", f, {.abbrechen = abgebrochen()});
}

}  // namespace quorvel::handy::chat::telegram
