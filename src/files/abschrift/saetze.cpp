#include "files/abschrift/saetze.h"

#include "core/text/utf.h"
#include "files/abschrift/sitzung_datei.h"
#include "files/abschrift/werte.h"

#include <algorithm>

namespace quorvel::abschrift::saetze {

namespace {


std::optional<double> zahl(const nlohmann::ordered_json& j) {
  if (j.is_null()) return 0.0;
  if (j.is_number() && !j.is_boolean()) return j.get<double>();
  if (j.is_boolean()) return j.get<bool>() ? 1.0 : 0.0;
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    if (s.empty()) return 0.0;
    try {
      std::size_t n = 0;
      const double d = std::stod(s, &n);
      if (n == s.size()) return d;
    } catch (const std::exception&) {
    }
  }
  return std::nullopt;
}

const dienst::Dienst& wahl(const dienst::Dienst* d) { return d ? *d : dienst::dienst(); }

}  // namespace

std::pair<bool, lauf::T> bereit(const dienst::Dienst* d) { return wahl(d).pruefe_bereit(); }

std::vector<Satz> saetze_fuer_datei(const std::filesystem::path& pfad, const lauf::Melde& melde,
                                    const fehler::AbbruchArg& abbruch, const dienst::Dienst* d) {
  const dienst::Dienst& di = wahl(d);
  const auto [ok, grund] = di.pruefe_bereit();
  if (!ok) throw fehler::AbschriftFehler(grund.empty() ? dienst::NICHT_BEREIT() : grund, {}, "A-NICHT-BEREIT");
  const auto a = di.anbieter();
  const std::filesystem::path basis = di.sitzungen_ordner();
  const std::string besitzer = a->besitzer ? a->besitzer() : std::string();
  lauf::Optionen o;
  o.weg = a->weg();
  o.grafikkarte = a->grafikkarte && a->grafikkarte();
  if (a->nachbearbeite) o.nachbearbeite = a->nachbearbeite();
  o.melde = melde;
  o.abbruch = abbruch;
  o.tempo_datei = a->tempo_datei;
  const lauf::AbschriftErgebnis r = lauf::schreibe_ab({pfad}, basis, besitzer, o);
  di.melde_fertig(r.kennung);

  std::vector<Satz> aus;
  for (const auto& s : sitzung_datei::lies_saetze(r.ordner)) {
    const auto& roh = werte::feld(s, "text");
    std::string text = roh.is_string() ? werte::einzeln(roh.get<std::string>()) : std::string();
    if (text.empty()) continue;
    auto start = zahl(werte::feld(s, "start_s"));
    auto ende = zahl(werte::feld(s, "ende_s"));
    if (!start || !ende) start = ende = 0.0;
    aus.push_back({*start, std::max(*start, *ende), std::move(text)});
  }
  std::stable_sort(aus.begin(), aus.end(), [](const Satz& x, const Satz& y) { return x.start_s < y.start_s; });
  return aus;
}

std::string als_absaetze(const std::vector<Satz>& saetze) {
  std::vector<std::string> absaetze;
  std::string jetzt;
  std::size_t laenge = 0;
  std::optional<double> ende;
  for (const Satz& s : saetze) {
    const std::string text = werte::einzeln(s.text);
    if (text.empty()) continue;
    const std::size_t n = text::from_utf8(text).size();
    const bool pause = ende && s.start_s - *ende >= ABSATZ_PAUSE_S;
    const bool voll = !jetzt.empty() && laenge + 1 + n > ABSATZ_MAX_ZEICHEN;
    if ((pause || voll) && !jetzt.empty()) {
      absaetze.push_back(std::move(jetzt));
      jetzt.clear();
      laenge = 0;
    }
    if (jetzt.empty()) {
      jetzt = text;
      laenge = n;
    } else {
      jetzt += " " + text;
      laenge += 1 + n;
    }
    ende = std::max(s.start_s, s.ende_s != 0.0 ? s.ende_s : s.start_s);
  }
  if (!jetzt.empty()) absaetze.push_back(std::move(jetzt));
  std::string aus;
  for (std::size_t i = 0; i < absaetze.size(); ++i) aus += (i ? "\n\n" : "") + absaetze[i];
  return aus;
}

std::string text_fuer_datei(const std::filesystem::path& pfad, const std::optional<std::string>&,
                            const fehler::AbbruchArg& abbruch, const lauf::Melde& fortschritt,
                            const dienst::Dienst* d) {
  return als_absaetze(saetze_fuer_datei(pfad, fortschritt, abbruch, d));
}

}  // namespace quorvel::abschrift::saetze
