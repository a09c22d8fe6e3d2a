// The microphone page's guided five-step test: three measured steps ("ruhe",
// "normal", "leise"), each recorded on a worker and cut into window peaks,
// collected in the page record and rated together once the quiet step ends.
// Results come back through the bridge's mailbox; the interface thread alone
// writes the page record and the settings.
#include <algorithm>
#include <cmath>
#include <string>

#include "app/fenster/einmess_ablage.h"
#include "app/fenster/hauptbruecke.h"
#include "core/logging.h"
#include "dictation/guards/einmessung.h"
#include "dictation/guards/einmessung_live.h"
#include "dictation/guards/einmessung_proben.h"

namespace quorvel::fenster {

namespace {

constexpr double KUERZESTER_SCHRITT_S = 0.05;

bool bekannter_schritt(const std::string& s) { return s == "ruhe" || s == "normal" || s == "leise"; }

}  // namespace

std::map<std::string, std::vector<double>>& Hauptbruecke::_mikro_fuenf_schritte() {
  MikroStand& m = _mikro();
  if (!m.fuenf_schritte) m.fuenf_schritte.emplace();
  for (const char* s : {"ruhe", "normal", "leise"}) (*m.fuenf_schritte)[s];
  return *m.fuenf_schritte;
}

void Hauptbruecke::mikroProbeMessen(const QString& wert) {
  const qsizetype doppelpunkt = wert.indexOf(QLatin1Char(':'));
  if (doppelpunkt < 0) return;
  bool zahl = false;
  const double ms = wert.mid(doppelpunkt + 1).trimmed().toDouble(&zahl);
  if (!zahl || !std::isfinite(ms)) return;
  const std::string schritt = wert.left(doppelpunkt).trimmed().toStdString();
  if (!bekannter_schritt(schritt)) return;
  MikroStand& m = _mikro();
  if (m.stand == QStringLiteral("laeuft")) return;
  if (schritt == "ruhe") m.fuenf_schritte.reset();
  _mikro_fuenf_schritte();
  _mikro_pegel_stoppen();

  const long long lauf = ++m.lauf;
  probe_lauf_->store(lauf);
  m.stand = QStringLiteral("laeuft");
  m.fortschritt = 0.0;
  Q_EMIT mikroProbeStandChanged();
  Q_EMIT mikroProbeFortschrittChanged();

  const std::optional<int> geraet = _device_from_value(m.wert);
  const std::string name = m.geraet;
  const double dauer_s = std::max(KUERZESTER_SCHRITT_S, ms / 1000.0);
  const auto fabrik = probe_strom_;
  const auto lauf_jetzt = probe_lauf_;
  _probe_verbinden();
  _schritt_verbinden();
  const bool gestartet = im_hintergrund("MikroSchritt", [=](std::stop_token stopp, const Zurueck& zurueck) {
    const auto abgebrochen = [lauf_jetzt, lauf, stopp] { return stopp.stop_requested() || lauf_jetzt->load() != lauf; };
    einmessung::ProbeOptionen o;
    o.dauer_s = dauer_s;
    o.auf_takt = [&zurueck](double fortschritt, double pegel) {
      zurueck([fortschritt, pegel](Hauptbruecke& b) { Q_EMIT b._probeTakt(fortschritt, pegel); });
    };
    // A cancelled step ends at its next block: two recordings never share
    // the microphone.
    o.fabrik = [fabrik, abgebrochen, dauer_s](const einmessung::StromAnfrage& a) -> std::unique_ptr<einmessung::LeseStrom> {
      auto innen = fabrik ? fabrik(a) : einmessung::wasapi_stream_fabrik(dauer_s)(a);
      if (!innen) return nullptr;
      return std::make_unique<EinmessStrom>(std::move(innen), abgebrochen);
    };
    std::optional<std::vector<double>> spitzen;
    try {
      const int rate = Hauptbruecke::_probe_samplerate();
      auto aufnahme = einmessung::nimm_probe(geraet, rate, 1024, o).first;
      if (!aufnahme.empty()) {
        const std::vector<float> f = einmessung::fensterspitzen(aufnahme, rate);
        spitzen.emplace(f.begin(), f.end());
      }
    } catch (...) {
      spitzen.reset();
    }
    if (abgebrochen()) return;  // its result would be dropped
    zurueck([lauf, name, schritt, spitzen = std::move(spitzen)](Hauptbruecke& b) mutable {
      Q_EMIT b._schrittFertig(lauf, name, schritt, spitzen);
    });
  });
  if (gestartet) return;
  logging::get("ui_qml.backend").warning("MikroSchritt: kein Arbeiter");
  _mikro_schritt_fertig(lauf, name, schritt, std::nullopt);
}

void Hauptbruecke::_mikro_schritt_fertig(long long lauf, const std::string& geraet, const std::string& schritt,
                                         std::optional<std::vector<double>> spitzen) {
  MikroStand& m = _mikro();
  if (lauf != m.lauf) return;
  // The page moved to another microphone meanwhile: these windows are not its.
  if (geraet != m.geraet) return;
  auto& liste = _mikro_fuenf_schritte()[schritt];
  if (spitzen) liste.insert(liste.end(), spitzen->begin(), spitzen->end());
  m.stand = QStringLiteral("bereit");
  m.fortschritt = 1.0;
  m.probe_schritt_fertig = QString::fromStdString(schritt);
  Q_EMIT mikroProbeStandChanged();
  Q_EMIT mikroProbeFortschrittChanged();
  Q_EMIT mikroProbeSchrittFertigChanged();
  if (schritt == "leise") _mikro_fuenf_schritte_auswerten();
}

void Hauptbruecke::_mikro_fuenf_schritte_auswerten() {
  auto& f = _mikro_fuenf_schritte();
  MikroStand& m = _mikro();
  einmessung::FuenfSchritteProbe erg;
  try {
    erg = einmessung::bewerte_fuenf_schritte(f["ruhe"], f["normal"], f["leise"]);
  } catch (...) {
    erg = einmessung::FuenfSchritteProbe{};
    erg.urteil = einmessung::U_STUMM;
  }
  m.urteil = QString::fromStdString(erg.urteil);
  const bool brauchbar =
      erg.gut() || erg.urteil == einmessung::U_ZU_LEISE || erg.urteil == einmessung::U_ZU_LAUT;
  m.stand = brauchbar ? QStringLiteral("fertig") : QStringLiteral("fehler");
  if (!m.geraet.empty()) {
    const auto geprueft = _mikro_ergebnis_eintragen([&](EinmessAblage& ablage, const einmessung::EintragOptionen& o) {
      return einmessung::speichere_fuenf_schritte(ablage, m.geraet, &erg, o);
    });
    if (geprueft) {
      m.geprueft = *geprueft;
      if (m.automatisch) m.schwelle = erg.schwelle;
      m.raum_probe = erg.raum;
      m.leise_spitze = erg.leise;
    }
  }
  Q_EMIT mikroProbeStandChanged();
  Q_EMIT mikroUrteilChanged();
  Q_EMIT mikroSchwelleChanged();
  Q_EMIT mikroGeraetGeprueftChanged();
}

}  // namespace quorvel::fenster
