#include "dictation/textrules/muster.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "core/text/chars.h"
#include "core/text/utf.h"

namespace quorvel::textrules {

bool ist_buchstabe(char32_t c) { return text::is_alnum(c) && !text::is_decimal(c); }

bool ist_leer_oder_tab(char32_t c) { return c == U' ' || c == U'\t'; }

std::u32string escape(std::u32string_view literal) {
  std::u32string out;
  out.reserve(literal.size() * 2);
  for (char32_t c : literal) {
    const bool plain = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') ||
                       (c >= U'0' && c <= U'9') || c >= 0x80;
    if (plain) {
      out += c;
    } else {
      out += u32(fmt::format("\\x{{{:x}}}", static_cast<uint32_t>(c)));
    }
  }
  return out;
}

std::u32string klasse(std::u32string_view zeichen) { return U"[" + escape(zeichen) + U"]"; }

std::u32string u32(std::string_view utf8) { return text::from_utf8(utf8); }
std::string u8(std::u32string_view text) { return text::to_utf8(text); }

std::u32string erstes_gross(std::u32string_view text) {
  if (text.empty()) return {};
  return text::upper(text.substr(0, 1)) + std::u32string(text.substr(1));
}

std::u32string erstes_klein(std::u32string_view text) {
  if (text.empty()) return {};
  return text::lower(text.substr(0, 1)) + std::u32string(text.substr(1));
}

std::u32string als_text(const nlohmann::ordered_json& value) {
  if (value.is_string()) return u32(value.get<std::string>());
  if (value.is_null()) return U"None";
  if (value.is_boolean()) return value.get<bool>() ? U"True" : U"False";
  return u32(value.dump());
}

bool wahr(const nlohmann::ordered_json& value) {
  if (value.is_null()) return false;
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0.0;
  if (value.is_string()) return !value.get_ref<const std::string&>().empty();
  if (value.is_array() || value.is_object()) return !value.empty();
  return true;
}

std::string zaehlzeile(std::string_view anfang, std::size_t n) {
  return std::string(anfang) + std::to_string(n) + "x)";
}

std::string namenzeile(std::string_view anfang, const std::vector<std::u32string>& namen) {
  std::string out(anfang);
  for (std::size_t i = 0; i < namen.size(); ++i) {
    if (i > 0) out += ", ";
    out += "\"" + u8(namen[i]) + "\"";
  }
  return out;
}

std::size_t ohne_leer_rechts(std::u32string_view text, std::size_t ende) {
  while (ende > 0 && ist_leer_oder_tab(text[ende - 1])) --ende;
  return ende;
}

std::size_t ohne_leer_links(std::u32string_view text, std::size_t start) {
  while (start < text.size() && ist_leer_oder_tab(text[start])) ++start;
  return start;
}

}  // namespace quorvel::textrules
