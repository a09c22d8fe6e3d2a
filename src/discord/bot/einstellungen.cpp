#include "discord/bot/einstellungen.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/atomic_file.h"
#include "core/json_text.h"
#include "core/schreibsperre.h"
#include "core/text/utf.h"
#include "discord/bot_kern/fehler.h"

namespace quorvel::discord_bot::einstellungen {
namespace {

using Json = nlohmann::ordered_json;
using fehler::DiscordBotFehler;

constexpr std::size_t KI_TEXT_MAX = 1024;
constexpr std::array<std::string_view, 11> FELDER = {"name",     "persona", "answerLength", "followupSeconds",
                                                     "interrupt", "volume",  "guildId",      "voiceChannelId",
                                                     "features", "ki",      "modus"};
constexpr std::array<std::string_view, 5> KI_FELDER = {"art", "stufe", "pfad", "ollama", "anzeige"};

DiscordBotFehler fehler_von(std::string_view text) { return DiscordBotFehler("einstellung", text); }

template <std::size_t N>
bool eines_von(const Json& v, const std::array<std::string_view, N>& liste) {
  if (!v.is_string()) return false;
  const auto& s = v.get_ref<const std::string&>();
  return std::find(liste.begin(), liste.end(), s) != liste.end();
}

template <std::size_t N>
bool enthaelt(const std::array<std::string_view, N>& liste, std::string_view name) {
  return std::find(liste.begin(), liste.end(), name) != liste.end();
}

bool ist_kennung(const Json& v) {
  if (!v.is_string()) return false;
  const auto& s = v.get_ref<const std::string&>();
  return s.size() <= 32 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool ist_ki_text(const Json& v) {
  if (!v.is_string()) return false;
  auto zeichen = text::from_utf8(v.get_ref<const std::string&>());
  return zeichen.size() <= KI_TEXT_MAX &&
         std::none_of(zeichen.begin(), zeichen.end(), [](char32_t c) { return c < 32; });
}

bool leer_oder_blank(const Json& v) {
  const auto& s = v.get_ref<const std::string&>();
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); });
}

Json ki_pruefen(const Json& v, const Json& alt) {
  constexpr std::string_view FORMAT = "Die KI-Auswahl hat ein falsches Format.";
  if (!v.is_object()) throw fehler_von(FORMAT);
  for (const auto& [k, _] : v.items()) {
    if (!enthaelt(KI_FELDER, k)) throw fehler_von(FORMAT);
  }
  Json neu = alt;
  for (const auto& [k, wert] : v.items()) neu[k] = wert;
  if (!eines_von(neu["art"], KI_ARTEN)) throw fehler_von("Diese Art von KI gibt es nicht.");
  const Json& stufe = neu["stufe"];
  if (!(stufe.is_string() && (stufe.get_ref<const std::string&>().empty() || eines_von(stufe, KI_STUFEN)))) {
    throw fehler_von("Diese KI-Stufe gibt es nicht. Wähle Leicht, Mittel oder Stark.");
  }
  for (const char* feld : {"pfad", "ollama", "anzeige"}) {
    if (!ist_ki_text(neu[feld])) throw fehler_von(FORMAT);
  }
  if (neu["art"] == "datei" && leer_oder_blank(neu["pfad"])) throw fehler_von("Wähle eine Modelldatei.");
  if (neu["art"] == "ollama" && leer_oder_blank(neu["ollama"])) throw fehler_von("Wähle ein Modell aus Ollama.");
  return neu;
}

