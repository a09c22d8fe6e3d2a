#include "discord/bot_kern/fehler.h"

#include "core/text/regex.h"
#include "core/text/utf.h"

namespace quorvel::discord_bot::fehler {
namespace {

// Three dot-joined runs as a Discord bot key has them; found anywhere, also
// inside a longer run.
const text::Regex& schluessel_muster() {
  static const text::Regex muster(U"[A-Za-z0-9_\\-]{18,}\\.[A-Za-z0-9_\\-]{4,}\\.[A-Za-z0-9_\\-]{18,}");
  return muster;
}

// A whole word of long ASCII letters and digits; the word's edges are those
// of letters and digits of any script and the underscore, so a token glued
// to an "é" is part of a longer word and stays.
const text::Regex& lang_muster() {
  static const text::Regex muster(text::perl_pattern(U"\\b[A-Za-z0-9]{32,}\\b"));
  return muster;
}

}  // namespace

std::string ohne_schluessel(std::string_view eingabe) noexcept {
  try {
    std::u32string text = text::from_utf8(eingabe);
    text = schluessel_muster().substitute(text, U"[Schlüssel entfernt]");
    text = lang_muster().substitute(text, U"[entfernt]");
    return text::to_utf8(text);
  } catch (...) {
    return "[entfernt]";
  }
}

DiscordBotFehler::DiscordBotFehler(std::string_view code, std::string_view text)
    : std::runtime_error(ohne_schluessel(text)), code_(code), text_(what()) {}

DiscordBotFehler::DiscordBotFehler(long long code, std::string_view text)
    : DiscordBotFehler(std::to_string(code), text) {}

}  // namespace quorvel::discord_bot::fehler
