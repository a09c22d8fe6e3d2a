#include "sessions/screen/bild_aufnahme/probe.h"

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <filesystem>
#include <system_error>

#include "sessions/screen/bild_aufnahme_daza/faden.h"
#include "sessions/screen/bild_aufnahme_daza/fehler.h"
#include "sessions/screen/bild_aufnahme_daza/schreiber.h"

namespace quorvel::bild_aufnahme {

namespace daza = bild_aufnahme_daza;

std::string grund_von(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const daza::BildFehler& f) {
    return std::string("BildFehler: ") + f.what();
  } catch (const daza::EinsprungFehlt& f) {
    return std::string("EinsprungFehlt: ") + f.what();
  } catch (const std::system_error& f) {
    return std::string("OSError: ") + f.what();
  } catch (const std::invalid_argument& f) {
    return std::string("ValueError: ") + f.what();
  } catch (const std::exception& f) {
    return std::string("RuntimeError: ") + f.what();
  } catch (...) {
    return "Fehler: unbekannt";
  }
}

std::string kann_filmen() {
  try {
    daza::_lade("mfplat");
    daza::_lade("mfreadwrite");
    return "";
  } catch (...) {
    return grund_von(std::current_exception());
  }
}

std::string pruefe_kodierer() {
  std::filesystem::path ordner;
  try {
    std::string muster = (std::filesystem::temp_directory_path() / "quorvel-bildprobe-XXXXXX").string();
    if (!mkdtemp(muster.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
    ordner = muster;
  } catch (...) {
    return grund_von(std::current_exception());
  }
  std::string grund;
  std::optional<daza::Marke> marke;
  try {
    marke = daza::beginne();
    daza::SchreiberWahl wahl;
    wahl.hardware = false;
    daza::oeffne_schreiber(ordner / "probe.mp4", 128, 72, BILDRATE_STANDARD, wahl).frei();
  } catch (...) {
    grund = grund_von(std::current_exception());
  }
  if (marke) daza::beende(*marke);
  std::error_code egal;
  std::filesystem::remove_all(ordner, egal);
  return grund;
}

std::pair<int, int> ziel_groesse(int breite, int hoehe, int hoechst_hoehe) {
  const int b = breite & ~1, h = hoehe & ~1;
  if (hoechst_hoehe <= 0 || h <= hoechst_hoehe) return {b, h};
  const int neu_h = std::max(2, hoechst_hoehe & ~1);
  const long breit = std::lround(static_cast<double>(b) * neu_h / h);
  return {std::max(2, static_cast<int>(breit) & ~1), neu_h};
}

}  // namespace quorvel::bild_aufnahme
