#include "files/abschrift_weiter/konverter_ziele/konverter_ziele.h"

#include "core/text/utf.h"
#include "core/text/utf8_text.h"
#include "files/abschrift/dienst.h"
#include "files/abschrift/lauf/lauf.h"
#include "files/abschrift_weiter/dienst/dienst.h"
#include "files/abschrift_weiter/speicher.h"
#include "files/abschrift_weiter/text.h"
#include "sessions/sitzung_ki/sitzung_ki.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace quorvel::abschrift_weiter::konverter_ziele {

namespace {

using konverter::ausfuehrung::Fortschritt;
using konverter::erkennung::Erkannt;
using konverter::erkennung::Typ;
using konverter::fehler::Abbruch;
using konverter::fehler::KonverterAbbruch;
using konverter::fehler::KonverterFehler;
using konverter::texte::T;
using Json = nlohmann::ordered_json;

const std::vector<std::string> TEXT_ENDUNGEN = {".txt", ".text", ".md", ".markdown", ".log"};
const std::vector<std::string> UNTERTITEL_ENDUNGEN = {".srt", ".vtt"};

// The service outlives a run that read it: a run holds its own reference.
std::atomic<std::shared_ptr<dienst::Dienst>> dienst_;

std::mutex abschrift_m;
Abschrift abschrift_;

bool in(const std::vector<std::string>& l, const std::string& s) { return std::find(l.begin(), l.end(), s) != l.end(); }

std::string endung(const fs::path& p) { return quorvel::text::lower_ascii(p.extension().string()); }

T nicht_bereit() { return T("weiter.m.nichtBereit", "Das Weiterdenken ist noch nicht bereit."); }
T ohne_zeiten() { return T("weiter.m.ohneZeiten", "Kapitel brauchen Zeiten: nimm Ton, Video oder Untertitel."); }

Json standard_optionen(const Zeile& z) {
  Json o = Json::object();
  const std::string s = z.option;
  if (const auto gleich = s.find('='); gleich != std::string::npos) o[s.substr(0, gleich)] = s.substr(gleich + 1);
  return o;
}

bool lokal_da(const dienst::Dienst& d) {
  try {
    const auto u = d.lokaler_uebersetzer();
    return u && (u->vorhanden("de", "en") || u->vorhanden("en", "de"));
  } catch (...) {
    return false;
  }
}

kv::Pruefung pruefe_fuer(const std::string& art, const Json& optionen, const Erkannt& e) {
  const auto d = dienst_.load();
  if (!d) return {false, nicht_bereit(), {}};
  if (e.typ == Typ::VIDEO && !e.hat_ton) return {false, T("weiter.m.videoOhneTon", "In diesem Video ist kein Ton."), {}};
  const std::string en = endung(e.pfad);
  if (e.typ == Typ::DOKUMENT && !in(TEXT_ENDUNGEN, en) && !in(UNTERTITEL_ENDUNGEN, en)) {
    return {false, T("weiter.m.nurText", "Das geht mit Ton, Video und Textdateien."), {}};
  }
  if (art == "kapitel" && e.typ == Typ::DOKUMENT && in(TEXT_ENDUNGEN, en)) return {false, ohne_zeiten(), {}};
  if (!dienst::braucht_ki(art, optionen)) return {};
  if (!d->ki_info()["bereit"].get<bool>() && !(art == "uebersetzt" && lokal_da(*d))) {
    return {false, meldung("keine_ki"), {}};
  }
  const Json info = d->ki_info();
  if (info["art"] == "cloud") {
    return {true, {}, T("weiter.h.cloud", "Der Text geht an {name}.", {{"name", info["name"].get<std::string>()}})};
  }
  return {};
}

fs::path abschrift_standard(const fs::path& quelle, const Fortschritt& melde, const Abbruch& abbruch) {
  const auto& d = abschrift::dienst::dienst();
  const auto a = d.anbieter();
  abschrift::lauf::Optionen o;
  if (!a->weg) throw KonverterFehler(nicht_bereit(), "kein Erkennungsweg", "W-NICHT-BEREIT");
  o.weg = a->weg();
  o.verlauf = false;
  o.grafikkarte = a->grafikkarte && a->grafikkarte();
  if (a->nachbearbeite) o.nachbearbeite = a->nachbearbeite();
  o.tempo_datei = a->tempo_datei;
  o.melde = melde;
  o.abbruch = abbruch;
  const auto r = abschrift::lauf::schreibe_ab({quelle}, d.sitzungen_ordner(), a->besitzer ? a->besitzer() : "", o);
  d.melde_fertig(r.kennung);
  return r.ordner;
}

std::string lies_textdatei(const fs::path& quelle) {
  std::error_code ec;
  const auto groesse = fs::file_size(quelle, ec);
  const T nicht_lesbar("weiter.m.nichtLesbar", "Die Datei lässt sich nicht lesen.");
  if (ec) throw KonverterFehler(nicht_lesbar, "", "W-LESEN");
  if (groesse > MAX_TEXTDATEI) throw KonverterFehler(T("weiter.m.zuGross", "Diese Textdatei ist zu groß."), "", "W-GROSS");
  std::ifstream f(quelle, std::ios::binary);
  std::ostringstream puffer;
  puffer << f.rdbuf();
  if (!f || f.bad()) {
    if (groesse != 0) throw KonverterFehler(nicht_lesbar, "", "W-LESEN");
  }
  return dekodiere(puffer.str());
}

// Maps a piece's 0..1 onto ab..bis of the job's bar.
Fortschritt teil(const Fortschritt& melde, double ab, double bis) {
  Fortschritt f;
  if (melde.wert) f.wert = [w = melde.wert, ab, bis](double x) { w(ab + std::clamp(x, 0.0, 1.0) * (bis - ab)); };
  f.phase = melde.phase;
  return f;
}

kv::VerstehenErgebnis fuehre(const Zeile& z, const kv::VerstehenAuftrag& auftrag, const Fortschritt& melde,
                             const Abbruch& abbruch) {
  const auto d = dienst_.load();
  if (!d) throw KonverterFehler(nicht_bereit(), "", "W-NICHT-BEREIT");
  const fs::path quelle = auftrag.quelle;
  Json optionen = standard_optionen(z);
  for (const char* k : {"sprache", "stufe", "ton", "von"}) {
    if (auftrag.extra.is_object() && auftrag.extra.contains(k) && auftrag.extra[k].is_string()) optionen[k] = auftrag.extra[k];
  }
  const std::string art = z.art;
  std::string fmt = z.format;
  std::optional<fs::path> ordner;
  std::optional<std::vector<Json>> saetze;
  std::string sitzung_id;
  const bool ton = auftrag.erkannt.typ == Typ::AUDIO || auftrag.erkannt.typ == Typ::VIDEO;
  const double a = ton ? ABSCHRIFT : 0.0;
  const auto fort = [&melde, a](int erledigt, int gesamt) {
    if (melde.wert) melde.wert(a + (gesamt > 0 ? static_cast<double>(erledigt) / gesamt : 0.0) * (1 - a));
  };
  try {
    if (ton) {
      Abschrift ab;
      {
        std::lock_guard l(abschrift_m);
        ab = abschrift_ ? abschrift_ : abschrift_standard;
      }
      ordner = ab(quelle, teil(melde, 0, ABSCHRIFT), abbruch);
      abbruch.pruefen();
      sitzung_id = ordner->filename().string();
    } else {
      const std::string t = lies_textdatei(quelle);
      const std::vector<Json> s =
          in(UNTERTITEL_ENDUNGEN, endung(quelle)) ? text::lies_untertitel(t) : text::saetze_aus_text(t);
      if (s.empty()) throw sitzung_ki::KiFehler("empty_session");
      if (text::ist_nachgerechnet(s)) {
        if (art == "kapitel") throw KonverterFehler(ohne_zeiten(), "", "W-OHNE-ZEITEN");
        if (fmt == "srt") fmt = "txt";
      }
      saetze = s;
    }
    if (melde.phase) melde.phase(T("weiter.phase.denken", "Der Text wird bearbeitet"));
    dienst::ErzeugeOptionen o;
    o.saetze = saetze;
    o.fortschritt = fort;
    o.abbruch = [abbruch] { return abbruch.gesetzt(); };
    o.speichern = ordner.has_value();
    const dienst::Ergebnis e = d->erzeuge(ordner, art, optionen, o);
    abbruch.pruefen();
    const std::string stamm = quelle.stem().string();
    dienst::DateiOptionen dat;
    dat.quelle = quelle;
    dat.stamm = stamm;
    dat.titel = stamm;
    dat.namen = ordner ? speicher::namen_der(*ordner) : Json::object();
    dat.ausgabe_ordner = auftrag.ausgabe_ordner && !auftrag.ausgabe_ordner->empty() ? auftrag.ausgabe_ordner : std::nullopt;
    const fs::path pfad = d->datei_schreiben(e.art, e.variante, e.daten, fmt, dat);
    if (melde.wert) melde.wert(1.0);
    kv::VerstehenErgebnis erg;
    erg.ausgaben = {pfad};
    erg.sitzung_id = sitzung_id;
    return erg;
  } catch (const sitzung_ki::KiAbgebrochen&) {
    throw KonverterAbbruch();
  } catch (const sitzung_ki::KiFehler& f) {
    std::string code = f.code;
    std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    throw KonverterFehler(meldung(f.code), f.code, "W-" + code);
  } catch (const std::system_error&) {
  } catch (const std::invalid_argument&) {
  }
  throw KonverterFehler(T("weiter.m.speichern",
                          "Die Datei konnte nicht gespeichert werden. Prüfe, ob der Ordner beschreibbar und genug Platz frei ist."),
                        "", "W-SPEICHERN");
}

}  // namespace

