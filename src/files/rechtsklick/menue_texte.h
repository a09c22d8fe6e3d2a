#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "files/konverter/texte.h"

// The right-click menu's words in the interface's language, read straight
// from the interface's catalogues without loading the interface: the
// installer hooks and the windowless conversion run where it does not.
namespace quorvel::rechtsklick::menue_texte {

using konverter::texte::T;

// "de-CH" and "de_ch" give "de"; none gives "".
std::string sprache_kurz(std::optional<std::string_view> sprache);
// The cascade's title; English for a language without a title of its own.
std::string titel_fuer(std::optional<std::string_view> sprache);
// The sentence in the language: its catalogue text there, else the English
// one, else its own German text; nested sentences translated first.
std::string text_fuer(const T& satz, std::optional<std::string_view> sprache, std::string_view schluessel = {});
// The user's language from the locale of the environment; "en" when none.
std::string system_sprache();

// Where the catalogues lie (the program's ui/locale); tests point it at
// their own folder. Forgets the catalogues read so far.
void katalog_ordner_setzen(std::optional<std::filesystem::path> ordner);

}  // namespace quorvel::rechtsklick::menue_texte
