#include "overlays/zielrahmen/band.h"

#include <algorithm>

#include "overlays/zielrahmen/farbe.h"
#include "overlays/zielrahmen/geometrie.h"

namespace quorvel::zielrahmen {

namespace intern {

Handle ring_region(const Zeichnen& gdi, int w, int h, int einzug, int dicke, int radius) {
  const int r_aussen = std::max(1, radius - einzug);
  const int r_innen = std::max(1, r_aussen - dicke);
  const Handle aussen = gdi.CreateRoundRectRgn(einzug, einzug, w - einzug, h - einzug, 2 * r_aussen, 2 * r_aussen);
  const int i = einzug + dicke;
  const Handle innen = gdi.CreateRoundRectRgn(i, i, w - i, h - i, 2 * r_innen, 2 * r_innen);
  gdi.CombineRgn(aussen, aussen, innen, platform::RGN_DIFF);
  gdi.DeleteObject(innen);
  return aussen;
}

}  // namespace intern

void zeichnen(Handle hdc, int w, int h, int radius, std::string_view akzent) {
  const Zeichnen& gdi = intern::zeichen_prototypen();
  for (const Einzug& lage : lagen_einzuege()) {
    const std::string_view farbe = lage.rolle == "dunkel" ? SAUM_DUNKEL : lage.rolle == "hell" ? SAUM_HELL : akzent;
    const Handle rgn = intern::ring_region(gdi, w, h, lage.einzug, lage.dicke, radius);
    const Handle pinsel = gdi.CreateSolidBrush(intern::bgr(farbe));
    gdi.FillRgn(hdc, rgn, pinsel);
    gdi.DeleteObject(pinsel);
    gdi.DeleteObject(rgn);
  }
}

}  // namespace quorvel::zielrahmen
