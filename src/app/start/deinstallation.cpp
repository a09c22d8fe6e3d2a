#include <fmt/format.h>

#include <cstdlib>
#include <stdexcept>

#include "app/start/fehler.h"
#include "app/start/installer_haken.h"
#include "core/branding.h"
#include "core/config_appdata.h"
#include "core/local_time.h"
#include "core/log_schwaerzen.h"
#include "core/logdatei.h"
#include "core/paths.h"
#include "files/rechtsklick/explorer_menue.h"
#include "files/rechtsklick/explorer_paket.h"
#include "update/autostart.h"
#include "update/deinstall/deinstall.h"
#include "update/deinstall/deinstall_wahl.h"
#include "update/deinstall/raeumen.h"
#include "core/schreibsperre.h"
#include "core/text/chars.h"
#include "core/text/utf.h"
#include "core/text/utf8_text.h"
#include "platform/known_folders.h"

namespace quorvel::start::installer {
namespace {

using Json = nlohmann::ordered_json;

class NichtEingebaut : public std::runtime_error {
 public:
  explicit NichtEingebaut(const char* teil) : std::runtime_error(std::string(teil) + " is not part of this build") {}
};

// "(kind: text)" of the error being handled; the text redacted like every
// log line.
std::string fehlertext() {
  try {
    throw;
  } catch (const std::exception& e) {
    return art_von(e) + ": " + log_schwaerzen::schwaerzen(e.what());
  } catch (...) {
    return "unknown: ";
  }
}

// One guarded section: a failure is logged with `zeile` ("... (%s)") or,
// without one, dropped.
template <class Arbeit>
void abschnitt(const Deinstallation& teile, const char* zeile, Arbeit&& arbeit) noexcept {
  try {
    arbeit();
  } catch (...) {
    if (zeile == nullptr) return;
    try {
      teile.protokoll(fmt::format(fmt::runtime(zeile), fehlertext()));
    } catch (...) {
    }
  }
}

// The starter's window through the uninstall module's wire.
class Fensterdraht final : public Deinstallanzeige {
 public:
  explicit Fensterdraht(deinstall::Anzeige anzeige) : anzeige_(std::move(anzeige)) {}
  bool aktiv() const override { return anzeige_.aktiv(); }
  void worte(bool daten_behalten) override { anzeige_.worte(daten_behalten); }
  void marke(double prozent, const std::string& schritt) override { anzeige_.marke(prozent, schritt); }
  void pruefen(const std::vector<std::string>& orte) override { anzeige_.pruefen(orte); }
  void uebrig(const std::vector<std::string>& pfade) override { anzeige_.uebrig(pfade); }
  void ende(bool ok) override { anzeige_.ende(ok); }
  deinstall::Anzeige& draht() { return anzeige_; }

