#include "overlays/pill/drawers/zeichner.h"

#include <map>
#include <string>

namespace quorvel::ui::pill {

Zeichner zeichner_fuer(std::string_view mode) {
  static const std::map<std::string, Zeichner, std::less<>> tabelle{
      {"snapbar", _draw_snapbar}, {"pulseline", _draw_pulseline}, {"dotpunch", _draw_dotpunch},
      {"sbars", _draw_sbars},     {"liquid", _draw_liquid},       {"glassripple", _draw_glassripple},
      {"aurora", _draw_aurora},   {"hudline", _draw_hudline},     {"neondot", _draw_neondot},
      {"orbit", _draw_orbit},     {"blast", _draw_blast},         {"champagne", _draw_champagne},
      {"silk", _draw_silk},       {"pixelblast", _draw_pixelblast}, {"discogrid", _draw_discogrid},
      {"pastelbloom", _draw_pastelbloom}, {"pulsedial", _draw_pulsedial}, {"vaporwave", _draw_vaporwave},
      {"echobeads", _draw_echobeads},     {"signalfold", _draw_signalfold},
  };
  auto it = tabelle.find(mode);
  return it == tabelle.end() ? nullptr : it->second;
}

}  // namespace quorvel::ui::pill