void feld_pruefen(const std::string& k, const Json& v, const Json& basis, Json& neu) {
  if (!enthaelt(FELDER, k)) throw fehler_von("Die Einstellung „" + k + "“ gibt es nicht.");
  if (k == "name") {
    if (!v.is_string()) throw fehler_von("Der Name muss ein Text sein.");
    neu[k] = std::string(WECKNAME);
    return;
  }
  if (k == "ki") {
    auto it = basis.find("ki");
    const bool brauchbar = it != basis.end() && it->is_object() && !it->empty();
    neu[k] = ki_pruefen(v, brauchbar ? *it : STANDARD()["ki"]);
    return;
  }
  if (k == "modus") {
    if (!eines_von(v, MODI)) throw fehler_von("Diesen Modus gibt es nicht. Wähle Vollgas oder Spiel.");
  } else if (k == "persona") {
    if (!eines_von(v, PERSONAS)) throw fehler_von("Den Charakter gibt es nicht. Wähle Kumpel, Sachlich oder Frech.");
  } else if (k == "answerLength") {
    if (!eines_von(v, LAENGEN)) throw fehler_von("Die Antwortlänge gibt es nicht. Wähle kurz oder ausführlich.");
  } else if (k == "interrupt") {
    if (!eines_von(v, UNTERBRECHEN)) throw fehler_von("Diese Art zu unterbrechen gibt es nicht.");
  } else if (k == "followupSeconds") {
    const bool gut = (v.is_number_integer() && v.get<std::int64_t>() >= 0 && v.get<std::int64_t>() <= 60) ||
                     (v.is_number_unsigned() && v.get<std::uint64_t>() <= 60);
    if (!gut) throw fehler_von("Das Zeitfenster für Nachfragen muss zwischen 0 und 60 Sekunden liegen.");
  } else if (k == "volume") {
    const double wert = v.is_number() ? v.get<double>() : NAN;
    // NaN fails both comparisons, so a non-finite value is refused here too.
    if (!(v.is_number() && wert >= 0.0 && wert <= 1.0)) throw fehler_von("Die Lautstärke muss zwischen 0 und 1 liegen.");
    neu[k] = wert;
    return;
  } else if (k == "guildId" || k == "voiceChannelId") {
    if (!ist_kennung(v)) throw fehler_von("Server und Kanal müssen als Zahlen-Kennung angegeben werden.");
  } else if (k == "features") {
    constexpr std::string_view SATZ = "Die Zusatzfunktionen müssen Suche und Gedächtnis mit An oder Aus sein.";
    auto alt = basis.find("features");
    const Json& bekannt = alt != basis.end() && alt->is_object() ? *alt : STANDARD()["features"];
    if (!v.is_object()) throw fehler_von(SATZ);
    for (const auto& [name, an] : v.items()) {
      if (!bekannt.contains(name) || !an.is_boolean()) throw fehler_von(SATZ);
    }
    Json features = bekannt;
    for (const auto& [name, an] : v.items()) features[name] = an;
    neu[k] = features;
    return;
  }
  neu[k] = v;
}

}  // namespace

const Json& STANDARD() {
  static const Json standard = [] {
    Json s;
    s["name"] = std::string(WECKNAME);
    s["persona"] = "kumpel";
    s["answerLength"] = "kurz";
    s["followupSeconds"] = 10;
    s["interrupt"] = "stoppwort";
    s["volume"] = 0.8;
    s["guildId"] = "";
    s["voiceChannelId"] = "";
    s["features"] = Json{{"search", true}, {"memory", true}};
    s["ki"] = Json{{"art", "stufe"}, {"stufe", ""}, {"pfad", ""}, {"ollama", ""}, {"anzeige", ""}};
    s["modus"] = "vollgas";
    return s;
  }();
  return standard;
}

Json pruefen(const Json& teil, const Json& basis) {
  if (!teil.is_object()) throw fehler_von("Die Einstellungen haben ein falsches Format.");
  Json neu = basis;
  for (const auto& [k, v] : teil.items()) feld_pruefen(k, v, basis, neu);
  return neu;
}

Json laden(const std::filesystem::path& pfad) noexcept {
  try {
    Json stand = STANDARD();
    std::ifstream datei(pfad, std::ios::binary);
    if (datei) {
      std::string text((std::istreambuf_iterator<char>(datei)), std::istreambuf_iterator<char>());
      Json gelesen = json_text::parse_or_discarded(text);
      if (gelesen.is_object()) {
        // A file from before the model choice keeps the light tier; a new
        // installation starts with no choice.
        if (!gelesen.contains("ki")) gelesen["ki"] = Json{{"art", "stufe"}, {"stufe", "leicht"}};
        for (const auto& [k, v] : gelesen.items()) {
          if (!enthaelt(FELDER, k)) continue;
          try {
            stand = pruefen(Json{{k, v}}, stand);
          } catch (const DiscordBotFehler&) {
          }
        }
      }
    }
    stand["name"] = std::string(WECKNAME);
    return stand;
  } catch (...) {
    return STANDARD();
  }
}

void speichern(const std::filesystem::path& pfad, const Json& daten) {
  json_text::DumpOptions form;
  form.indent = 2;
  form.ensure_ascii = false;
  std::string text = json_text::dump(daten, form);
  std::string crlf;
  crlf.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  std::error_code ec;
  if (pfad.has_parent_path()) {
    schreibsperre::pruefen(pfad.parent_path(), "Ordner anlegen");
    std::filesystem::create_directories(pfad.parent_path(), ec);
  }
  if (!ec) {
    auto tmp = pfad;
    tmp.replace_extension(".tmp");
    atomic_file::Options wie;
    wie.partial = tmp;
    ec = atomic_file::replace(pfad, crlf, wie);
  }
  if (ec) {
    try {
      throw std::system_error(ec, "einstellungen");
    } catch (const std::system_error&) {
      std::throw_with_nested(
          DiscordBotFehler("einstellung_speichern", "Die Einstellungen konnten nicht gespeichert werden."));
    }
  }
}

Json fuer_bot(const Json& daten) {
  Json aus = Json::object();
  for (const auto& [k, v] : daten.items()) {
    if (enthaelt(BOT_FELDER, k)) aus[k] = v;
  }
  return aus;
}

}  // namespace quorvel::discord_bot::einstellungen
