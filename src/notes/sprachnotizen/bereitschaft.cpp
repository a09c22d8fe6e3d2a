#include "notes/sprachnotizen/bereitschaft.h"

#include <algorithm>

namespace quorvel::sprachnotizen::bereitschaft {
namespace {

int mikrofon_handlung(const Lage& l) { return l.mikrofon_fest ? MIKROFON_WAEHLEN : MIKROFON_NEU_SUCHEN; }

std::optional<int> rang(const MikrofonEintrag& e) {
  const auto it = e.find("rolle");
  if (it == e.end()) return std::nullopt;
  if (it->second == "fuehrend") return 0;
  if (it->second == "nimmt_auf") return 1;
  if (it->second == "bereit") return 2;
  return std::nullopt;
}

}  // namespace

Pruefung mikrofon(const Lage& l) {
  if (!l.weckwort_an && l.lauscher == AUS) return pruefung(OK, "Zuhören ist aus. Diktieren geht mit dem Knopf");
  if (l.lauscher == KAPUTT) return pruefung(FEHLER, "Kein Mikrofon hört", mikrofon_handlung(l));
  if (l.lauscher == WARTET_AUF_ERKENNUNG || l.lauscher == AUS) {
    if (l.weck == WARTET || l.weck == FEHLT || l.weck == NICHT_EINGERICHTET) {
      return pruefung(FEHLER, "Zuhören geht nicht: die Erkennung für \u201EHey Quorvel\u201C startet nicht",
                      l.weck == NICHT_EINGERICHTET ? EINSTELLUNGEN_OEFFNEN : ERKENNUNG_NEU_STARTEN);
    }
    return pruefung(LAEUFT, "Zuhören startet \u2026");
  }
  if (!l.mikrofone.empty()) {
    const MikrofonEintrag* bester = nullptr;
    int bester_rang = 3;
    for (const auto& e : l.mikrofone) {
      const auto r = rang(e);
      if (r && *r < bester_rang) {
        bester = &e;
        bester_rang = *r;
      }
    }
    if (!bester) return pruefung(FEHLER, "Kein Mikrofon hört", mikrofon_handlung(l));
    const auto name = bester->find("name");
    return pruefung(OK, "Mikrofon: " + (name != bester->end() ? name->second : std::string()));
  }
  if (!l.offene_namen.empty()) return pruefung(OK, "Mikrofon: " + l.offene_namen.front());
  return pruefung(LAEUFT, "Mikrofon wird geöffnet \u2026");
}

Pruefung erkennung(const Lage& l) {
  if (l.erkennung == "Groq") {
    if (l.groq_schluessel) return pruefung(OK, "Erkennung bereit (Groq)");
    if (l.haupt == BEREIT) {
      return pruefung(WARNUNG, "Groq-Schlüssel fehlt, die Erkennung läuft lokal", SCHLUESSEL_EINGEBEN);
    }
  }
  if (l.haupt == BEREIT) return pruefung(OK, "Erkennung bereit (lokal)");
  if (l.haupt == STARTET) return pruefung(LAEUFT, "Erkennung startet \u2026");
  std::string grund = "Die Erkennung startet nicht";
  int handlung = ERKENNUNG_NEU_STARTEN;
  if (l.haupt == NICHT_EINGERICHTET) {
    grund = "Die Erkennung ist noch nicht eingerichtet";
    handlung = EINSTELLUNGEN_OEFFNEN;
  } else if (l.haupt == FEHLT) {
    grund = "Die Erkennung fehlt: Programm oder Modell nicht gefunden";
    handlung = EINSTELLUNGEN_OEFFNEN;
  } else if (l.haupt == WARTET) {
    grund = "Die Erkennung startet nicht (neuer Versuch in " + std::to_string(l.haupt_in_s) + " s)";
  }
  if (l.weck == BEREIT) {
    return pruefung(WARNUNG, "Notizen werden mit dem kleinen Modell geschrieben (ungenauer)", handlung);
  }
  return pruefung(FEHLER, grund, handlung);
}

Pruefung titel(const Lage& l) {
  if (l.titel_ki == "Groq") {
    return l.groq_schluessel ? pruefung(OK, "Titel-KI bereit (Groq)")
                             : pruefung(WARNUNG, "Titel ohne KI: Groq-Schlüssel fehlt", SCHLUESSEL_EINGEBEN);
  }
  if (l.modell_wird_geladen) return pruefung(LAEUFT, "Titel-Modell wird geladen \u2026");
  const std::string o = l.ollama.value_or("");
  if (l.ollama && (o == "bereit" || o == "beschaeftigt")) return pruefung(OK, "Titel-KI bereit (lokal)");
  if (l.ollama && o == "nicht_installiert") {
    return pruefung(OK, "Titel aus dem Wortlaut: Ollama ist nicht installiert", OLLAMA_INSTALLIEREN);
  }
  if (l.ollama && o == "laeuft_nicht") {
    return pruefung(OK, "Titel aus dem Wortlaut: Ollama ist installiert, aber nicht gestartet", OLLAMA_STARTEN);
  }
  if (l.ollama && o == "modell_fehlt") {
    return pruefung(WARNUNG, "Titel ohne KI: Modell " + l.titel_modell + " fehlt", TITEL_MODELL_LADEN);
  }
  if (l.ollama && o == "nicht_erreichbar") {
    return pruefung(WARNUNG, "Titel ohne KI: die Titel-Adresse antwortet nicht", EINSTELLUNGEN_OEFFNEN);
  }
  return pruefung(LAEUFT, "Titel-KI wird geprüft \u2026");
}

Pruefung ablage(const Lage& l) {
  if (!l.ablage) return pruefung(LAEUFT, "Notizordner wird geprüft \u2026");
  if (l.ablage->empty()) return pruefung(OK, "Notizen liegen in \u201E" + l.ordner_name + "\u201C");
  return pruefung(FEHLER, "Der Notizordner ist nicht beschreibbar", ORDNER_WAEHLEN);
}

std::array<Pruefung, 4> berechnen(const Lage& l) { return {mikrofon(l), erkennung(l), titel(l), ablage(l)}; }

}  // namespace quorvel::sprachnotizen::bereitschaft
