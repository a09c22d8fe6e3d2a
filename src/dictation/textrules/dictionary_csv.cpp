#include "dictation/textrules/dictionary_csv.h"

#include <array>

#include "core/text/utf.h"

namespace quorvel::dictionary::csv {
namespace {

bool muss_quoten(std::string_view feld) { return feld.find_first_of(",\"\r\n") != std::string_view::npos; }

}  // namespace

std::string zeile(const std::vector<std::string>& felder) {
  std::string out;
  for (std::size_t i = 0; i < felder.size(); ++i) {
    if (i > 0) out += ',';
    if (!muss_quoten(felder[i])) {
      out += felder[i];
      continue;
    }
    out += '"';
    for (char c : felder[i]) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    out += '"';
  }
  return out + "\r\n";
}

// True at a record's end (consumed) or at the text's end.
bool Leser::zeilenende() {
  if (pos_ >= text_.size()) return true;
  if (text_[pos_] == '\n') {
    ++pos_;
    return true;
  }
  if (text_.substr(pos_, 2) == "\r\n") {
    pos_ += 2;
    return true;
  }
  return false;
}

Leser::Satz Leser::kaputt() {
  const std::size_t lf = text_.find('\n', pos_);
  pos_ = lf == std::string_view::npos ? text_.size() : lf + 1;
  return {.lesbar = false, .felder = {}};
}

bool Leser::feld_gequotet(std::string& feld) {
  ++pos_;
  while (true) {
    const std::size_t q = text_.find('"', pos_);
    if (q == std::string_view::npos) {
      pos_ = text_.size();  // a quoted field that never closes takes the rest with it
      return false;
    }
    feld.append(text_.substr(pos_, q - pos_));
    pos_ = q + 1;
    if (pos_ < text_.size() && text_[pos_] == '"') {
      feld += '"';
      ++pos_;
      continue;
    }
    return pos_ >= text_.size() || text_[pos_] == ',' || text_[pos_] == '\n' ||
           text_.substr(pos_, 2) == "\r\n";
  }
}

bool Leser::feld_roh(std::string& feld) {
  const std::size_t ende = std::min(text_.find_first_of(",\n", pos_), text_.size());
  std::string_view roh = text_.substr(pos_, ende - pos_);
  if (roh.ends_with('\r') && ende < text_.size() && text_[ende] == '\n') roh.remove_suffix(1);
  if (roh.find_first_of("\"\r") != std::string_view::npos) return false;
  feld.assign(roh);
  pos_ += roh.size();
  return true;
}

std::optional<Leser::Satz> Leser::naechster() {
  if (pos_ >= text_.size()) return std::nullopt;
  Satz satz;
  if (zeilenende()) return satz;
  while (true) {
    std::string feld;
    const bool gut = pos_ < text_.size() && text_[pos_] == '"' ? feld_gequotet(feld) : feld_roh(feld);
    if (!gut) return kaputt();
    satz.felder.push_back(std::move(feld));
    if (zeilenende()) return satz;
    ++pos_;  // the comma
  }
}

namespace {

// Windows-1252 at 0x80..0x9F; 0 marks the five bytes it leaves undefined.
constexpr std::array<char16_t, 32> CP1252 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::optional<std::string> als_cp1252(std::string_view roh) {
  std::u32string out;
  out.reserve(roh.size());
  for (unsigned char b : roh) {
    const char32_t c = b >= 0x80 && b <= 0x9F ? CP1252[b - 0x80] : b;
    if (c == 0 && b != 0) return std::nullopt;
    out += c;
  }
  return text::to_utf8(out);
}

std::optional<std::string> als_utf8(std::string_view roh) {
  if (roh.starts_with("\xEF\xBB\xBF")) roh.remove_prefix(3);
  std::string out = text::to_utf8(text::from_utf8(roh));
  if (out != roh) return std::nullopt;
  return out;
}

std::optional<std::string> als_utf16(std::string_view roh) {
  if (roh.size() % 2 != 0) return std::nullopt;
  const bool le = roh.starts_with("\xFF\xFE");
  std::u32string out;
  for (std::size_t i = 2; i < roh.size(); i += 2) {
    const auto b0 = static_cast<unsigned char>(roh[i]), b1 = static_cast<unsigned char>(roh[i + 1]);
    const char32_t e = le ? (b1 << 8 | b0) : (b0 << 8 | b1);
    out += e;
  }
  std::u32string paare;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const char32_t c = out[i];
    if (c >= 0xDC00 && c <= 0xDFFF) return std::nullopt;
    if (c < 0xD800 || c > 0xDBFF) {
      paare += c;
      continue;
    }
    if (i + 1 >= out.size() || out[i + 1] < 0xDC00 || out[i + 1] > 0xDFFF) return std::nullopt;
    paare += 0x10000 + ((c - 0xD800) << 10) + (out[++i] - 0xDC00);
  }
  return text::to_utf8(paare);
}

}  // namespace

std::string dekodieren(std::string_view roh) {
  if (roh.starts_with("\xFF\xFE") || roh.starts_with("\xFE\xFF")) {
    if (auto t = als_utf16(roh)) return *t;
  }
  if (auto t = als_utf8(roh)) return *t;
  if (auto t = als_cp1252(roh)) return *t;
  return text::to_utf8(text::from_utf8(roh));
}

}  // namespace quorvel::dictionary::csv
