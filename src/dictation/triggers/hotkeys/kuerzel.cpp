#include "dictation/triggers/hotkeys/kuerzel.h"

#include <algorithm>
#include <map>

#include "core/text/chars.h"
#include "core/text/utf.h"
#include "core/text/utf8_text.h"

namespace quorvel::hotkeys {
namespace {

const std::map<std::string, std::string, std::less<>>& ALIAS() {
  static const std::map<std::string, std::string, std::less<>> tabelle = [] {
    const std::vector<std::pair<std::string, std::vector<std::string>>> gruppen{
        {"win", {"left windows", "right windows", "windows", "win", "cmd", "super", "meta"}},
        {"alt", {"left alt", "alt", "left menu"}},
        {"altgr", {"right alt", "altgr", "alt gr", "alt_gr"}},
        {"ctrl", {"left ctrl", "ctrl", "control", "strg", "left control", "right ctrl", "right control"}},
        {"shift", {"shift", "left shift", "right shift"}},
        {"space", {"space", "leertaste", "spacebar"}},
        {"esc", {"esc", "escape"}},
        {"tab", {"tab"}},
        {"enter", {"enter", "return"}},
        // The name the keyboard hook reports for the key, so a written Caps
        // Lock shortcut can fire.
        {"caps_lock", {"caps lock", "capslock"}},
        {std::string(PLUS), {"+"}},
        {"mouse_left", {"mouse left", "mouse1", "left click", "linksklick"}},
        {"mouse_right", {"mouse right", "mouse2", "right click", "rechtsklick"}},
        {"mouse_middle", {"mouse middle", "mouse3", "middle click", "wheel click", "mausrad"}},
        {"mouse_back", {"mouse back", "mouse4", "mouse x1", "mouse_x1", "xbutton1"}},
        {"mouse_forward", {"mouse forward", "mouse5", "mouse x2", "mouse_x2", "xbutton2"}},
    };
    std::map<std::string, std::string, std::less<>> t;
    for (const auto& [ziel, namen] : gruppen) {
      for (const auto& name : namen) t.emplace(name, ziel);
    }
    return t;
  }();
  return tabelle;
}

const std::map<std::string, std::string, std::less<>>& ANZEIGE() {
  static const std::map<std::string, std::string, std::less<>> t{
      {"win", "Win"},     {"alt", "Alt"}, {"altgr", "Alt Gr"}, {"ctrl", "Ctrl"},
      {"shift", "Shift"}, {"space", "Space"}, {"esc", "Esc"}, {"tab", "Tab"},
      {"enter", "Enter"}, {"caps_lock", "Caps Lock"}, {std::string(PLUS), "Plus"},
  };
  return t;
}

struct MausAnzeige {
  std::string_view name, de, en;
};
constexpr std::array<MausAnzeige, 5> MAUS_ANZEIGE{{
    {"mouse_left", "Linksklick", "Left click"},
    {"mouse_right", "Rechtsklick", "Right click"},
    {"mouse_middle", "Mausrad", "Wheel click"},
    {"mouse_back", "Maus zurück", "Mouse back"},
    {"mouse_forward", "Maus vor", "Mouse forward"},
}};

// One rank for display and recording: modifiers first, then every other
// key, then the mouse buttons in their own order.
int rang(const std::string& name) {
  static const std::map<std::string, int, std::less<>> t = [] {
    std::map<std::string, int, std::less<>> r{{"ctrl", 0}, {"alt", 1}, {"altgr", 2}, {"shift", 3}, {"win", 4}};
    for (std::size_t i = 0; i < MAUS_TASTEN.size(); ++i) r.emplace(MAUS_TASTEN[i], 10 + static_cast<int>(i));
    return r;
  }();
  auto it = t.find(name);
  return it == t.end() ? 9 : it->second;
}

std::vector<std::string> nach_rang(std::vector<std::string> namen) {
  std::sort(namen.begin(), namen.end(), [](const std::string& a, const std::string& b) {
    return std::pair(rang(a), a) < std::pair(rang(b), b);
  });
  return namen;
}

// The names of a stored shortcut in their order. A blank between two "+"
// is the "+" key itself: an older recording of Ctrl and + reads "ctrl++",
// which must not shrink to a bare Ctrl.
std::vector<std::string> namen(const nlohmann::json& kombi) {
  std::vector<std::string> ergebnis;
  if (!kombi.is_string()) return ergebnis;
  const std::string& text = kombi.get_ref<const std::string&>();
  std::size_t anfang = 0;
  for (;;) {
    std::size_t ende = text.find('+', anfang);
    std::string_view teil = std::string_view(text).substr(anfang, ende == std::string::npos ? ende : ende - anfang);
    bool zwischen = anfang > 0 && ende != std::string::npos;
    if (!text::strip_utf8(teil).empty()) {
      ergebnis.push_back(_canon_token(teil));
    } else if (zwischen) {
      ergebnis.emplace_back(PLUS);
    }
    if (ende == std::string::npos) return ergebnis;
    anfang = ende + 1;
  }
}

bool deutsch(const std::optional<std::string>& sprache) { return sprache && sprache->starts_with("de"); }

}  // namespace

std::string _canon_token(std::string_view tok) {
  std::string name = text::lower_utf8(text::strip_utf8(tok));
  auto it = ALIAS().find(name);
  return it == ALIAS().end() ? name : it->second;
}

Tastensatz _parse(const nlohmann::json& combo) {
  auto liste = namen(combo);
  Tastensatz satz(liste.begin(), liste.end());
  if (satz.count("altgr")) satz.erase("ctrl");
  bool nur_maus = std::all_of(satz.begin(), satz.end(), [](const std::string& n) { return ist_maus(n); });
  if (satz.count(std::string(LINKSKLICK)) && nur_maus) satz.clear();
  return satz;
}

bool gleiche_kombi(const nlohmann::json& a, const nlohmann::json& b) { return _parse(a) == _parse(b); }

std::string taste_anzeige(const nlohmann::json& kombi, bool gespeichert, const std::optional<std::string>& sprache) {
  std::vector<std::string> liste;
  if (gespeichert) {
    for (auto& name : namen(kombi)) {
      if (std::find(liste.begin(), liste.end(), name) == liste.end()) liste.push_back(std::move(name));
    }
  } else {
    auto satz = _parse(kombi);
    liste = nach_rang({satz.begin(), satz.end()});
  }
  std::string text;
  for (const auto& name : liste) {
    if (!text.empty()) text += " + ";
    text += _name_anzeige(name, sprache);
  }
  return text;
}

std::string _name_anzeige(const std::string& k, const std::optional<std::string>& sprache) {
  if (ist_maus(k)) {
    for (const auto& m : MAUS_ANZEIGE) {
      if (m.name == k) return std::string(deutsch(sprache) ? m.de : m.en);
    }
    return k;
  }
  auto it = ANZEIGE().find(k);
  return it == ANZEIGE().end() ? _gross(k) : it->second;
}

std::string _gross(std::string_view taste) {
  auto zeichen = text::from_utf8(taste);
  auto gross = text::upper(zeichen);
  return gross.size() == zeichen.size() ? text::to_utf8(gross) : std::string(taste);
}

std::string aufnahme_text(const Tastensatz& tasten) {
  std::string text;
  for (const auto& name : nach_rang({tasten.begin(), tasten.end()})) {
    if (!text.empty()) text += "+";
    text += name;
  }
  return text;
}

bool ist_maus(const nlohmann::json& name) {
  return name.is_string() && name.get_ref<const std::string&>().starts_with("mouse_");
}

}  // namespace quorvel::hotkeys
