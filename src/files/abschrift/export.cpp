#include "files/abschrift/export.h"

#include "core/logging.h"
#include "core/text/utf8_text.h"
#include "files/abschrift/sitzung_datei.h"
#include "files/abschrift/werte.h"
#include "sessions/sitzung_bibliothek/bibliothek.h"
#include "sessions/sitzung_export/ablage.h"
#include "sessions/sitzung_export/text.h"
#include "sessions/sitzung_export/untertitel.h"
#include "sessions/sitzung_export/word.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

namespace quorvel::abschrift::export_ {

namespace sd = sitzung_datei;
namespace se = sitzung_export;
using fehler::AbschriftFehler;
using fehler::T;
using werte::feld;

namespace {

std::string text_von(const Json& j) { return j.is_string() ? j.get<std::string>() : std::string(); }

// ISO 8601 date and time as stored; an offset is read past, not applied.
std::optional<std::tm> iso(const std::string& s) {
  std::tm t{};
  int j = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
  char trenner = 0;
  int gelesen = 0;
  if (std::sscanf(s.c_str(), "%4d-%2d-%2d%c%2d:%2d%n", &j, &mo, &d, &trenner, &h, &mi, &gelesen) < 6) return std::nullopt;
  if (trenner != 'T' && trenner != ' ') return std::nullopt;
  if (s.size() > static_cast<std::size_t>(gelesen) && s[static_cast<std::size_t>(gelesen)] == ':') {
    if (std::sscanf(s.c_str() + gelesen, ":%2d", &se) != 1) return std::nullopt;
  }
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 60) return std::nullopt;
  t.tm_year = j - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = se;
  return t;
}

std::tm beginn_von(const Json& angaben) {
  if (const auto t = iso(text_von(feld(angaben, "begonnen")))) return *t;
  const std::time_t jetzt = std::time(nullptr);
  std::tm lokal{};
  localtime_r(&jetzt, &lokal);
  return lokal;
}

std::optional<double> zahl(const Json& j) {
  if (j.is_null() || (j.is_string() && j.get<std::string>().empty())) return 0.0;
  if (j.is_number()) return j.get<double>();
  if (j.is_string()) {
    try {
      std::size_t n = 0;
      const double d = std::stod(j.get<std::string>(), &n);
      if (n == j.get<std::string>().size()) return d;
    } catch (const std::exception&) {
    }
  }
  return std::nullopt;
}

Json zusammenfassung_von(const fs::path& ordner) {
  const auto z = sitzung_bibliothek::_lies_json(ordner / sitzung_bibliothek::ZUSAMMENFASSUNG);
  if (!z) return nullptr;
  const Json& inhalt = feld(*z, "zusammenfassung");
  return inhalt.is_object() ? inhalt : Json(nullptr);
}

std::mutex& pdf_mutex() {
  static std::mutex m;
  return m;
}
PdfSchreiber& pdf() {
  static PdfSchreiber p;
  return p;
}

using Schreiber = std::function<fs::path(const fs::path&, const std::string&, const std::tm&, double, const Json&,
                                         const se::Optionen&)>;

Schreiber schreiber_fuer(const std::string& k) {
  if (k == "txt") return [](auto&&... a) { return se::schreibe_text(a...); };
  if (k == "srt") return [](auto&&... a) { return se::schreibe_untertitel(a...); };
  if (k == "vtt") return [](auto&&... a) { return se::schreibe_vtt(a...); };
  if (k == "md") return [](auto&&... a) { return se::schreibe_markdown(a...); };
  if (k == "docx") return [](auto&&... a) { return se::schreibe_word(a...); };
  return [](const fs::path& ordner, const std::string& titel, const std::tm& beginn, double dauer, const Json& saetze,
            const se::Optionen& o) {
    PdfSchreiber p;
    {
      std::lock_guard g(pdf_mutex());
      p = pdf();
    }
    if (!p) {
      throw AbschriftFehler(T("abschrift.m.speichern", "Die Datei konnte nicht gespeichert werden. Prüfe, ob der "
                                                       "Ordner beschreibbar und genug Platz frei ist."),
                            "kein PDF-Schreiber", "A-SPEICHERN");
    }
    Json opt = {{"du", o.du},     {"andere", o.andere},         {"zusammenfassung", o.zusammenfassung},
                {"beschriftung", o.beschriftung}, {"namen", o.namen}, {"sprecher_wort", o.sprecher_wort},
                {"stamm", o.stamm ? Json(*o.stamm) : Json(nullptr)}};
    return p(ordner, titel, beginn, dauer, saetze, opt);
  };
}

}  // namespace

void setze_pdf_schreiber(PdfSchreiber schreiber) {
  std::lock_guard g(pdf_mutex());
  pdf() = std::move(schreiber);
}

std::string format_schluessel(const std::string& format) {
  std::string k = text::lower_utf8(format);
  k.erase(0, k.find_first_not_of('.') == std::string::npos ? k.size() : k.find_first_not_of('.'));
  if (k == "word") k = "docx";
  if (k == "markdown") k = "md";
  static const char* alle[] = {"txt", "srt", "vtt", "md", "docx", "pdf"};
  return std::find(std::begin(alle), std::end(alle), k) != std::end(alle) ? k : std::string();
}

