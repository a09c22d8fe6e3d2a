#include "app/start/ohne_qt_rollen.h"

#include <cstdio>
#include <exception>

#include "app/start/fehler.h"
#include "app/start/installer_haken.h"
#include "audio/ducking/waechter.h"
#include "discord/f24_journal.h"
#include "files/konverter/ziele.h"

namespace quorvel::start::ohne_qt {

Haken haken_vorgabe() {
  Haken h;
  h.framework_haken = [](const std::string&) {};
  h.deinstallation_aufraeumen = [] { installer::deinstallation_aufraeumen(installer::deinstallation_vorgabe()); };
  h.kasten_still = [] { installer::kasten_still(installer::kasten_abstellen_vorgabe); };
  h.rechtsklick_nach_installation = [](const std::string& schalter) {
    installer::rechtsklick_nach_installation(installer::rechtsklick_vorgabe(schalter));
  };
  return h;
}

int ton_waechter(const std::vector<std::string>& argumente) {
  // The guardian outlives us and lets go of the Discord mute key we held.
  return ton_waechter::main(argumente, [](const std::filesystem::path& p) { discord_pushmute::recover(p); });
}

int faehigkeiten_messen(const std::vector<std::string>&) {
  const auto f = konverter::ziele::messen(konverter::ziele::echte_sonde());
  std::printf("%s\n", konverter::ziele::faehigkeiten_text(f).c_str());
  std::fflush(stdout);
  return 0;
}

int rolle_laufen(const Rolle& rolle, const std::vector<std::string>& argumente) noexcept {
  try {
    return rolle(argumente);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", art_von(e).c_str(), e.what());
  } catch (...) {
    std::fprintf(stderr, "unbekannt\n");
  }
  return 1;
}

int haken(const std::string& schalter, const Haken& h) {
  if (schalter == HAKEN_UNINSTALL) {
    h.deinstallation_aufraeumen();
  } else if (schalter == HAKEN_INSTALL || schalter == HAKEN_UPDATED) {
    h.kasten_still();
    h.rechtsklick_nach_installation(schalter);
  }
  try {
    h.framework_haken(schalter);
  } catch (const std::exception& e) {
    std::printf("[Installer] Haken %s fehlgeschlagen: %s\n", schalter.c_str(), e.what());
  } catch (...) {
    std::printf("[Installer] Haken %s fehlgeschlagen: unbekannt\n", schalter.c_str());
  }
  std::fflush(stdout);
  return installer::haken_beenden(0);
}

int ausfuehren(const std::vector<std::string>& argumente) {
  if (!argumente.empty() && argumente.front() == anlauf::WAECHTER_SCHALTER) {
    return rolle_laufen(ton_waechter, argumente);
  }
  if (!argumente.empty() && argumente.front() == anlauf::FAEHIGKEITEN_SCHALTER) {
    return rolle_laufen(faehigkeiten_messen, argumente);
  }
  return haken(argumente.empty() ? std::string() : argumente.front(), haken_vorgabe());
}

}  // namespace quorvel::start::ohne_qt