 private:
  deinstall::Anzeige anzeige_;
};

bool ok_wahr(const Json& bericht) {
  return bericht.is_object() && bericht.value("ok", Json()) == true;
}

bool gesetzt(std::string_view name) {
  auto wert = platform::raw_environment_variable(name);
  return wert && !wert->empty();
}

std::string bericht_text(const paths::RaeumBericht& b) {
  return fmt::format("{{wurzel: {}, geraeumt: {}, stehengelassen: {}, fehler: {}}}", b.wurzel.empty() ? "-" : "da",
                     b.geraeumt.size(), b.stehengelassen.size(), b.fehler.size());
}

}  // namespace

void deinstall_protokoll(const std::string& zeile) noexcept {
  try {
    logdatei::anhaengen(config::appdata_dir() / "crash.log",
                        "\n" + local_time::now("%Y-%m-%d %H:%M:%S") + "  Deinstallation: " + zeile + "\n");
    auto spiegel = platform::raw_environment_variable("QUORVEL_DEINSTALL_PROTOKOLL");
    if (spiegel && !spiegel->empty() && (gesetzt("QUORVEL_PROBIERSTAND") || gesetzt("QUORVEL_SETUP_TEST"))) {
      logdatei::anhaengen(*spiegel, local_time::now("%H:%M:%S") + "  " + zeile + "\n");
    }
  } catch (...) {
  }
}

std::unique_ptr<Deinstallanzeige> anzeige_oeffnen(
    bool daten_behalten, const std::function<std::unique_ptr<Deinstallanzeige>()>& aus_umgebung) noexcept {
  try {
    auto anzeige = aus_umgebung();
    if (!anzeige || !anzeige->aktiv()) return nullptr;
    anzeige->worte(daten_behalten);
    anzeige->marke(1, "prepare");
    return anzeige;
  } catch (...) {
    return nullptr;
  }
}

std::string fremde_installation() noexcept {
  namespace fs = std::filesystem;
  try {
    const auto profil = platform::raw_environment_variable("USERPROFILE");
    if (!profil || profil->empty()) return {};
    const auto gefaltet = [](const fs::path& p) {
      return text::to_utf8(text::fold(text::from_utf8(fs::absolute(p).lexically_normal().string())));
    };
    const fs::path eigenes = fs::path(*profil);
    const std::string eigenes_gefaltet = gefaltet(eigenes);
    for (const auto& eintrag : fs::directory_iterator(eigenes.parent_path())) {
      try {
        if (gefaltet(eintrag.path()) == eigenes_gefaltet) continue;
        std::error_code ec;
        if (fs::is_directory(eintrag.path() / "AppData" / "Local" / branding::APP_NAME / "current", ec)) {
          return eintrag.path().filename().string();
        }
      } catch (...) {
      }
    }
  } catch (...) {
  }
  return {};
}

std::string gemeinsam_fremd(const std::string& eigene, const std::function<bool()>& in_testwurzel,
                            const std::function<std::string(const std::string&)>& andere_installation) {
  const bool probe = gesetzt("QUORVEL_PROBIERSTAND") || gesetzt("QUORVEL_SETUP_TEST");
  const bool abgeschirmt = probe && in_testwurzel();
  std::string antwort = abgeschirmt ? std::string() : fremde_installation();
  if (!antwort.empty()) return antwort;
  if (!eigene.empty()) antwort = andere_installation(eigene);
  // A trial run never clears the machine's real shared folder.
  if (antwort.empty() && probe && !abgeschirmt) antwort = "Probe";
  return antwort;
}

bool deinstall_wahl_ausfuehren(const Deinstallation& teile) noexcept {
  try {
    const bool interaktiv = !paths::im_testlauf();
    const Json bericht = teile.beim_deinstallieren(paths::nutzerordner("LOCALAPPDATA", branding::APP_NAME),
                                                   config::appdata_dir(), teile.protokoll, interaktiv);
    const Json konto = bericht.value("konto", Json());
    if (bericht.value("wahl", Json()) != WAHL_LOESCHEN) return true;
    const bool daten_weg = ok_wahr(bericht.value("geloescht", Json::object()));
    return !(daten_weg && (konto.is_null() || ok_wahr(konto)));
  } catch (...) {
    try {
      teile.protokoll("Wahl beim Deinstallieren nicht moeglich (" + fehlertext() + ")");
    } catch (...) {
    }
    return true;
  }
}

void deinstallation_aufraeumen(const Deinstallation& teile) noexcept {
  const bool daten_behalten = deinstall_wahl_ausfuehren(teile);
  std::unique_ptr<Deinstallanzeige> anzeige;
  abschnitt(teile, nullptr, [&] { anzeige = teile.anzeige_oeffnen(daten_behalten); });
  const auto marke = [&](double prozent, const char* schritt) {
    abschnitt(teile, nullptr, [&] {
      if (anzeige) anzeige->marke(prozent, schritt);
    });
  };

  std::string eigene, andere, fremd;
  abschnitt(teile, "Lage nicht pruefbar ({})", [&] {
    eigene = teile.eigene_wurzel();
    andere = eigene.empty() ? std::string() : teile.andere_installation(eigene);
    fremd = teile.gemeinsam_fremd(eigene);
  });
  if (anzeige) {
    abschnitt(teile, nullptr, [&] {
      std::vector<std::string> orte;
      if (!andere.empty()) {
        if (!eigene.empty()) orte.push_back(eigene);
      } else {
        orte = teile.pruefliste(eigene, fremd.empty(), daten_behalten);
      }
      anzeige->pruefen(orte);
    });
  }
  abschnitt(teile, "Prozesse nicht beendbar ({})", [&] { teile.prozesse_vorab(fremd.empty()); });
  marke(8, "autostart");
  abschnitt(teile, "Autostart nicht raeumbar ({})",
            [&] { teile.protokoll("Autostart " + teile.autostart_aufraeumen()); });
  abschnitt(teile, "Launcher nicht raeumbar ({})", [&] { teile.protokoll("Launcher " + teile.launcher_aufraeumen()); });
  abschnitt(teile, "Rechtsklick-Eintrag nicht raeumbar ({})",
            [&] { teile.protokoll("Rechtsklick-Eintrag " + teile.rechtsklick_aufraeumen()); });
  abschnitt(teile, "Windows-11-Menue nicht raeumbar ({})",
            [&] { teile.protokoll("Windows-11-Menue " + teile.paket_entfernen()); });
  marke(14, "models");

  std::vector<std::string> gemeinsam_fehler;
  abschnitt(teile, "gemeinsamer Ordner nicht raeumbar ({})", [&] {
    const auto bericht = teile.gemeinsam_raeumen(!fremd.empty());
    for (const auto& [pfad, grund] : bericht.fehler) gemeinsam_fehler.push_back(pfad);
    if (!fremd.empty()) {
      teile.protokoll(fmt::format("gemeinsamer Ordner bleibt stehen, Benutzer {} hat Quorvel noch: {}",
                                  text::zitiert(fremd), bericht_text(bericht)));
    } else {
      teile.protokoll("gemeinsamer Ordner " + bericht_text(bericht));
    }
  });
  marke(34, "models");

  std::vector<std::string> uebrig = gemeinsam_fehler;
  abschnitt(teile, nullptr, [&] {
    const Json bericht = teile.raeumen(anzeige.get(), daten_behalten);
    teile.bericht_ablegen(bericht);
    for (const auto& eintrag : bericht.value("fehler", Json::array())) {
      const auto pfad = eintrag.at(0).get<std::string>();
      if (std::filesystem::path(pfad).is_absolute()) uebrig.push_back(pfad);
    }
  });
  if (anzeige) {
    abschnitt(teile, nullptr, [&] {
      anzeige->uebrig(uebrig);
      anzeige->ende(uebrig.empty());
    });
  }
}

void kasten_still(const std::function<std::string()>& kasten_abstellen) noexcept {
  try {
    kasten_abstellen();
  } catch (...) {
  }
}

std::string kasten_abstellen_vorgabe() { return deinstall::kasten_abstellen(); }

Deinstallation deinstallation_vorgabe() {
  Deinstallation d;
  // The whole hook shares the time the installer framework grants it; every
  // wait (the question, the process stops, the retries) takes at most what
  // is left.
  auto frist = std::make_shared<deinstall::Frist>(platform::system_clock(), HAKEN_FRIST_S);
  auto bleibt = std::make_shared<std::vector<std::string>>();
  d.beim_deinstallieren = [frist, bleibt](const std::filesystem::path& lokal, const std::filesystem::path& appdata,
                                          const Protokoll& protokoll, bool interaktiv) {
    auto fragen = [frist] { return deinstall_wahl::fenster_fragen(frist->rest()); };
    auto bericht = deinstall_wahl::beim_deinstallieren(lokal, appdata, fragen, protokoll, interaktiv);
    // User values whose rescue copy failed stay where they are, unless the
    // user chose to delete the data.
    if (bericht.value("wahl", Json()) != WAHL_LOESCHEN) *bleibt = deinstall_wahl::rettung_offen(lokal, appdata);
    return bericht;
  };
  d.anzeige_oeffnen = [](bool daten_behalten) {
    return anzeige_oeffnen(daten_behalten, [] {
      return std::unique_ptr<Deinstallanzeige>(new Fensterdraht(deinstall::Anzeige::aus_umgebung()));
    });
  };
  d.eigene_wurzel = [] { return deinstall::eigene_wurzel(); };
  d.andere_installation = [](const std::string& eigene) { return deinstall::andere_installation(eigene); };
  d.gemeinsam_fremd = [andere = d.andere_installation](const std::string& eigene) {
    return gemeinsam_fremd(eigene, [] { return deinstall::gemeinsam_in_testwurzel(); }, andere);
  };
  d.pruefliste = [](const std::string& eigene, bool mit_gemeinsam, bool daten_behalten) {
    return deinstall::pruefliste(std::nullopt, eigene, mit_gemeinsam, daten_behalten);
  };
  d.prozesse_vorab = [frist](bool mit_gemeinsam) { deinstall::prozesse_vorab(std::nullopt, mit_gemeinsam, frist.get()); };
  d.autostart_aufraeumen = [] { return autostart::aufraeumen().zeile(); };
  d.launcher_aufraeumen = []() -> std::string { throw NichtEingebaut("the launcher clean-up"); };
  d.rechtsklick_aufraeumen = [] { return rechtsklick::explorer_menue::aufraeumen().zeile(); };
  d.paket_entfernen = [] { return rechtsklick::explorer_paket::entfernen(); };
  d.gemeinsam_raeumen = [](bool trocken) { return paths::gemeinsam_raeumen(trocken); };
  d.raeumen = [frist, bleibt](Deinstallanzeige* anzeige, bool daten_behalten) {
    deinstall::Raeumauftrag auftrag;
    auto* draht = dynamic_cast<Fensterdraht*>(anzeige);
    auftrag.anzeige = draht != nullptr ? &draht->draht() : nullptr;
    auftrag.daten_behalten = daten_behalten;
    auftrag.frist = frist.get();
    auftrag.bleibt = *bleibt;
    return deinstall::raeumen(auftrag);
  };
  d.bericht_ablegen = [](const Json& bericht) { deinstall::bericht_ablegen(bericht); };
  d.protokoll = deinstall_protokoll;
  return d;
}

}  // namespace quorvel::start::installer
