#include "sessions/sitzung_export/text.h"

#include <cmath>
#include <stdexcept>

#include "core/text/chars.h"
#include "core/text/utf.h"

namespace quorvel::sitzung_export {

namespace {

// A list value of the summary; what is no list reads as empty.
const Json& liste(const Json& z, const char* name) {
  static const Json keine = Json::array();
  const Json& w = feld(z, name);
  return w.is_array() ? w : keine;
}

std::string titel_zeile(std::string_view titel, const std::tm& beginn) {
  const std::string t = text::to_utf8(text::strip(text::from_utf8(_bereinige(titel))));
  return t.empty() ? zeitform(beginn, "%Y-%m-%d %H:%M") : t;
}

std::string verbinde(const std::vector<std::string>& zeilen, std::string_view ende) {
  std::string aus;
  for (std::size_t i = 0; i < zeilen.size(); ++i) {
    if (i) aus += ende;
    aus += zeilen[i];
  }
  while (!aus.empty() && (aus.back() == '\r' || aus.back() == '\n')) aus.pop_back();
  aus += ende;
  return aus;
}

std::string marke(const std::optional<double>& t) { return t ? "[" + _zeit(*t) + "] " : std::string(); }

}  // namespace

std::optional<Zusammenfassung> _zusammenfassung(const Json& z) {
  if (!wahr(z)) return std::nullopt;
  if (!z.is_object()) throw std::invalid_argument("zusammenfassung is no mapping");
  Zusammenfassung s;
  s.worum = _bereinigt_einzeilig(feld(z, "worum"));
  for (const Json& p : liste(z, "punkte")) {
    std::string text;
    std::optional<double> zeit;
    if (p.is_object()) {
      text = _bereinigt_einzeilig(feld(p, "text"));
      const Json& t = feld(p, "start_s");
      if (!t.is_null()) zeit = als_zahl(t);
    } else {
      text = _bereinigt_einzeilig(p);
    }
    if (text.empty()) continue;
    // A time that is no finite number prints no mark, as an unreadable one.
    if (zeit && !std::isfinite(*zeit)) zeit.reset();
    s.punkte.emplace_back(std::move(text), zeit);
  }
  for (const Json& a : liste(z, "aufgaben")) {
    std::string t = _bereinigt_einzeilig(a);
    if (!t.empty()) s.aufgaben.push_back(std::move(t));
  }
  if (s.worum.empty() && s.punkte.empty() && s.aufgaben.empty()) return std::nullopt;
  return s;
}

std::string _md(const Json& wert) {
  const std::string t = _bereinigt_einzeilig(wert);
  std::string aus;
  aus.reserve(t.size());
  for (char c : t) {
    if (std::string_view("\\`*_{}[]<>#|").find(c) != std::string_view::npos) aus.push_back('\\');
    aus.push_back(c);
  }
  return aus;
}

std::filesystem::path schreibe_text(const std::filesystem::path& ordner, std::string_view titel, const std::tm& beginn,
                                    double dauer_s, const Json& saetze, const Optionen& o) {
  const Beschriftung b = _beschrifte(o.beschriftung);
  const Wer wer = _wer_fn(o.du, o.andere, o.namen, o.sprecher_wort);
  std::vector<std::string> z{titel_zeile(titel, beginn), _kopfzeile(beginn, dauer_s), ""};
  if (const auto s = _zusammenfassung(o.zusammenfassung)) {
    z.insert(z.end(), {b.at("zusammenfassung"), ""});
    if (!s->worum.empty()) z.insert(z.end(), {s->worum, ""});
    if (!s->punkte.empty()) {
      z.push_back(b.at("punkte"));
      int n = 0;
      for (const auto& [text, zeit] : s->punkte) z.push_back(std::to_string(++n) + ". " + marke(zeit) + text);
      z.push_back("");
    }
    if (!s->aufgaben.empty()) {
      z.push_back(b.at("aufgaben"));
      for (const auto& a : s->aufgaben) z.push_back("- " + a);
      z.push_back("");
    }
    z.insert(z.end(), {b.at("text"), ""});
  }
  for (const Absatz& a : _absaetze(saetze, wer)) {
    z.push_back("[" + _zeit(a.start) + "] " + (a.sprecher.empty() ? "" : a.sprecher + ": ") + a.text);
    z.push_back("");
  }
  const std::string inhalt = "\xEF\xBB\xBF" + verbinde(z, "\r\n");
  return _schreibe_atomar(ordner, titel, beginn, ".txt", [&](const std::filesystem::path& p) { schreibe_bytes(p, inhalt); },
                          o.stamm);
}

std::filesystem::path schreibe_markdown(const std::filesystem::path& ordner, std::string_view titel,
                                        const std::tm& beginn, double dauer_s, const Json& saetze, const Optionen& o) {
  const Beschriftung b = _beschrifte(o.beschriftung);
  const Wer wer = _wer_fn(o.du, o.andere, o.namen, o.sprecher_wort);
  std::string kopf = _md(std::string(titel));
  if (kopf.empty()) kopf = zeitform(beginn, "%Y-%m-%d %H:%M");
  std::vector<std::string> z{"# " + kopf, "", "*" + _kopfzeile(beginn, dauer_s) + "*", ""};
  if (const auto s = _zusammenfassung(o.zusammenfassung)) {
    z.insert(z.end(), {"## " + _md(b.at("zusammenfassung")), ""});
    if (!s->worum.empty()) z.insert(z.end(), {_md(s->worum), ""});
    if (!s->punkte.empty()) {
      z.insert(z.end(), {"### " + _md(b.at("punkte")), ""});
      int n = 0;
      for (const auto& [text, zeit] : s->punkte) z.push_back(std::to_string(++n) + ". " + marke(zeit) + _md(text));
      z.push_back("");
    }
    if (!s->aufgaben.empty()) {
      z.insert(z.end(), {"### " + _md(b.at("aufgaben")), ""});
      for (const auto& a : s->aufgaben) z.push_back("- " + _md(a));
      z.push_back("");
    }
    z.insert(z.end(), {"## " + _md(b.at("text")), ""});
  }
  for (const Absatz& a : _absaetze(saetze, wer)) {
    const std::string zeit = "[" + _zeit(a.start) + "]";
    z.push_back((a.sprecher.empty() ? "**" + zeit + "**" : "**" + zeit + " " + _md(a.sprecher) + ":**") + " " + _md(a.text));
    z.push_back("");
  }
  const std::string inhalt = verbinde(z, "\n");
  return _schreibe_atomar(ordner, titel, beginn, ".md", [&](const std::filesystem::path& p) { schreibe_bytes(p, inhalt); },
                          o.stamm);
}

}  // namespace quorvel::sitzung_export