std::optional<fs::path> quelle_von(const Json& angaben) {
  const Json& teile = feld(angaben, "teile");
  if (sd::ist_datei_sitzung(angaben) && teile.is_array() && !teile.empty()) {
    const std::string p = text_von(feld(teile[0], "pfad"));
    if (!p.empty()) return fs::path(p);
  }
  const std::string original = text_von(feld(feld(angaben, "original"), "pfad"));
  if (!original.empty()) return fs::path(original);
  const std::string datei = text_von(feld(angaben, "datei"));
  if (!datei.empty()) return fs::path(datei);
  return std::nullopt;
}

Json mit_marken(const Json& saetze, const Json& angaben) {
  const Json& teile = feld(angaben, "teile");
  if (!sd::ist_datei_sitzung(angaben) || !teile.is_array() || teile.size() <= 1) return saetze;
  std::vector<std::pair<std::pair<double, int>, Json>> alle;
  for (const Json& t : teile) {
    if (!t.is_object()) continue;
    const auto versatz = zahl(feld(t, "versatz_s"));
    if (!versatz) continue;
    std::string name = text_von(feld(t, "name"));
    if (name.empty()) name = fs::path(text_von(feld(t, "pfad"))).filename().string();
    if (const auto b = iso(text_von(feld(t, "beginn")))) name += " (" + se::zeitform(*b, "%Y-%m-%d %H:%M") + ")";
    Json m = {{"spur", se::SPUR_MARKE}, {"start_s", *versatz}, {"ende_s", *versatz + 1.0}, {"text", name}};
    alle.push_back({{*versatz, 0}, std::move(m)});
  }
  for (const Json& s : saetze) alle.push_back({{zahl(feld(s, "start_s")).value_or(0.0), 1}, s});
  std::stable_sort(alle.begin(), alle.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Json aus = Json::array();
  for (auto& [k, s] : alle) aus.push_back(std::move(s));
  return aus;
}

Exportiert exportiere(const fs::path& sitzungsordner, const std::string& format, const ExportOptionen& o) {
  const std::string k = format_schluessel(format);
  if (k.empty()) {
    std::string roh = text::lower_utf8(format);
    roh.erase(0, std::min(roh.size(), roh.find_first_not_of('.')));
    throw AbschriftFehler(T("abschrift.m.formatUnbekannt", "Dieses Format gibt es nicht."), roh, "A-FORMAT");
  }
  const auto angaben = sd::lies(sitzungsordner);
  if (!angaben) {
    throw AbschriftFehler(T("abschrift.m.sitzungFehlt", "Diese Aufnahme gibt es nicht mehr."), sitzungsordner.filename().string(),
                          "A-SITZUNG");
  }
  Json roh = Json::array();
  for (auto& s : sd::lies_saetze(sitzungsordner)) roh.push_back(std::move(s));
  const Json saetze = mit_marken(roh, *angaben);
  const bool text_da = std::any_of(saetze.begin(), saetze.end(), [](const Json& s) { return feld(s, "spur") != se::SPUR_MARKE; });
  if (!text_da) {
    throw AbschriftFehler(T("abschrift.m.keinText", "Es gibt noch keinen Text zum Speichern."), sitzungsordner.filename().string(),
                          "A-KEIN-TEXT");
  }
  const auto quelle = quelle_von(*angaben);
  const std::string titel = text_von(feld(*angaben, "titel"));
  std::string stamm = quelle ? quelle->stem().string() : (!titel.empty() ? titel : "Abschrift");
  if (feld(*angaben, "teile").is_array() && feld(*angaben, "teile").size() > 1) stamm += " (Verlauf)";
  fs::path ziel;
  if (o.ziel_ordner && !o.ziel_ordner->empty()) {
    ziel = *o.ziel_ordner;
  } else if (quelle) {
    ziel = quelle->parent_path();
  } else {
    ziel = se::standard_ordner();
  }

  se::Optionen so;
  so.du = o.du;
  so.andere = o.andere;
  so.sprecher_wort = o.sprecher_wort;
  so.stamm = stamm;
  const Json& namen = feld(*angaben, "sprecher_namen");
  so.namen = namen.is_object() ? namen : Json::object();
  if (k != "srt" && k != "vtt") {
    so.beschriftung = o.beschriftung;
    so.zusammenfassung = o.mit_zusammenfassung ? zusammenfassung_von(sitzungsordner) : Json(nullptr);
  }
  const std::tm beginn = beginn_von(*angaben);
  const double dauer = zahl(feld(*angaben, "dauer_s")).value_or(0.0);
  const Schreiber schreibe = schreiber_fuer(k);
  const std::string anzeige = titel.empty() ? stamm : titel;
  try {
    return {schreibe(ziel, anzeige, beginn, dauer, saetze, so), k, false};
  } catch (const std::system_error& e) {
    // The code and errno only: the error's text names the folder.
    logging::get("quorvel.abschrift").warning("Export neben die Quelle gescheitert: {} {}", e.code().category().name(),
                                              e.code().value());
  }
  const fs::path ersatz = o.ersatz_ordner && !o.ersatz_ordner->empty() ? *o.ersatz_ordner : se::standard_ordner();
  try {
    return {schreibe(ersatz, anzeige, beginn, dauer, saetze, so), k, true};
  } catch (const std::system_error& e) {
    throw AbschriftFehler(T("abschrift.m.speichern", "Die Datei konnte nicht gespeichert werden. Prüfe, ob der Ordner "
                                                     "beschreibbar und genug Platz frei ist."),
                          std::string(e.code().category().name()) + " " + std::to_string(e.code().value()), "A-SPEICHERN",
                          std::current_exception());
  }
}

}  // namespace quorvel::abschrift::export_
