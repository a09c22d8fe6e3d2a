#include "overlays/pill/skins/katalog.h"

#include <type_traits>
#include <variant>

#include "core/qt/tokens.h"

namespace quorvel::ui::pill::skins {
namespace {

// The upper, lighter tone of the stage: a colour that reaches the ratio here
// reaches it against the darker tone too.
constexpr std::string_view BUEHNE_OBEN_HEX = "#050506";

Skin skin(std::string id, std::string name, std::string_view cat, std::string mode, int w, int h, std::string c1,
          std::string c2, std::string core, int bars = 12, Extras extras = {}) {
  return Skin{std::move(id), std::move(name), std::string(cat), std::move(mode), w, h, std::move(c1),
              std::move(c2), std::move(core), true, bars, std::move(extras)};
}

std::vector<Skin> katalog() {
  using std::string;
  return {
      skin("capsule", "Kapsel", E, "capsule", 224, 80, "#5b8cff", "#3a63e6", "#e6efff"),
      skin("eE", "Aurora-Kapsel", E, "capsule", 224, 80, "#6366f1", "#38bdf8", "#a78bfa", 12, {{"aurora", true}}),
      skin("kA", "Pure Snap", K, "sbars", 190, 44, "#f5f5f7", "#f5f5f7", "#ffffff", 12, {{"bg", string("#15171c")}}),
      skin("kB", "HUD Mini", K, "hudline", 210, 50, "#67e8f9", "#22d3ee", "#a5f3fc", 20,
           {{"bg", string("#080d12")}, {"hud", true}}),
      skin("kC", "Glas Chip", K, "sbars", 195, 46, "#bac8ff", "#8ca0ff", "#ffffff", 10,
           {{"bg", string("#181c2c")}, {"glass", true}}),
      skin("kD", "Neon Dot", K, "neondot", 72, 72, "#22d3ee", "#e879f9", "#ffffff", 12, {{"bg", string("#0a0614")}}),
      skin("uA", "Cyber Storm", U, "sbars", 260, 60, "#22d3ee", "#e879f9", "#ffffff", 14,
           {{"bg", string("#0a0614")}, {"alt", true}, {"scan", true}}),
      skin("uB", "Liquid Surge", U, "liquid", 250, 64, "#38bdf8", "#0c4a6e", "#e0f2fe", 12,
           {{"bg", string("#081016")}}),
      skin("uC", "Color Blast", U, "blast", 250, 60, "#f472b6", "#38bdf8", "#ffffff", 12, {{"bg", string("#12101e")}}),
      skin("uD", "Aurora Strike", U, "aurora", 260, 64, "#4ade80", "#a78bfa", "#e2e8f0", 12,
           {{"bg", string("#0a0a14")}, {"speed", 1.1}}),
      skin("eA", "Gold Snap", E, "sbars", 230, 52, "#d4b04a", "#d4b04a", "#f5e6b8", 16,
           {{"bg", string("#0c0a06")}, {"lines", true}, {"gframe", true}}),
      skin("eB", "Crystal", E, "sbars", 220, 52, "#f5e6b8", "#b48c32", "#fffcf0", 10,
           {{"bg", string("#17140d")}, {"glass", true}}),
      skin("eC", "Champagne Pop", E, "champagne", 200, 62, "#e9d8a6", "#d4b04a", "#fff8dc", 12,
           {{"bg", string("#14100a")}}),
      skin("eD", "Silk Flash", E, "silk", 230, 48, "#d4b04a", "#b48c32", "#f5e6b8", 12, {{"bg", string("#0c0a06")}}),
      skin("mA", "Snap Bar", M, "snapbar", 180, 40, "#f5f5f7", "#f5f5f7", "#ffffff", 12,
           {{"bg", string("#101114")}, {"shock", string("#ffffff")}}),
      skin("mB", "Pulse Line", M, "pulseline", 190, 40, "#e5e7eb", "#e5e7eb", "#ffffff", 26,
           {{"bg", string("#0d0f13")}}),
      skin("mC", "Dot Punch", M, "dotpunch", 62, 62, "#f5f5f7", "#e5e7eb", "#ffffff", 12, {{"bg", string("#101114")}}),
      skin("mD", "Twin Snap", M, "sbars", 190, 46, "#e5e7eb", "#e5e7eb", "#ffffff", 12,
           {{"bg", string("#0d0f13")}, {"twin", true}}),
      skin("pA", "Pulse Dial", P, "pulsedial", 86, 86, "#819cff", "#1b4dff", "#c8d6ff", 12,
           {{"premium", string("graphite")}, {"textless", true}}),
      skin("pB", "Vapor Wave", P, "vaporwave", 222, 66, "#819cff", "#1b4dff", "#c8d6ff", 12,
           {{"premium", string("smoke")}, {"textless", true}}),
      skin("pC", "Echo Beads", P, "echobeads", 184, 58, "#819cff", "#1b4dff", "#c8d6ff", 12,
           {{"premium", string("smoke")}, {"textless", true}}),
      skin("pD", "Signal Fold", P, "signalfold", 202, 64, "#819cff", "#1b4dff", "#c8d6ff", 12,
           {{"premium", string("smoke")}, {"textless", true}}),
      skin("sA", "Scope Storm", S, "hudline", 230, 56, "#4ade80", "#22c55e", "#bbf7d0", 26,
           {{"bg", string("#06110a")}, {"grid", true}, {"wild", true}}),
      skin("sB", "Pixel Blast", S, "pixelblast", 220, 54, "#22d3ee", "#64748b", "#a5f3fc", 12,
           {{"bg", string("#0a0d18")}}),
      skin("sC", "Disco Grid", S, "discogrid", 215, 60, "#f472b6", "#22d3ee", "#ffffff", 12,
           {{"bg", string("#0e0a16")}}),
      skin("sD", "Lava Pop", S, "liquid", 230, 62, "#f97316", "#7f1d1d", "#fde047", 12,
           {{"bg", string("#140806")}, {"lava", true}}),
      skin("zE", "Orbit", Z, "orbit", 78, 78, "#93c5fd", "#6366f1", "#ffffff", 12, {{"bg", string("#0a0d18")}}),
      skin("zA", "Aurora Flow", Z, "aurora", 240, 60, "#4ade80", "#a78bfa", "#e2e8f0", 12,
           {{"bg", string("#0a0a14")}, {"stars", true}, {"speed", 0.5}}),
      skin("zB", "Glass Ripple", Z, "glassripple", 205, 64, "#93c5fd", "#60a5fa", "#dbeafe", 12,
           {{"bg", string("#131a2a")}}),
      skin("zC", "Pastel Bloom", Z, "pastelbloom", 112, 112, "#f9a8d4", "#c4b5fd", "#ffffff", 12,
           {{"bg", string("#12101a")}}),
      skin("zD", "Mist Wave", Z, "liquid", 230, 60, "#93c5fd", "#c4b5fd", "#e0e7ff", 12,
           {{"bg", string("#0e131c")}, {"mist", true}}),
  };
}

}  // namespace

const Extra* Skin::extra(std::string_view key) const {
  auto it = extras.find(key);
  return it == extras.end() ? nullptr : &it->second;
}

bool Skin::schalter(std::string_view key) const {
  const Extra* wert = extra(key);
  if (!wert) return false;
  return std::visit(
      [](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>)
          return !v.empty();
        else
          return v != T{};
      },
      *wert);
}

