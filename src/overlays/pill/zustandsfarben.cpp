#include "overlays/pill/zustandsfarben.h"

#include <optional>
#include <string>

#include "overlays/pill/farbe.h"
#include "overlays/pill/konstanten.h"
#include "core/qt/tokens.h"

namespace quorvel::ui::pill {
namespace {

using tokens::farbe;

constexpr const char* MALSKIN = "malskin";

// No tinted copy means the paint skin is the skin itself.
struct MalskinAblage {
  std::string id;
  std::string state;
  std::optional<skins::Skin> getoent;
};

std::string getoent(const Malsicht& s, const std::string& text) {
  return _faerbe(s, text).name().toStdString();
}

MalskinAblage baue_malskin(const Malsicht& s) {
  MalskinAblage neu{s.skin.id, s.state, std::nullopt};
  if (_zustand_anteil(s) > 0.0) {
    skins::Skin sk = s.skin;
    sk.c1 = getoent(s, s.skin.c1);
    sk.c2 = getoent(s, s.skin.c2);
    sk.core = getoent(s, s.skin.core);
    neu.getoent = std::move(sk);
  }
  return neu;
}

}  // namespace

QColor _zustand_pur(const Malsicht& s) {
  auto it = STATE_COLORS.find(s.state);
  return farbe(it != STATE_COLORS.end() ? it->second : STATE_COLORS.at("idle"));
}

double _zustand_anteil(const Malsicht& s) {
  auto it = ZUSTAND_ANTEIL.find(s.state);
  return it != ZUSTAND_ANTEIL.end() ? it->second : 0.0;
}

QColor _faerbe(const Malsicht& s, const QColor& col) {
  const double anteil = _zustand_anteil(s);
  if (anteil <= 0.0) return col;
  return _mix(col, _zustand_pur(s), anteil);
}

QColor _faerbe(const Malsicht& s, std::string_view col) { return _faerbe(s, farbe(col)); }

const skins::Skin& _malskin(const Malsicht& s) {
  std::any& platz = s.extra[MALSKIN];
  auto* ablage = std::any_cast<MalskinAblage>(&platz);
  if (!ablage || ablage->id != s.skin.id || ablage->state != s.state) {
    platz = baue_malskin(s);
    ablage = std::any_cast<MalskinAblage>(&platz);
  }
  return ablage->getoent ? *ablage->getoent : s.skin;
}

Drawerfarben _colors(const Malsicht& s) {
  const skins::Skin& sk = _malskin(s);
  return {farbe(sk.c1), farbe(sk.c2), farbe(sk.core)};
}

double _display_level(const Malsicht& s) { return s.cap_level > 0.001 ? s.cap_level : s.env; }

}  // namespace quorvel::ui::pill
