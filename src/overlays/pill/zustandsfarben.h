#pragma once

#include <QColor>

#include <string_view>

#include "overlays/pill/malsicht.h"
#include "overlays/pill/skins/katalog.h"

// How the dictation state shows in every skin at once: each state has a pure
// colour and a share with which it pulls the skin's colours toward it. The
// tinted copy of the skin (the paint skin) is what every drawer paints with.
namespace quorvel::ui::pill {

// The state's own colour, never tinted; a state without one takes idle's.
QColor _zustand_pur(const Malsicht& s);
// 0.0 for a state without a share.
double _zustand_anteil(const Malsicht& s);

// col pulled toward the state colour by the state's share; unchanged (alpha
// kept) while the share is 0, else opaque.
QColor _faerbe(const Malsicht& s, const QColor& col);
QColor _faerbe(const Malsicht& s, std::string_view col);
inline QColor _faerbe(const Malsicht& s, const char* col) { return _faerbe(s, std::string_view(col)); }

// The skin with c1, c2 and core tinted; the skin record itself while the
// share is 0. Built once per (skin, state) and kept in the scratch map, so
// frames do not mix the colours again; a change of skin empties that map.
// The reference holds until the state or the skin changes.
const skins::Skin& _malskin(const Malsicht& s);

struct Drawerfarben {
  QColor c1;
  QColor c2;
  QColor cc;  // the core colour
};
Drawerfarben _colors(const Malsicht& s);

// The capsule's level: its own smoothing once the clock has moved it, the
// plain level before that.
double _display_level(const Malsicht& s);

}  // namespace quorvel::ui::pill
