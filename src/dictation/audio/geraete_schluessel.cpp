#include "dictation/audio/geraete_schluessel.h"

#include "core/text/chars.h"
#include "core/text/utf.h"

namespace quorvel::audio {

namespace {
bool weiss(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::string geraete_schluessel(const std::string& name) {
  const std::u32string text = text::from_utf8(name);
  std::u32string verbunden;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && weiss(text[i])) ++i;
    if (i >= text.size()) break;
    if (!verbunden.empty()) verbunden.push_back(U' ');
    while (i < text.size() && !weiss(text[i])) verbunden.push_back(text[i++]);
  }
  return text::to_utf8(text::lower(verbunden));
}

}  // namespace quorvel::audio
