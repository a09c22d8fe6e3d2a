#include "sessions/screen/bild_aufnahme_daza/zeiger.h"

#include "platform/x11/x11_bildschirm.h"

namespace quorvel::bild_aufnahme_daza {

Zeiger zeiger_lesen(const Zeiger& alt, const ZeigerMeldung& meldung, const FormHolen& form_holen) {
  if (meldung.letzte_bewegung == 0) return alt;
  ZeigerForm form = alt.form;
  if (meldung.form_groesse != 0 && form_holen) {
    std::vector<std::uint8_t> puffer(meldung.form_groesse, 0);
    ZeigerFormDaten info;
    std::int32_t antwort = -1;
    try {
      antwort = form_holen(puffer, info);
    } catch (...) {
      antwort = -1;
    }
    // A shape call that wrote past the size it was given is no shape.
    if (antwort >= 0 && puffer.size() == meldung.form_groesse) {
      info.roh = std::move(puffer);
      form = std::make_shared<const ZeigerFormDaten>(std::move(info));
    }
  }
  return Zeiger{meldung.sichtbar, meldung.x, meldung.y, std::move(form)};
}

Zeiger X11Zeiger::aus(const platform::x11::ZeigerBild& bild, int links, int oben) {
  if (!form_ || bild.serial != serial_) {
    ZeigerFormDaten daten{ZEIGER_FARBE, bild.breite, bild.hoehe, bild.breite * 4, bild.bgra};
    form_ = std::make_shared<const ZeigerFormDaten>(std::move(daten));
    serial_ = bild.serial;
  }
  return Zeiger{true, bild.x - bild.hot_x - links, bild.y - bild.hot_y - oben, form_};
}

}  // namespace quorvel::bild_aufnahme_daza
