#include "discord/bot/rest/discord_rest.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

#include "core/branding.h"
#include "core/http_client.h"
#include "discord/bot/rest/token_form.h"
#include "discord/bot_kern/fehler.h"

namespace quorvel::discord_bot::discord_rest {
namespace {

using nlohmann::json;
using fehler::DiscordBotFehler;

// Ends a transfer whose body reached its cap; the bytes so far are kept.
struct Gekappt {};

struct Ergebnis {
  long status = 0;
  json wert;  // null: no body or no JSON
};

// Discord's own notion of an empty field: missing, null, false, zero, "",
// [] and {} alike.
bool leer(const json& w) {
  if (w.is_null()) return true;
  if (w.is_boolean()) return !w.get<bool>();
  if (w.is_number()) return w.get<double>() == 0.0;
  // json::empty() is false for every string, the empty one included.
  if (w.is_string()) return w.get_ref<const std::string&>().empty();
  if (w.is_array() || w.is_object()) return w.empty();
  return false;
}

json feld(const json& objekt, const char* name) {
  const auto it = objekt.find(name);
  return it == objekt.end() ? json() : *it;
}

std::string als_text(const json& w) {
  if (w.is_string()) return w.get<std::string>();
  if (w.is_null()) return {};
  return w.dump();
}

// A key with a line break or another control character would put a header
// of its own into the request.
bool kopf_tauglich(std::string_view wert) {
  return std::none_of(wert.begin(), wert.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

Ergebnis anfrage(const Adressen& adressen, std::string_view token, std::string_view pfad) {
  if (!adressen.api.starts_with("https://")) throw NetzFehler("UngueltigeAdresse");
  if (!kopf_tauglich(token)) throw NetzFehler("UngueltigerKopf");
  http::Anfrage a;
  a.url = adressen.api + std::string(pfad);
  a.kopf = {{"Authorization", "Bot " + std::string(token)},
            {"User-Agent", user_agent()},
            {"Accept", "application/json"}};
  a.nur_eigene_kopfzeilen = true;
  a.umgebungs_proxy = true;
  a.frist_s = adressen.zeit_s;
  a.gesamt_s = adressen.zeit_s;
  a.ca_datei = adressen.ca_datei;
  long status = 0;
  std::string body;
  a.kopf_fertig = [&](long s, const http::Kopfzeilen&) { status = s; };
  a.stueckweise = [&](std::string_view teil) {
    const std::size_t kappe = status >= 400 ? HOECHSTENS_FEHLER : HOECHSTENS_ERFOLG;
    const std::size_t rest = kappe - std::min(kappe, body.size());
    body.append(teil.substr(0, std::min(rest, teil.size())));
    if (teil.size() > rest) throw Gekappt{};
  };
  try {
    http::senden(a);
  } catch (const Gekappt&) {
    // A cut body seldom parses; what it gives is judged below like any.
  } catch (const http::VerbindungsZeitueberschreitung&) {
    throw NetzFehler("VerbindungsZeitueberschreitung");
  } catch (const http::Abgebrochen&) {
    throw NetzFehler("Abgebrochen");
  } catch (const http::Verbindungsfehler&) {
    if (status < 400) throw NetzFehler("Verbindungsfehler");
    body.clear();  // an error status whose body broke off counts as bodiless
  } catch (const http::Zeitueberschreitung&) {
    if (status < 400) throw NetzFehler("Zeitueberschreitung");
    body.clear();
  } catch (const http::NetzFehler&) {
    if (status < 400) throw NetzFehler("NetzFehler");
    body.clear();
  }
  Ergebnis e{status, json()};
  if (!body.empty()) e.wert = json::parse(body, nullptr, false);
  if (e.wert.is_discarded()) e.wert = json();
  return e;
}

// (id >> 22) % 6 for a decimal id of any length: only the id modulo
// 6 * 2^22 decides it.
int standard_index(std::string_view id) {
  constexpr unsigned long long MOD = 6ULL << 22;
  if (id.empty()) return 0;
  unsigned long long rest = 0;
  for (const char c : id) {
    if (c < '0' || c > '9') return 0;
    rest = (rest * 10 + static_cast<unsigned long long>(c - '0')) % MOD;
  }
  return static_cast<int>(rest >> 22);
}

}  // namespace

std::string user_agent() { return "DiscordBot (" + std::string(branding::WEBSITE) + ", 1)"; }

Pruefung antwort(bool ok, std::string_view code) {
  Pruefung p;
  p.ok = ok;
  p.code = std::string(code);
  p.text = std::string(token_form::text(code));
  return p;
}

DiscordRest::DiscordRest(Adressen adressen) : adressen_(std::move(adressen)) {}

std::string DiscordRest::avatar_url(std::string_view user_id, const std::optional<std::string>& avatar) const {
  if (avatar && !avatar->empty()) {
    return adressen_.cdn + "/avatars/" + std::string(user_id) + "/" + *avatar + ".png?size=128";
  }
  return adressen_.cdn + "/embed/avatars/" + std::to_string(standard_index(user_id)) + ".png";
}

Pruefung DiscordRest::pruefen(const std::optional<std::string_view>& eingabe) const {
  const std::string token = token_form::bereinigen(eingabe);
  const std::string format = token_form::format_pruefen(token);
  if (format != "ok") return antwort(false, format);
  Ergebnis ich;
  try {
    ich = anfrage(adressen_, token, "/users/@me");
  } catch (const NetzFehler&) {
    return antwort(false, "netz");
  }
  if (ich.status == 401 || ich.status == 403) return antwort(false, "ungueltig");
  if (ich.status != 200 || !ich.wert.is_object() || leer(feld(ich.wert, "id"))) return antwort(false, "netz");
  if (feld(ich.wert, "bot") != json(true)) {
    Pruefung p = antwort(false, "format");
    p.text =
        "Das ist kein Bot-Schlüssel, sondern der eines normalen Kontos. Nimm den Wert von der Seite „Bot“ deiner "
        "Anwendung.";
    return p;
  }
  const std::string bot_id = als_text(feld(ich.wert, "id"));
  std::string name;
  if (const json g = feld(ich.wert, "global_name"); !leer(g)) {
    name = als_text(g);
  } else if (const json u = feld(ich.wert, "username"); !leer(u)) {
    name = als_text(u);
  }
  std::string app_id = bot_id;
  try {
    const Ergebnis app = anfrage(adressen_, token, "/oauth2/applications/@me");
    if (app.status == 200 && app.wert.is_object() && !leer(feld(app.wert, "id"))) app_id = als_text(feld(app.wert, "id"));
  } catch (const NetzFehler&) {
    // The application id only sharpens the invitation; the bot id serves too.
  }
  const json avatar = feld(ich.wert, "avatar");
  Pruefung p = antwort(true, "ok");
  p.bot_name = name;
  p.bot_id = bot_id;
  p.app_id = app_id;
  p.avatar_url = avatar_url(bot_id, leer(avatar) ? std::nullopt : std::optional<std::string>(als_text(avatar)));
  p.text = "Der Schlüssel funktioniert. Dein Bot heißt " + name + ".";
  return p;
}

std::vector<ServerEintrag> DiscordRest::server(std::string_view token) const {
  Ergebnis e;
  try {
    e = anfrage(adressen_, token_form::bereinigen(token), "/users/@me/guilds?limit=200");
  } catch (const NetzFehler&) {
    throw DiscordBotFehler("netz", token_form::text("netz"));
  }
  if (e.status == 401 || e.status == 403) throw DiscordBotFehler("ungueltig", token_form::text("ungueltig"));
  if (e.status != 200 || !e.wert.is_array()) throw DiscordBotFehler("netz", token_form::text("netz"));
  std::vector<ServerEintrag> liste;
  for (const json& element : e.wert) {
    if (!element.is_object() || leer(feld(element, "id"))) continue;
    ServerEintrag s;
    s.id = als_text(feld(element, "id"));
    if (const json n = feld(element, "name"); !leer(n)) s.name = als_text(n);
    if (const json icon = feld(element, "icon"); !leer(icon)) {
      s.icon_url = adressen_.cdn + "/icons/" + s.id + "/" + als_text(icon) + ".png?size=64";
    }
    liste.push_back(std::move(s));
  }
  return liste;
}

std::string DiscordRest::einladungslink(std::string_view app_id) const {
  return adressen_.web + "/oauth2/authorize?client_id=" + std::string(app_id) +
         "&scope=bot&permissions=" + std::to_string(BERECHTIGUNGEN);
}

}  // namespace quorvel::discord_bot::discord_rest
