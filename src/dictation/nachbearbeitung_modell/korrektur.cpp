#include "dictation/nachbearbeitung_modell/korrektur.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "core/call_stack.h"
#include "core/text/chars.h"
#include "core/http_client.h"
#include "dictation/engines/dienste.h"
#include "dictation/nachbearbeitung_modell/dateien.h"
#include "dictation/nachbearbeitung_modell/haeppchen.h"
#include "dictation/nachbearbeitung_modell/notfall.h"
#include "dictation/nachbearbeitung_modell/probe.h"
#include "dictation/nachbearbeitung_modell/server.h"
#include "dictation/nachbearbeitung_modell/texte.h"
#include "dictation/textrules/muster.h"
#include "dictation/textrules/nachbearbeitung.h"

namespace quorvel::nachbearbeitung_modell {

namespace {

using Json = nlohmann::ordered_json;

std::mutex& server_sperre() {
  static std::mutex sperre;
  return sperre;
}
// Shared with the channels handed out, so a stop never leaves one dangling.
std::shared_ptr<Server>& server() {
  static std::shared_ptr<Server> s;
  return s;
}

double jetzt() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

Ergebnis mit_grund(std::string_view text, std::string grund) {
  return {.text = std::string(text), .geaendert = false, .grund = std::move(grund), .hinweis = {}, .dauer_s = 0.0,
          .protokoll = {}};
}

bool ist_zeitueberschreitung(const std::exception& e) {
  return dynamic_cast<const http::Zeitueberschreitung*>(&e) != nullptr ||
         dynamic_cast<const http::VerbindungsZeitueberschreitung*>(&e) != nullptr;
}

class NichtBereit : public http::Zeitueberschreitung {
  using http::Zeitueberschreitung::Zeitueberschreitung;
};

// A fresh child refuses or answers 503 while it loads; a request waits for
// its first ready answer within its own limit, outside the server lock.
void warte_bereit(Server& s, const std::string& url, double grenze_s) {
  if (s.war_bereit()) return;
  const double ende = jetzt() + grenze_s;
  while (true) {
    if (const auto code = s.kind_ende()) {
      // It never served: a failed start, not a failed request.
      _protokoll("nachbearbeitung_modell: Server beim Laden beendet (Exit-Code " + std::to_string(*code) + ")");
      throw StartFehler("[nachbearbeitung] server ended while starting");
    }
    const double rest = ende - jetzt();
    if (rest <= 0) throw NichtBereit("[nachbearbeitung] server not ready");
    try {
      // Ready only from our own child: a foreign listener's answers say
      // nothing about it.
      if (http::get(url + "/health", std::min(rest, 1.0)).status == 200 && s.lauscht_selbst()) {
        s.bereit_gemeldet();
        return;
      }
    } catch (const std::exception&) {
    }
    // A refusal comes at once: give the loading child a moment before asking again.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// The result of a stage that could not start its server.
Ergebnis start_gescheitert(std::string_view text, const std::exception& e) {
  ausfall_setzen("fehler");
  auto r = mit_grund(text, "fehler");
  r.hinweis = _einmal("fehler",
                      "Die Nachbesserung liess sich auf diesem Rechner nicht starten. Quorvel hat den Text ohne "
                      "sie eingefuegt und diktiert normal weiter.");
  r.protokoll = "Start gescheitert: " + call_stack::type_name(e);
  return r;
}

// The stage's own server program when one lies in its folder; else the
// pinned llama.cpp build, installed now. Only once the model is in place, so
// nothing is downloaded for a stage that could not run anyway.
std::filesystem::path server_programm() {
  const std::filesystem::path eigen = server_exe_pfad();
  std::error_code fehler;
  const auto groesse = std::filesystem::file_size(eigen, fehler);
  if (!fehler && groesse > 0) return eigen;
  return engines::llama_server_bereitstellen().value_or(eigen);
}

}  // namespace

Frage _gemeinsamer_kanal() {
  const std::lock_guard lock(server_sperre());
  auto& s = server();
  if (!s || !s->laeuft()) {
    beschaffe(STANDARD_MODELL);
    if (!s) s = std::make_shared<Server>(ServerWerte{.exe = server_programm()});
    s->starte();
  }
  s->beruehre();
  const Kanal kanal("http://127.0.0.1:" + std::to_string(s->port()), STANDARD_ZEITGRENZE_S, s->schluessel());
  return [kanal, s](const std::string& prompt, int token, std::optional<double> grenze) {
    warte_bereit(*s, kanal.basis_url(), grenze.value_or(kanal.zeitgrenze_s()));
    return kanal.frage(prompt, token, grenze);
  };
}

diktat_text::Modellstufe modellschritt(Json cleanup, std::optional<std::string> sprache, std::shared_ptr<Lauf> lauf) {
  return [cleanup = std::move(cleanup), sprache = std::move(sprache), lauf = std::move(lauf)](const std::string& text, const Json&) {
    return verbessere(text, cleanup, {.sprache = sprache, .lauf = lauf.get(), .kanal = {}});
  };
}

bool leerlauf_pruefen(double minuten) {
  const std::lock_guard lock(server_sperre());
  return server() ? server()->pruefe_leerlauf(minuten) : false;
}

void stoppe_server() {
  const std::lock_guard lock(server_sperre());
  if (server()) {
    server()->stoppe();
    server().reset();
  }
}

std::pair<std::u32string, std::string> _ein_haeppchen(const std::u32string& stueck, const Stufe& st,
                                                      const std::string& code, Lauf& lauf, const Frage& kanal) {
  const std::string prompt = baue_prompt(textrules::u8(stueck), st, code);
  const int token = static_cast<int>(static_cast<double>(stueck.size()) / 2.5) + 32;
  const double grenze = std::min(ZEITGRENZE_ANFRAGE_S, std::max(1.0, lauf.rest_s()));
  const double start = jetzt();
  Antwort antwort;
  try {
    const std::lock_guard lock(anfrage_sperre());
    if (!lauf.darf_weiter()) return {stueck, lauf.abgebrochen() ? "abbruch" : "zeit"};
    lauf.angefangen = true;
    antwort = kanal(prompt, token, grenze);
  } catch (const StartFehler&) {
    lauf.verbraucht_s += jetzt() - start;
    throw;
  } catch (const std::exception& e) {
    lauf.verbraucht_s += jetzt() - start;
    if (ist_zeitueberschreitung(e)) return {stueck, "zeit"};
    ausfall_setzen("fehler");
    return {stueck, "fehler"};
  } catch (...) {
    lauf.verbraucht_s += jetzt() - start;
    ausfall_setzen("fehler");
    return {stueck, "fehler"};
  }
  lauf.verbraucht_s += jetzt() - start;
  const std::u32string sauber = _aufraeumen(textrules::u32(antwort.text));
  if (!probe(stueck, sauber, st).empty()) {
    ++lauf.verworfen;
    return {stueck, "probe"};
  }
  return {_leerraum_wie_original(stueck, sauber), ""};
}

Ergebnis verbessere(std::string_view text, const Json& cfg, const Aufruf& aufruf) noexcept {
  try {
    const Stufe* st = stufe_von(cfg);
    if (st == nullptr) return mit_grund(text, "aus");
    const std::u32string eingabe = textrules::u32(text);
    if (text::is_blank(eingabe)) return mit_grund(text, "leer");
    const std::string code = nachbearbeitung::sprachcode(aufruf.sprache);
    if (code != SPRACHEN[0] && code != SPRACHEN[1]) return mit_grund(text, "sprache");
    if (!lohnt_sich(eingabe, st)) return mit_grund(text, "lohnt_nicht");
    if (const auto grund = ausgefallen(); !grund.empty()) return mit_grund(text, grund);
    Lauf eigener;
    Lauf& lauf = aufruf.lauf != nullptr ? *aufruf.lauf : eigener;
    if (!lauf.darf_weiter()) return mit_grund(text, lauf.abgebrochen() ? "abbruch" : "zeit");
    notfall_ablegen(text, lauf.id);

    Frage kanal = aufruf.kanal;
    if (!kanal) {
      try {
        kanal = _gemeinsamer_kanal();
      } catch (const NichtFreigegeben& e) {
        ausfall_setzen("kein_modell");
        auto r = mit_grund(text, "kein_modell");
        r.hinweis = _einmal("kein_modell", e.what());
        return r;
      } catch (const NichtVorhanden& e) {
        ausfall_setzen("kein_modell");
        auto r = mit_grund(text, "kein_modell");
        r.hinweis = _einmal("kein_modell", std::string(e.what()) + " Quorvel hat den Text darum unveraendert eingefuegt.");
        return r;
      } catch (const ZuWenigSpeicher& e) {
        auto r = mit_grund(text, "speicher");
        r.hinweis = _einmal("speicher", e.what());
        return r;
      } catch (const std::exception& e) {
        return start_gescheitert(text, e);
      }
    }

    const double start = jetzt();
    std::u32string ergebnis;
    bool geaendert = false;
    std::string grund;
    const auto stuecke = _haeppchen(eingabe, static_cast<std::size_t>(st->haeppchen_zeichen));
    for (const auto& stueck : stuecke) {
      if (!lauf.darf_weiter()) {
        grund = lauf.abgebrochen() ? "abbruch" : "zeit";
        ergebnis += stueck;
        continue;
      }
      std::pair<std::u32string, std::string> teil;
      try {
        teil = _ein_haeppchen(stueck, *st, code, lauf, kanal);
      } catch (const StartFehler& e) {
        return start_gescheitert(text, e);
      }
      const auto& [neu, stueck_grund] = teil;
      if (!stueck_grund.empty()) {
        if (grund.empty()) grund = stueck_grund;
        ergebnis += stueck;
        continue;
      }
      if (neu != stueck) geaendert = true;
      ergebnis += neu;
    }
    const double dauer = jetzt() - start;
    lauf.haeppchen += static_cast<int>(stuecke.size());
    if (text::is_blank(ergebnis)) {
      auto r = mit_grund(text, "probe");
      r.dauer_s = dauer;
      return r;
    }
    std::string hinweis;
    if (grund == "zeit") {
      hinweis = _einmal("zeit", "Die Nachbesserung hat zu lange gebraucht. Quorvel hat den Text ohne sie eingefuegt.");
    } else if (grund == "fehler") {
      hinweis = _einmal("fehler", "Die Nachbesserung ist gescheitert. Quorvel hat den Text ohne sie eingefuegt.");
    }
    return {.text = textrules::u8(ergebnis), .geaendert = geaendert, .grund = grund, .hinweis = hinweis,
            .dauer_s = dauer, .protokoll = {}};
  } catch (...) {
    return mit_grund(text, "fehler");
  }
}

}  // namespace quorvel::nachbearbeitung_modell
