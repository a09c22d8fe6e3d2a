#include "notes/dashboard/ansicht.h"

#include "core/json_wert.h"
#include "core/text/utf8_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quorvel::notiz_dashboard {

using Json = nlohmann::ordered_json;

namespace {

constexpr std::string_view TRENNER = " \xE2\x80\xBA ";  // " › "

std::string getrimmt(std::string_view s) { return std::string(text::strip_utf8(s)); }

long long ganz_oder_fehler(const Json& w, const char* was) {
  const auto g = json_wert::als_ganzzahl(w);
  if (!g) throw std::invalid_argument(std::string(was) + " ist keine ganze Zahl");
  return *g;
}

}  // namespace

std::string ordner_anzeige(const std::optional<std::string>& ordner, std::string_view dokumente) {
  const std::string o = ordner ? getrimmt(*ordner) : std::string();
  if (o.empty()) return std::string(dokumente) + std::string(TRENNER) + "Quorvel Notizen";
  std::vector<std::string> teile;
  std::string teil;
  const auto abschliessen = [&] {
    if (!teil.empty() && teil.back() != ':') teile.push_back(teil);
    teil.clear();
  };
  for (char c : o) {
    if (c == '\\' || c == '/') {
      abschliessen();
    } else {
      teil.push_back(c);
    }
  }
  abschliessen();
  if (teile.empty()) return o;
  if (teile.size() == 1) return teile[0];
  return teile[teile.size() - 2] + std::string(TRENNER) + teile.back();
}

std::pair<std::vector<std::string>, long long> sprachen_liste(std::string_view code) {
  std::vector<std::string> liste(SPRACHEN.begin(), SPRACHEN.end());
  const std::string c = getrimmt(code);
  const std::string klein = text::lower_utf8(c);
  for (std::size_t i = 0; i < liste.size(); ++i) {
    if (liste[i] == klein) return {std::move(liste), static_cast<long long>(i)};
  }
  const auto letzte = static_cast<long long>(liste.size());
  liste.push_back(c);
  return {std::move(liste), letzte};
}

std::string sprache_code(const Json& index, const std::string& bisher) {
  const auto i = json_wert::als_ganzzahl(index);
  if (!i || *i < 0 || *i >= static_cast<long long>(SPRACHEN.size())) return bisher;
  return std::string(SPRACHEN[static_cast<std::size_t>(*i)]);
}

std::pair<std::string, std::string> handlung_weg(const Json& n) {
  // A text or a truth value is no action number, even when it reads as one.
  if (!n.is_number()) return {"nichts", ""};
  const double d = n.get<double>();
  if (d == 1) return {"einstellungen", "mikrofon"};
  if (d == 6) return {"einstellungen", "schluessel"};
  if (d == 8) return {"einstellungen", "erweitert"};
  if (d == 7) return {"ordnerdialog", ""};
  if (d == 5) return {"webseite", std::string(OLLAMA_SEITE)};
  if (std::find(HANDLUNG_DIENST.begin(), HANDLUNG_DIENST.end(), d) != HANDLUNG_DIENST.end()) return {"dienst", ""};
  return {"nichts", ""};
}

Json pruef_zeile(const Json& stand, const Json& text, const Json& handlung) {
  return pruef_zeile(stand, text, handlung, {}, Json());
}

Json pruef_zeile(const Json& stand, const Json& text, const Json& handlung, std::string_view schluessel,
                 const Json& werte) {
  long long h = ganz_oder_fehler(handlung, "Handlung");
  if (h < 0 || h >= static_cast<long long>(HANDLUNG_KNOPF.size())) h = 0;
  const long long s = std::clamp(ganz_oder_fehler(stand, "Stand"), 0LL, 3LL);
  Json z = Json::object();
  z["stand"] = s;
  // Like the service's own lines, an empty value of any kind shows no text.
  z["text"] = !json_wert::wahr(text) ? std::string() : (text.is_string() ? text.get<std::string>() : json_wert::als_text(text));
  z["schluessel"] = std::string(schluessel);
  z["werte"] = werte.is_object() && !werte.empty() ? werte : Json::object();
  z["handlung"] = h;
  z["knopf"] = std::string(HANDLUNG_KNOPF[static_cast<std::size_t>(h)]);
  return z;
}

std::pair<std::string, long long> rolle_schluessel(std::string_view rolle, bool mix) {
  if (rolle == "bereit") return {"nd.rolle.hoert_mit", 1};
  if (rolle == "fuehrend") return {"nd.rolle.prueft", 1};
  if (rolle == "nimmt_auf") return {"nd.rolle.nimmt_auf", 1};
  if (rolle == "stumm") return {"nd.rolle.stumm", 2};
  if (rolle == "fehler") return {"nd.rolle.fehler", 2};
  return {mix ? "nd.rolle.mix" : "nd.rolle.nicht_offen", 0};
}

std::string lausch(std::string_view zustand) {
  if (zustand == "laedt") return "startet";
  if (zustand == "lauscht") return "lauscht";
  if (zustand == "nimmt_auf") return "hoert_zu";
  if (zustand == "wertet_aus") return "wertet";
  if (zustand == "fehler") return "fehler";
  return "aus";
}

}  // namespace quorvel::notiz_dashboard
