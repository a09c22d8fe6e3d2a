#pragma once

#include <nlohmann/json_fwd.hpp>

#include <exception>
#include <string>
#include <string_view>
#include <vector>

// Small helpers shared by the text rules: pattern fragments with the meaning
// the rules were written for, literal escaping and the UTF-8 boundary.
namespace quorvel::textrules {

// A word character that is neither a decimal digit nor the underscore: the
// "[^\W\d_]" of the rules (letters, and numbers such as "²" that are no digit).
inline constexpr std::u32string_view BUCHSTABE = U"[\\p{L}\\p{Nl}\\p{No}]";
// The inside of the white-space class, for classes that add further characters.
inline constexpr std::u32string_view LEERRAUM_INNEN = U"\\s\\x{1c}-\\x{1f}\\x{85}";

bool ist_buchstabe(char32_t c);  // BUCHSTABE for one character
bool ist_leer_oder_tab(char32_t c);

// The literal for use in a pattern, also inside a character class.
std::u32string escape(std::u32string_view literal);
// A character class holding exactly the given characters.
std::u32string klasse(std::u32string_view zeichen);

std::u32string u32(std::string_view utf8);
std::string u8(std::u32string_view text);

// The first character in upper (lower) case by the full mapping, the rest as is.
std::u32string erstes_gross(std::u32string_view text);
std::u32string erstes_klein(std::u32string_view text);

// Python's str() of a value the rules turn into text (a stored entry that is
// not a string).
std::u32string als_text(const nlohmann::ordered_json& value);

// Python's truth of a stored setting: false, zero, empty and null are off.
bool wahr(const nlohmann::ordered_json& value);

// Change lines: "<anfang><n>x)" and "<anfang>\"a\", \"b\"".
std::string zaehlzeile(std::string_view anfang, std::size_t n);
std::string namenzeile(std::string_view anfang, const std::vector<std::u32string>& namen);

// The step's result, or its input when the step fails: a text stage never
// loses a dictation.
template <typename Schritt>
std::u32string oder_eingabe(const std::u32string& text, Schritt schritt) {
  try {
    return schritt(text);
  } catch (const std::exception&) {
    return text;
  }
}

// Offsets of text without spaces or tabs at one end.
std::size_t ohne_leer_rechts(std::u32string_view text, std::size_t ende);
std::size_t ohne_leer_links(std::u32string_view text, std::size_t start);

}  // namespace quorvel::textrules
