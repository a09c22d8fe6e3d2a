#include "discord/bot/ampel.h"

#include <cmath>
#include <cstdio>

#include "discord/bot/pfade.h"
#include "models/hardware.h"
#include "models/hardware_intern.h"
#include "platform/cpu_info.h"
#include "platform/disk_space.h"
#include "platform/memory_status.h"

namespace quorvel::discord_bot::ampel {
namespace {

bool hat_karte(const Gpu& g) { return g.vendor != "none" && (g.engine == "cuda" || g.engine == "vulkan"); }

}  // namespace

double ram_gb() noexcept {
  try {
    return static_cast<double>(platform::total_physical_memory()) / 1073741824.0;
  } catch (...) {
    return 0.0;
  }
}

int kerne() noexcept {
  try {
    if (int n = platform::physical_cores(); n > 0) return n;
    if (int n = platform::logical_cores(); n > 0) return n;
  } catch (...) {
  }
  return 1;
}

Gpu gpu() noexcept {
  try {
    const auto info = hardware::detect_gpu();
    Gpu g;
    g.name = info.name;
    // The detection's "unknown" stays unknown; its 0.0 means it found none.
    g.vram_gb = info.vram_gb == hardware::VRAM_UNBEKANNT ? -1.0 : info.vram_gb;
    g.vendor = info.vendor.empty() ? "none" : info.vendor;
    g.engine = info.engine.empty() ? "cpu" : info.engine;
    g.vulkan = g.vendor != "none" && hardware::_vulkan_available();
    return g;
  } catch (...) {
    return Gpu{};
  }
}

std::optional<std::int64_t> platz_frei_mb(const std::filesystem::path& ordner) {
  std::error_code ec;
  const auto frei = platform::free_bytes(pfade::platz_ordner(ordner), ec);
  if (ec) return std::nullopt;
  return static_cast<std::int64_t>(frei / 1048576);
}

std::string gb(double x) {
  char text[32];
  if (std::fabs(x - std::nearbyint(x)) < 0.05) {
    std::snprintf(text, sizeof text, "%.0f", std::nearbyint(x));
    return text;
  }
  std::snprintf(text, sizeof text, "%.1f", x);
  std::string s = text;
  for (auto& c : s) {
    if (c == '.') c = ',';
  }
  return s;
}

double anteil(double ist, double soll) {
  if (!(soll > 0)) return 0.0;
  return std::nearbyint(std::clamp(ist / soll, 0.0, 1.0) * 1000.0) / 1000.0;
}

Ergebnis messen(const std::filesystem::path& ordner, double fehlend_mb, const std::optional<Gpu>& g) {
  return bewerten({ram_gb(), kerne(), platz_frei_mb(ordner)}, fehlend_mb, g ? *g : gpu());
}

Ergebnis bewerten(const Messung& m, double fehlend_mb, const Gpu& g) {
  const double ram = std::nearbyint(m.ram_gb);
  const int k = m.kerne;
  const std::int64_t noetig = static_cast<std::int64_t>(fehlend_mb) + PLATZ_RESERVE_MB;
  const double vram = g.vram_gb;
  const bool karte = hat_karte(g);
  const bool grafik_ok = karte && g.vulkan && vram >= GUT_GRAFIK_GB;
  const bool ram_ok = ram >= GUT_RAM_GB;
  const bool kern_ok = k >= GUT_KERNE;
  const bool platz_gemessen = m.frei_mb.has_value();
  const bool platz_reicht = platz_gemessen && *m.frei_mb >= noetig;

  Ergebnis e;
  Punkt grafik{"grafik", "Grafikkarte", "", "", karte ? g.name : "", "Mit mindestens " + gb(GUT_GRAFIK_GB) + " GB Grafikspeicher und Vulkan-Treiber",
               gb(GUT_GRAFIK_GB) + " GB", karte && g.vulkan ? anteil(std::max(vram, 0.0), GUT_GRAFIK_GB) : 0.0, grafik_ok, ""};
  if (!karte) {
    grafik.kurz = "keine";
    grafik.wert = "Keine passende Grafikkarte gefunden";
    grafik.hinweis = "Die KI rechnet dann auf dem Prozessor. Eine Antwort dauert mehrere Sekunden und der Prozessor ist dabei stark ausgelastet.";
  } else if (!g.vulkan) {
    grafik.kurz = "Treiber zu alt";
    grafik.wert = g.name + ", Vulkan fehlt";
    grafik.hinweis = "Dein Grafiktreiber ist zu alt für die schnelle Berechnung. Ein Treiber-Update kann das beheben, bis dahin rechnet der Prozessor.";
  } else if (vram < 0) {
    grafik.kurz = "nicht messbar";
    grafik.wert = g.name + ", Grafikspeicher nicht messbar";
    grafik.hinweis = "Wir konnten nicht messen, wie viel Grafikspeicher die Karte hat. Der Bot probiert es trotzdem auf der Grafikkarte.";
  } else {
    grafik.kurz = gb(vram) + " GB";
    grafik.wert = g.name + ", " + gb(vram) + " GB Grafikspeicher";
    grafik.hinweis = grafik_ok ? "Die KI rechnet auf deiner Grafikkarte. Antworten kommen meist nach ein bis zwei Sekunden."
                               : "Die Grafikkarte ist eher klein. Die KI rechnet teils auf dem Prozessor, Antworten dauern mehrere Sekunden.";
  }
  const std::string ram_text = ram == 0 ? "nicht messbar" : std::to_string(static_cast<long long>(ram)) + " GB";
  Punkt speicher{"speicher", "Arbeitsspeicher", ram_text, ram_text, std::nullopt,
                 "Mindestens " + std::to_string(GUT_RAM_GB) + " GB empfohlen, " + std::to_string(MIN_RAM_GB) + " GB nötig",
                 std::to_string(GUT_RAM_GB) + " GB", anteil(ram, GUT_RAM_GB), ram_ok,
                 ram_ok ? "Genug Platz, damit Discord, dein Spiel und der Bot gleichzeitig laufen."
                 : ram >= MIN_RAM_GB ? "Das reicht gerade so. Wenn du nebenbei ein großes Spiel spielst, kann es eng werden und der Bot stockt."
                                     : "Das ist zu wenig. Windows muss dann ständig auslagern und der Bot bricht schnell ab."};
  const std::string kern_text = std::to_string(k) + " Kerne";
  Punkt prozessor{"prozessor", "Prozessor", kern_text, kern_text, std::nullopt,
                  "Mindestens " + std::to_string(GUT_KERNE) + " Kerne empfohlen, " + std::to_string(MIN_KERNE) + " nötig",
                  std::to_string(GUT_KERNE) + " Kerne", anteil(k, GUT_KERNE), kern_ok,
                  kern_ok ? "Der Prozessor ist stark genug und bremst die Antworten nicht."
                  : k >= MIN_KERNE ? "Das reicht, aber Antworten können länger dauern, besonders wenn die KI auf dem Prozessor rechnet."
                                   : "Das ist zu wenig. Eine Antwort dauert dann sehr lange."};
  Punkt platz{"platz", "Speicherplatz", "", "", std::nullopt, "Mindestens " + gb(static_cast<double>(noetig) / 1024) + " GB für die Bausteine",
              gb(static_cast<double>(noetig) / 1024) + " GB", 0.0, platz_reicht, ""};
  if (m.frei_mb) {
    platz.wert = gb(static_cast<double>(*m.frei_mb) / 1024) + " GB frei";
    platz.kurz = gb(static_cast<double>(*m.frei_mb) / 1024) + " GB";
    platz.anteil = anteil(static_cast<double>(*m.frei_mb), static_cast<double>(noetig));
    platz.hinweis = platz_reicht ? "Genug Platz für alles, was noch geladen werden muss."
                              : "Es fehlen noch etwa " + gb(static_cast<double>(std::max<std::int64_t>(noetig - *m.frei_mb, 0)) / 1024) +
                                    " GB. Schaffe Platz auf dem Laufwerk, auf dem Quorvel liegt, und prüfe dann erneut.";
  } else {
    platz.wert = platz.kurz = "nicht messbar";
    platz.hinweis = "Wir konnten den freien Platz nicht messen. Prüfe es erneut.";
  }
  e.punkte = {grafik, speicher, prozessor, platz};

  const bool ram_schwach = ram > 0 && ram < MIN_RAM_GB;
  const bool kern_schwach = k < MIN_KERNE;
  const bool platz_schwach = platz_gemessen && !platz_reicht;
  if (platz_schwach && !ram_schwach && !kern_schwach) {
    e.stufe = "zu_schwach";
    e.satz = "Auf deinem Laufwerk ist zu wenig Platz für den Bot. Mit mehr freiem Platz kannst du ihn einrichten.";
  } else if (ram_schwach || kern_schwach || platz_schwach) {
    e.stufe = "zu_schwach";
    e.satz = "Dein PC ist dafür zu schwach: Der Bot würde sehr langsam antworten oder abbrechen. Du kannst es trotzdem versuchen.";
  } else if (!platz_gemessen) {
    // Nothing measured is no verdict.
    e.stufe = "unbekannt";
    e.satz = "Der freie Speicherplatz ließ sich nicht messen. Prüfe es gleich noch einmal.";
  } else if (grafik_ok && ram_ok && kern_ok) {
    e.stufe = "gut";
    e.satz = "Antworten in ein bis zwei Sekunden.";
  } else {
    e.stufe = "langsam";
    e.satz = "Antworten dauern mehrere Sekunden, der PC arbeitet dabei viel.";
  }
  e.gpu = g.name.empty() ? "Keine Grafikkarte erkannt" : g.name;
  return e;
}

double grafikspeicher_gb(const std::optional<Gpu>& gegeben) {
  const Gpu g = gegeben ? *gegeben : gpu();
  if (g.vendor == "none") return 0.0;
  if ((g.engine != "cuda" && g.engine != "vulkan") || !g.vulkan) return 0.0;
  return g.vram_gb;
}

}  // namespace quorvel::discord_bot::ampel
