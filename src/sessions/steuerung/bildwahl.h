#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

// Which screen a session films: the stored name, else the screen found again
// by its remembered place and size, else the main screen. Qt-free.
namespace quorvel::ui_qml::sitzung_steuerung {

struct BildEintrag {
  int nr = 0;
  std::string name;
  bool haupt = false;
  int x = 0, y = 0, breite = 0, hoehe = 0;
};

using Lage = std::array<int, 4>;  // x, y, breite, hoehe

// "x,y,breite,hoehe" as stored; none unless exactly four whole numbers.
std::optional<Lage> lage_lesen(const std::string& text);
std::string lage_text(const BildEintrag& e);

// The entry that will be filmed for the stored name; none without a name
// or without screens.
std::optional<BildEintrag> bild_wahl(const std::string& gespeichert, const std::optional<Lage>& lage,
                                     const std::vector<BildEintrag>& liste);

}  // namespace quorvel::ui_qml::sitzung_steuerung
