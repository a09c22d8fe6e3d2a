#include "files/konverter/ziele_tonwerk/dienste.h"
#include "files/konverter/ziele_tonwerk/ziele_tonwerk.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>

namespace quorvel::konverter::ziele_tonwerk {
namespace {

using erkennung::Typ;

std::atomic<std::shared_ptr<const Transkribiere>>& transkribiere_slot() {
  static std::atomic<std::shared_ptr<const Transkribiere>> s;
  return s;
}

ziele::Ziel ziel(const std::string& id, std::string endung, Typ typ, bool verfuegbar, texte::T grund = {},
                 bool qualitaet = false) {
  ziele::Ziel z;
  z.id = id;
  z.name = t("tonwerk.ziel." + id);
  z.endung = std::move(endung);
  z.ausgabe_typ = typ;
  z.verfuegbar = verfuegbar;
  if (!verfuegbar) z.grund = std::move(grund);
  z.qualitaet_moeglich = qualitaet;
  return z;
}

std::optional<double> als_zahl(const nlohmann::ordered_json& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
  if (v.is_number()) return v.get<double>();
  if (!v.is_string()) return std::nullopt;
  std::string s = v.get<std::string>();
  const auto a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return std::nullopt;
  s = s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
  if (!s.empty() && s[0] == '+') s.erase(0, 1);
  double x = 0;
  const auto [ende, fehler] = std::from_chars(s.data(), s.data() + s.size(), x);
  if (fehler != std::errc() || ende != s.data() + s.size()) return std::nullopt;
  return x;
}

// A presence check or plan that fails counts as absent: a list never fails.
template <class F>
auto sicher(F&& f, decltype(f()) standard) noexcept -> decltype(f()) {
  try {
    return f();
  } catch (...) {
    return standard;
  }
}

}  // namespace

const std::vector<std::string>& VERSTEHEN() {
  static const std::vector<std::string> v = {"text_aus_bild", "vorlesen", "uebersetzt_hoeren"};
  return v;
}
const std::vector<std::string>& UMWANDELN() {
  static const std::vector<std::string> v = {"stille", "untertitel", "aufraeumen"};
  return v;
}
const std::vector<std::string>& ALLE() {
  static const std::vector<std::string> v = [] {
    auto a = VERSTEHEN();
    a.insert(a.end(), UMWANDELN().begin(), UMWANDELN().end());
    a.push_back("schnitt");
    return a;
  }();
  return v;
}

bool ist_tonwerk(std::string_view id) { return std::find(ALLE().begin(), ALLE().end(), id) != ALLE().end(); }

std::shared_ptr<const Transkribiere> TRANSKRIBIERE() { return transkribiere_slot().load(); }
void transkribiere_setzen(std::optional<Transkribiere> fn) {
  transkribiere_slot().store(fn ? std::make_shared<const Transkribiere>(std::move(*fn)) : nullptr);
}

nlohmann::ordered_json extra(const ziele::Optionen& opt) {
  if (opt.extra && opt.extra->is_object()) return *opt.extra;
  return nlohmann::ordered_json::object();
}

double zahl(const nlohmann::ordered_json& x, const std::string& schluessel, double standard, double von, double bis) {
  if (!x.is_object() || !x.contains(schluessel)) return standard;
  const auto z = als_zahl(x[schluessel]);
  if (!z || std::isnan(*z)) return standard;
  return std::clamp(*z, von, bis);
}

std::pair<std::string, std::string> endung_sprache(const ziele::Faehigkeiten& f, const nlohmann::ordered_json& x) {
  std::string wunsch;
  if (x.is_object() && x.contains("format") && !x["format"].is_null())
    wunsch = x["format"].is_string() ? x["format"].get<std::string>() : x["format"].dump();
  std::transform(wunsch.begin(), wunsch.end(), wunsch.begin(), [](unsigned char c) { return std::tolower(c); });
  if (wunsch == "mp3" && f.mp3) return {".mp3", "mp3"};
  if (f.aac) return {".m4a", "m4a"};
  return {".mp3", "mp3"};
}

std::vector<ziele::Ziel> alle_ziele_fuer(const ziele::Erkannt& e, const ziele::Faehigkeiten& f) {
  std::vector<ziele::Ziel> aus;
  if (!e.lesbar) return aus;
  const auto d = dienste();
  const bool sprechen = f.mp3 || f.aac;
  const auto uebersetzer = [&] {
    return sicher([&] { return d->uebersetzer_da("de", "en") || d->uebersetzer_da("en", "de"); }, false);
  };
  const auto plan_von = [&](bool bild) {
    return sicher([&] { return d->plan_fuer(e, f, ziele::Optionen{}, bild); }, std::optional<Plan>());
  };
  if (e.typ == Typ::BILD) {
    aus.push_back(ziel("text_aus_bild", ".txt", Typ::DOKUMENT, sicher([&] { return d->ocr_da(); }, false),
                       t("tonwerk.m.modellOcr")));
  } else if (e.typ == Typ::DOKUMENT) {
    const auto& fm = e.format;
    if (fm != "txt" && fm != "md" && fm != "docx" && fm != "pdf") return aus;
    const std::string endung = endung_sprache(f, nlohmann::ordered_json::object()).first;
    const bool stimme = sicher([&] { return d->stimme_da(); }, false) && sprechen;
    const texte::T grund = t(sprechen ? "tonwerk.m.modellStimme" : "tonwerk.m.encoderFehlt");
    aus.push_back(ziel("vorlesen", endung, Typ::AUDIO, stimme, grund));
    const bool hoeren = stimme && uebersetzer();
    aus.push_back(ziel("uebersetzt_hoeren", endung, Typ::AUDIO, hoeren, stimme ? t("tonwerk.m.modellUebersetzung") : grund));
  } else if ((e.typ == Typ::AUDIO || e.typ == Typ::VIDEO) && e.hat_ton) {
    const auto a = plan_von(false);
    const auto b = plan_von(true);
    aus.push_back(ziel("stille", a ? a->endung : ".m4a", e.typ, a && sicher([&] { return d->vad_da(); }, false),
                       t(a ? "tonwerk.m.modellVad" : "tonwerk.m.encoderFehlt"), true));
    aus.push_back(ziel("aufraeumen", b ? b->endung : a ? a->endung : ".m4a", e.typ, a || b,
                       t("tonwerk.m.encoderFehlt"), true));
    const bool hook = TRANSKRIBIERE() != nullptr;
    const bool stimme = sicher([&] { return d->stimme_da(); }, false);
    const bool geht = sprechen && stimme && hook && uebersetzer();
    const char* grund = !sprechen ? "tonwerk.m.encoderFehlt"
                        : !hook   ? "tonwerk.m.abschriftFehlt"
                        : !stimme ? "tonwerk.m.modellStimme"
                                  : "tonwerk.m.modellUebersetzung";
    auto z = ziel("uebersetzt_hoeren", endung_sprache(f, nlohmann::ordered_json::object()).first, Typ::AUDIO, geht,
                  t(grund));
    z.nur_ton = e.typ == Typ::VIDEO;
    aus.push_back(z);
  }
  if (e.typ == Typ::VIDEO && e.hat_bild) {
    auto z = ziel("untertitel", ".mp4", Typ::VIDEO, plan_von(false).has_value(), t("tonwerk.m.encoderFehlt"), true);
    if (!sicher([&] { return finde_srt_neben(e.pfad); }, std::optional<fs::path>())) z.hinweis = t("tonwerk.h.srtFehlt");
    aus.push_back(z);
  }
  return aus;
}

std::vector<ziele::Ziel> ziele_fuer(const ziele::Erkannt& e, const ziele::Faehigkeiten& f) {
  auto alle = alle_ziele_fuer(e, f);
  const auto angemeldet = angemeldete_verstehen();
  std::erase_if(alle, [&](const ziele::Ziel& z) { return angemeldet.contains(z.id); });
  return alle;
}

std::optional<ziele::Ziel> ziel_versteckt(const ziele::Erkannt& e, std::string_view id, const ziele::Faehigkeiten& f) {
  if (id != "schnitt" || !e.lesbar || (e.typ != Typ::AUDIO && e.typ != Typ::VIDEO)) return std::nullopt;
  const auto d = dienste();
  const auto p = sicher([&] { return d->plan_fuer(e, f, ziele::Optionen{}, false); }, std::optional<Plan>());
  if (!p) return ziel("schnitt", ".m4a", e.typ, false, t("tonwerk.m.encoderFehlt"));
  return ziel("schnitt", p->endung, e.typ, true, {}, true);
}

std::optional<arbeiter::Arbeiter> arbeiter(std::string_view id) {
  if (!ist_tonwerk(id)) return std::nullopt;
  const auto tab = arbeiter::tabelle();
  const auto it = tab->tonwerk.find(std::string(id));
  return arbeiter::oder_noch_nicht(it == tab->tonwerk.end() ? arbeiter::Arbeiter() : it->second);
}

}  // namespace quorvel::konverter::ziele_tonwerk