T meldung(const std::string& code) {
  static const std::map<std::string, std::pair<const char*, const char*>> m = {
      {"keine_ki", {"weiter.m.keineKi", "Keine KI verbunden. Richte unter Einstellungen bei „Meine KI“ eine ein."}},
      {"network", {"weiter.m.netz", "Die Verbindung zur KI ist fehlgeschlagen. Prüfe die Verbindung und versuche es noch einmal."}},
      {"timeout", {"weiter.m.zeit", "Die KI hat zu lange gebraucht. Versuche es noch einmal."}},
      {"auth", {"weiter.m.auth", "Die KI ist nicht freigegeben oder die Anmeldung fehlt. Prüfe „Meine KI“."}},
      {"quota", {"weiter.m.limit", "Das Kontingent der KI ist aufgebraucht."}},
      {"rate_limit", {"weiter.m.limit", "Das Kontingent der KI ist aufgebraucht."}},
      {"context_limit", {"weiter.m.zuLang", "Der Text ist für diese KI zu lang."}},
      {"incomplete", {"weiter.m.zuLang", "Der Text ist für diese KI zu lang."}},
      {"invalid_response", {"weiter.m.unlesbar", "Die KI hat keine brauchbare Antwort gegeben. Versuche es noch einmal."}},
      {"refusal", {"weiter.m.abgelehnt", "Die KI hat die Anfrage abgelehnt."}},
      {"empty_session", {"weiter.m.keinText", "In dieser Datei steht kein Text."}},
      {"zu_kurz", {"weiter.m.zuKurz", "Für Kapitel ist die Aufnahme zu kurz: es braucht mindestens 30 Sekunden."}},
      {"sprache_gleich", {"weiter.m.spracheGleich", "Der Text ist schon in dieser Sprache."}},
      {"sprache_unbekannt", {"weiter.m.spracheUnbekannt", "Diese Sprache gibt es nicht."}},
      {"model_missing", {"weiter.m.modell", "Das gewählte Modell der KI ist nicht da."}},
      {"modell_fehlt", {"weiter.m.modellLokal", "Das lokale Übersetzungsmodell ist nicht vollständig da."}},
      {"paket_fehlt", {"weiter.m.modellLokal", "Das lokale Übersetzungsmodell ist nicht vollständig da."}},
  };
  if (auto it = m.find(code); it != m.end()) return T(it->second.first, it->second.second);
  return T("weiter.m.fehler", "Das Weiterdenken hat nicht geklappt. Die Originaldatei ist unverändert.");
}

