#include "notes/verbrauch/anzeige.h"

#include "notes/verbrauch/texte.h"

#include <algorithm>
#include <array>

namespace quorvel::sprachnotizen::verbrauch {
namespace {

const char* stufe_wort(int stufe) {
  switch (stufe) {
    case 0:
      return "niedrig";
    case 1:
      return "mittel";
    case 2:
      return "hoch";
    default:
      return "unbekannt";
  }
}

std::optional<double> mittel(const std::vector<std::optional<double>>& werte) {
  double summe = 0.0;
  int n = 0;
  for (const auto& v : werte) {
    if (!v) continue;
    summe += *v;
    ++n;
  }
  return n > 0 ? std::optional<double>(summe / n) : std::nullopt;
}

}  // namespace

int stufe(int g, std::optional<double> wert, std::optional<std::int64_t> ram_gesamt) {
  if (!wert) return -1;
  double bezug = ram_gesamt && *ram_gesamt != 0 ? static_cast<double>(*ram_gesamt) : 16.0 * GB;
  bezug = std::max(bezug, 1.0);
  double gruen = 0.0, orange = 0.0;
  switch (g) {
    case RAM:
      gruen = 0.05 * bezug;
      orange = 0.15 * bezug;
      break;
    case RESERVIERT:
      gruen = 0.1 * bezug;
      orange = 0.25 * bezug;
      break;
    case CPU:
      gruen = 10.0;
      orange = 40.0;
      break;
    case GPU:
      gruen = 30.0;
      orange = 70.0;
      break;
    default:
      gruen = 2 * GB;
      orange = 6 * GB;
      break;
  }
  if (*wert < gruen) return 0;
  return *wert < orange ? 1 : 2;
}

std::string wert_text(int g, std::optional<double> v) {
  if (!v) return std::string(FEHLT);
  if (ist_speicher(g)) return speicher(*v);
  return g == GPU ? prozent_ganz(*v) : prozent(*v);
}

namespace intern {

Anzeige wert(int g, const std::string& name, std::optional<double> v, std::optional<std::int64_t> rg,
             const std::string& tipp) {
  Anzeige a;
  a.name = name;
  a.stufe = stufe(g, v, rg);
  a.zahl = !v ? -1.0 : ist_speicher(g) ? *v / MIB : *v;
  a.speicher = ist_speicher(g);
  a.ganz = g == GPU;
  a.tipp = tipp;
  a.beschreibung = v ? std::string(NAMEN[g]) + " " + wert_text(g, v) + ", " + stufe_wort(a.stufe)
                     : std::string(NAMEN[g]) + " nicht messbar";
  return a;
}

}  // namespace intern

std::vector<Anzeige> oben(const std::vector<Probe>& letzte) {
  const Probe* neueste = letzte.empty() ? nullptr : &letzte.back();
  std::optional<Werte> zusammen;
  std::optional<std::int64_t> rg;
  std::optional<double> pc_cpu;
  if (neueste) {
    Werte w = neueste->gesamt;
    std::vector<std::optional<double>> cpu, gpu, pc;
    for (const Probe& p : letzte) {
      cpu.emplace_back(p.gesamt.cpu);
      gpu.push_back(p.gesamt.gpu);
      pc.push_back(p.pc_cpu);
    }
    w.cpu = *mittel(cpu);
    w.gpu = mittel(gpu);
    zusammen = w;
    rg = neueste->ram_gesamt;
    pc_cpu = mittel(pc);
  }
  const std::string ram_tipp =
      zusammen ? "Nur Quorvel (mit eigenem Spracherkenner): " + speicher(zusammen->ram) +
                     " Arbeitsspeicher genutzt, " + speicher(zusammen->reserviert) + " reserviert. Klick zeigt Details."
               : std::string("Verbrauch wird gemessen");
  std::string cpu_tipp = "Prozessor, nur Quorvel (mit eigenem Spracherkenner)";
  if (pc_cpu) cpu_tipp += ". Ganzer PC: " + prozent(*pc_cpu);
  cpu_tipp += ". Klick zeigt Details.";
  const auto feld = [&](int g) { return zusammen ? zusammen->wert(g) : std::nullopt; };
  return {intern::wert(RAM, "RAM", feld(RAM), rg, ram_tipp), intern::wert(CPU, "CPU", feld(CPU), rg, cpu_tipp),
          intern::wert(GPU, "GPU", feld(GPU), rg, "Grafik, nur Quorvel (Erkennung rechnet dort). Klick zeigt Details.")};
}

std::vector<Anzeige> kacheln(const Probe* neueste) {
  const std::optional<std::int64_t> rg = neueste ? neueste->ram_gesamt : std::nullopt;
  std::vector<Anzeige> liste;
  for (int g : GROESSEN) {
    const std::string name(g == RAM ? "RAM genutzt" : g == RESERVIERT ? "RAM reserviert" : NAMEN[g]);
    liste.push_back(intern::wert(g, name, neueste ? neueste->gesamt.wert(g) : std::nullopt, rg, ""));
  }
  return liste;
}

std::vector<Anteil> teile(const Probe* neueste, int g, const TeileWahl& wahl) {
  double gesamt = 0.0;
  if (neueste) gesamt = neueste->gesamt.wert(g).value_or(0.0);
  std::vector<Anteil> zeilen;
  for (int t : TEILE) {
    Anteil a;
    a.aktiv = !neueste || neueste->aktiv[t];
    const std::optional<double> v = neueste ? neueste->teile[t].wert(g) : std::nullopt;
    switch (t) {
      case APP:
        a.name = "Quorvel selbst";
        a.hinweis = "Oberfläche, Mikrofon, Sprachtor (ganze App)";
        break;
      case WECKWORT:
        a.name = "Weckwort-Erkennung";
        a.hinweis = a.aktiv ? "Kleines Modell, hört auf „Hey Quorvel“" : "Aus";
        break;
      case GROSSES:
        a.name = "Großes Modell";
        a.hinweis = a.aktiv                ? "Schreibt die Notiz"
                    : wahl.erkennung_groq ? "Groq schreibt, nicht auf diesem PC"
                                          : "Ruht, lädt beim Diktieren";
        break;
      default:
        a.name = "Titel-KI";
        a.hinweis = !wahl.titel_lokal ? "Läuft bei Groq, nicht auf diesem PC"
                    : a.aktiv         ? "Speicher des Modells in Ollama, ggf. mit Quorvel geteilt"
                                      : "Nicht geladen";
        break;
    }
    // The title model's processor and graphics load are not measured.
    a.wert = t == TITEL && (g == CPU || g == GPU) ? "nicht gezählt" : wert_text(g, v);
    a.anteil = v && gesamt > 0.0 ? std::min(std::max(*v / gesamt, 0.0), 1.0) : 0.0;
    zeilen.push_back(std::move(a));
  }
  return zeilen;
}

}  // namespace quorvel::sprachnotizen::verbrauch