std::string Skin::text(std::string_view key) const {
  const Extra* wert = extra(key);
  const std::string* t = wert ? std::get_if<std::string>(wert) : nullptr;
  return t ? *t : std::string();
}

double Skin::zahl(std::string_view key, double vorgabe) const {
  const Extra* wert = extra(key);
  const double* z = wert ? std::get_if<double>(wert) : nullptr;
  return z ? *z : vorgabe;
}

std::vector<std::string> Skin::liste(std::string_view key) const {
  const Extra* wert = extra(key);
  const auto* l = wert ? std::get_if<std::vector<std::string>>(wert) : nullptr;
  return l ? *l : std::vector<std::string>();
}

const std::vector<Skin>& SKINS() {
  static const std::vector<Skin> skins = katalog();
  return skins;
}

const std::map<std::string, const Skin*, std::less<>>& SKIN_MAP() {
  static const auto karte = [] {
    std::map<std::string, const Skin*, std::less<>> m;
    for (const Skin& s : SKINS()) m.emplace(s.id, &s);
    return m;
  }();
  return karte;
}

const Skin& get_skin(std::string_view skin_id) {
  const auto& karte = SKIN_MAP();
  auto it = karte.find(skin_id);
  return it != karte.end() ? *it->second : *karte.find(DEFAULT_SKIN)->second;
}

bool erkennbar_auf_buehne(std::string_view hex_color) {
  return tokens::contrast_ratio(hex_color, BUEHNE_OBEN_HEX) >= tokens::CONTRAST_SURFACE;
}

bool braucht_stage_rahmen(const Skin& sk) { return !(erkennbar_auf_buehne(sk.c1) && erkennbar_auf_buehne(sk.c2)); }

}  // namespace quorvel::ui::pill::skins