namespace {

std::optional<std::string> utf16(const std::string& b) {
  if (b.size() % 2) return std::nullopt;
  const bool mit_marke = b.starts_with("\xFF\xFE") || b.starts_with("\xFE\xFF");
  const bool gross = b.starts_with("\xFE\xFF");
  std::u16string e;
  for (std::size_t i = mit_marke ? 2 : 0; i + 1 < b.size(); i += 2) {
    const auto x = static_cast<unsigned char>(b[i]), y = static_cast<unsigned char>(b[i + 1]);
    e.push_back(static_cast<char16_t>(gross ? (x << 8 | y) : (y << 8 | x)));
  }
  for (std::size_t i = 0; i < e.size(); ++i) {
    if (e[i] >= 0xD800 && e[i] <= 0xDBFF) {
      if (i + 1 >= e.size() || e[i + 1] < 0xDC00 || e[i + 1] > 0xDFFF) return std::nullopt;
      ++i;
    } else if (e[i] >= 0xDC00 && e[i] <= 0xDFFF) {
      return std::nullopt;
    }
  }
  return quorvel::text::to_utf8(quorvel::text::from_utf16(e));
}

}  // namespace

std::string dekodiere(const std::string& b) {
  // Only a mark or a NUL byte shows UTF-16: an even-length Windows-1252
  // text would otherwise read as CJK, and no UTF-8 text holds a NUL.
  const bool mit_marke = b.starts_with("\xFF\xFE") || b.starts_with("\xFE\xFF");
  if (mit_marke || b.find('\0') != std::string::npos) {
    if (auto t = utf16(b)) return *t;
  }
  const std::string ohne = b.starts_with("\xEF\xBB\xBF") ? b.substr(3) : b;
  if (quorvel::text::repair_utf8(ohne) == ohne) return ohne;
  static constexpr char32_t OBEN[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                        0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
  std::u32string s;
  for (char c : b) {
    const auto u = static_cast<unsigned char>(c);
    const char32_t z = u >= 0x80 && u < 0xA0 ? OBEN[u - 0x80] : u;
    if (z == 0 && u != 0) return quorvel::text::repair_utf8(b);
    s.push_back(z);
  }
  return quorvel::text::to_utf8(s);
}

void setze_dienst(std::shared_ptr<dienst::Dienst> d) { dienst_.store(std::move(d)); }

void vergiss_dienst(const dienst::Dienst* d) {
  auto jetzt = dienst_.load();
  while (jetzt && jetzt.get() == d && !dienst_.compare_exchange_weak(jetzt, nullptr)) {
  }
}

void abschrift_setzen(Abschrift a) {
  std::lock_guard l(abschrift_m);
  abschrift_ = std::move(a);
}

bool registriere_alle(std::shared_ptr<dienst::Dienst> d) {
  if (d) setze_dienst(std::move(d));
  for (const Zeile& z : ZIELE) {
    kv::VerstehenZiel ziel;
    ziel.id = z.id;
    ziel.name = T(z.name_key, z.name);
    ziel.endung = z.endung;
    ziel.ordnung = z.ordnung;
    ziel.typen = {Typ::AUDIO, Typ::VIDEO, Typ::DOKUMENT};
    ziel.ausfuehren = [z](const kv::VerstehenAuftrag& a, const Fortschritt& m, const Abbruch& b) {
      return std::optional<kv::VerstehenErgebnis>(fuehre(z, a, m, b));
    };
    ziel.pruefe = [art = std::string(z.art), o = standard_optionen(z)](const Erkannt& e) { return pruefe_fuer(art, o, e); };
    kv::registriere(std::move(ziel));
  }
  return true;
}

void entferne_alle() {
  for (const Zeile& z : ZIELE) kv::entferne(z.id);
}

}  // namespace quorvel::abschrift_weiter::konverter_ziele
