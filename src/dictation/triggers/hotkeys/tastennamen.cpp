#include "dictation/triggers/hotkeys/tastennamen.h"

#include <unicode/uchar.h>

#include <array>
#include <charconv>
#include <map>

#include "core/text/utf.h"
#include "core/text/utf8_text.h"
#include "dictation/triggers/hotkeys/kuerzel.h"
#include "platform/input_api.h"

namespace quorvel::hotkeys {
namespace {

constexpr std::uint32_t MAPVK_VK_TO_CHAR = 2;

const std::map<std::uint32_t, std::string>& SONDERTASTEN() {
  static const std::map<std::uint32_t, std::string> t = [] {
    std::map<std::uint32_t, std::string> m{
        {0x08, "backspace"},   {0x09, "tab"},       {0x0D, "enter"},         {0x11, "ctrl"},
        {0x12, "alt"},         {0x13, "pause"},     {0x14, "caps_lock"},     {0x1B, "esc"},
        {0x20, "space"},       {0x21, "page_up"},   {0x22, "page_down"},     {0x23, "end"},
        {0x24, "home"},        {0x25, "left"},      {0x26, "up"},            {0x27, "right"},
        {0x28, "down"},        {0x2C, "print_screen"}, {0x2D, "insert"},     {0x2E, "delete"},
        {0x5B, "win"},         {0x5C, "win"},       {0x5D, "menu"},          {0x90, "num_lock"},
        {0x91, "scroll_lock"}, {0xA0, "shift"},     {0xA1, "shift"},         {0xA2, "ctrl"},
        {0xA3, "ctrl"},        {0xA4, "alt"},       {0xA5, "altgr"},         {0xAD, "media_volume_mute"},
        {0xAE, "media_volume_down"}, {0xAF, "media_volume_up"}, {0xB0, "media_next"},
        {0xB1, "media_previous"}, {0xB2, "media_stop"}, {0xB3, "media_play_pause"},
    };
    for (std::uint32_t f = 1; f <= 24; ++f) m.emplace(0x6F + f, "f" + std::to_string(f));
    return m;
  }();
  return t;
}

// The "+" key is named so that its name can stand in a stored shortcut.
std::string zeichen_name(std::string_view zeichen) {
  std::string name = text::lower_utf8(zeichen);
  return name == "+" ? std::string(PLUS) : name;
}

bool druckbar(char32_t c) {
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return false;
    default:
      return true;
  }
}

bool ziffernblock(std::uint32_t vk) { return vk >= 0x60 && vk <= 0x6F; }

}  // namespace

std::string _canon_key(const Tastenereignis& key) {
  if (key.vk) {
    auto it = SONDERTASTEN().find(*key.vk);
    if (it != SONDERTASTEN().end()) return it->second;
  }
  if (!key.zeichen.empty()) return zeichen_name(key.zeichen);
  if (key.vk) return "vk" + std::to_string(*key.vk);
  return "?";
}

std::optional<std::uint32_t> _vk(const Tastenereignis& key) { return key.vk; }

std::optional<std::string> _vk_zeichen(std::uint32_t vk, platform::InputApi* input) {
  if (!input) return std::nullopt;
  std::uint32_t antwort = input->map_virtual_key(vk, MAPVK_VK_TO_CHAR);
  if (antwort == 0 || (antwort & 0x80000000u)) return std::nullopt;
  char32_t c = antwort & 0xFFFF;
  if (!druckbar(c)) return std::nullopt;
  return text::to_utf8(std::u32string(1, c));
}

std::vector<std::string> _tastennamen(const Tastenereignis& key, platform::InputApi* input) {
  std::string haupt = _canon_key(key);
  if (!key.vk || SONDERTASTEN().count(*key.vk) || ziffernblock(*key.vk)) return {haupt};
  auto basis = _vk_zeichen(*key.vk, input);
  if (!basis) return {haupt};
  std::string name = zeichen_name(*basis);
  if (name == haupt) return {name};
  return {name, haupt};
}

std::optional<std::uint32_t> _name_vk(const std::string& name, platform::InputApi* input) {
  for (const auto& [vk, sonder] : SONDERTASTEN()) {
    if (sonder == name) return vk;
  }
  if (name.rfind("vk", 0) == 0) {
    std::uint32_t vk = 0;
    const auto [ende, fehler] = std::from_chars(name.data() + 2, name.data() + name.size(), vk);
    if (fehler == std::errc() && ende == name.data() + name.size() && vk > 0 && vk < 256) return vk;
    return std::nullopt;
  }
  const std::u32string zeichen = text::from_utf8(name == PLUS ? std::string("+") : name);
  if (!input || zeichen.size() != 1 || zeichen[0] > 0xFFFF) return std::nullopt;
  const std::int16_t scan = input->vk_key_scan(static_cast<char16_t>(zeichen[0]));
  if (scan == -1) return std::nullopt;
  return static_cast<std::uint32_t>(scan & 0xFF);
}

std::optional<std::string> maus_taste(std::string_view button) {
  static const std::map<std::string, std::string, std::less<>> knopf{
      {"left", "mouse_left"}, {"right", "mouse_right"}, {"middle", "mouse_middle"},
      {"x1", "mouse_back"},   {"x2", "mouse_forward"},
  };
  auto it = knopf.find(button);
  return it == knopf.end() ? std::nullopt : std::optional(it->second);
}

std::optional<std::pair<std::string, bool>> maus_meldung(std::uint32_t msg, std::uint32_t maus_daten) {
  struct Meldung {
    std::uint32_t msg;
    std::string_view name;
    bool gedrueckt;
  };
  static constexpr std::array<Meldung, 6> WM_MAUS{{
      {513, "mouse_left", true},
      {514, "mouse_left", false},
      {516, "mouse_right", true},
      {517, "mouse_right", false},
      {519, "mouse_middle", true},
      {520, "mouse_middle", false},
  }};
  constexpr std::uint32_t WM_XDOWN = 523;
  constexpr std::uint32_t WM_XUP = 524;
  if (msg == WM_XDOWN || msg == WM_XUP) {
    switch ((maus_daten >> 16) & 0xFFFF) {
      case 1:
        return std::pair(std::string("mouse_back"), msg == WM_XDOWN);
      case 2:
        return std::pair(std::string("mouse_forward"), msg == WM_XDOWN);
      default:
        return std::nullopt;
    }
  }
  for (const auto& m : WM_MAUS) {
    if (m.msg == msg) return std::pair(std::string(m.name), m.gedrueckt);
  }
  return std::nullopt;
}

}  // namespace quorvel::hotkeys
