#include "core/file_ops.h"
#include "core/text/chars.h"
#include "core/text/utf.h"
#include "core/text/utf8_text.h"
#include "files/konverter/dokumente/dokumente.h"
#include "files/konverter/fehler.h"

namespace quorvel::konverter::dokumente {
namespace fs = std::filesystem;

namespace {

// Windows-1252's upper half from 80 to 9F; the five unassigned bytes (81,
// 8D, 8F, 90, 9D) become U+FFFD. Our own table: the code page's usual
// library tables map those five bytes to control characters.
constexpr char32_t CP1252[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

}  // namespace

std::string cp1252(std::string_view b) {
  std::u32string s;
  s.reserve(b.size());
  for (char c : b) {
    const auto u = static_cast<unsigned char>(c);
    s.push_back(u >= 0x80 && u < 0xA0 ? CP1252[u - 0x80] : static_cast<char32_t>(u));
  }
  return text::to_utf8(s);
}

namespace {

std::string utf16(std::string_view b, bool gross_zuerst) {
  std::u16string einheiten;
  einheiten.reserve(b.size() / 2);
  for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
    const auto a = static_cast<unsigned char>(b[i]), z = static_cast<unsigned char>(b[i + 1]);
    einheiten.push_back(static_cast<char16_t>(gross_zuerst ? (a << 8 | z) : (z << 8 | a)));
  }
  std::u32string s = text::from_utf16(einheiten);
  if (b.size() % 2) s.push_back(text::REPLACEMENT);
  return text::to_utf8(s);  // unpaired surrogates become U+FFFD here
}

bool gueltiges_utf8(std::string_view b) {
  for (std::size_t i = 0; i < b.size();) {
    const auto schritt = text::utf8_step(b, i);
    if (!schritt.valid) return false;
    i += schritt.length;
  }
  return true;
}


}  // namespace

std::string text_lesen(const fs::path& pfad) {
  std::error_code ec;
  const auto groesse = fs::file_size(pfad, ec);
  if (ec) throw fs::filesystem_error("text_lesen", pfad, ec);
  if (groesse > MAX_TEXT_BYTES) {
    throw fehler::KonverterFehler(
        T("konv.m.textZuGross", "Die Textdatei ist zu groß für diese Umwandlung (mehr als 100 MB)."), "",
        "K-ZU-GROSS");
  }
  std::string b;
  if (auto e = file_ops::read(pfad, b)) throw fs::filesystem_error("text_lesen", pfad, e);
  if (b.size() > MAX_TEXT_BYTES) {  // grew after its size was taken
    throw fehler::KonverterFehler(
        T("konv.m.textZuGross", "Die Textdatei ist zu groß für diese Umwandlung (mehr als 100 MB)."), "",
        "K-ZU-GROSS");
  }
  const std::string_view v(b);
  if (v.substr(0, 3) == "\xEF\xBB\xBF") return text::repair_utf8(v.substr(3));
  if (v.substr(0, 2) == "\xFF\xFE") return utf16(v.substr(2), false);
  if (v.substr(0, 2) == "\xFE\xFF") return utf16(v.substr(2), true);
  if (gueltiges_utf8(v)) return b;
  return cp1252(v);
}

std::vector<Block> lies_txt(const fs::path& pfad) {
  const std::u32string s = text::from_utf8(text::nur_lf(text_lesen(pfad)));
  std::vector<Block> bloecke;
  auto stueck = [&](std::size_t von, std::size_t bis) {
    std::u32string_view teil(s.data() + von, bis - von);
    if (text::is_blank(teil)) return;
    while (!teil.empty() && teil.front() == U'\n') teil.remove_prefix(1);
    while (!teil.empty() && teil.back() == U'\n') teil.remove_suffix(1);
    bloecke.push_back(_p(text::to_utf8(teil)));
  };
  std::size_t anfang = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != U'\n') continue;
    // A gap: this line feed, white space, and the last line feed within it.
    std::size_t j = i + 1, letzte = std::u32string::npos;
    while (j < s.size() && text::is_space(s[j])) {
      if (s[j] == U'\n') letzte = j;
      ++j;
    }
    if (letzte == std::u32string::npos) continue;
    stueck(anfang, i);
    anfang = letzte + 1;
    i = letzte;
  }
  stueck(anfang, s.size());
  return bloecke;
}

void _schreibe(const fs::path& pfad, std::string_view text, bool bom) {
  file_ops::Writer w;
  std::error_code ec = w.open(pfad, false);
  if (!ec && bom) ec = w.write("\xEF\xBB\xBF");
  if (!ec) ec = w.write(text);
  const std::error_code zu = w.close();
  if (!ec) ec = zu;
  if (ec) throw fs::filesystem_error("schreiben", pfad, ec);
}

void schreibe_txt(const std::vector<Block>& bloecke, const fs::path& pfad) {
  std::string aus;
  for (std::size_t i = 0; i < bloecke.size(); ++i) {
    const Block& b = bloecke[i];
    if (i) aus += ist_liste(b.art) && ist_liste(bloecke[i - 1].art) ? "\n" : "\n\n";
    if (b.art == "li") {
      aus += "- " + b.text();
    } else if (b.art == "ol") {
      aus += std::to_string(b.stufe) + ". " + b.text();
    } else {
      aus += b.text();
    }
  }
  aus += '\n';
  _schreibe(pfad, aus);
}

}  // namespace quorvel::konverter::dokumente
