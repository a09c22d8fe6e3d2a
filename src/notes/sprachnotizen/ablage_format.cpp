#include "notes/sprachnotizen/ablage_format.h"

#include "core/text/chars.h"
#include "core/text/utf.h"
#include "core/text/utf8_text.h"
#include "notes/sprachnotizen/ablage.h"

#include <string_view>

namespace quorvel::sprachnotizen::ablage {

namespace {

using typen::Prioritaet;
using typen::Quelle;
using typen::Status;

constexpr std::string_view MARKE = "---";
constexpr std::string_view BOM = "\xEF\xBB\xBF";
constexpr std::u32string_view ANFUEHRUNG_AM_ANFANG = U"\"'`@#[]{}&*!|>%-?:,";

bool ist_steuer(char32_t c) { return c <= 0x1f || (c >= 0x7f && c <= 0x9f); }

std::string_view ohne_zeilenende(std::string_view zeile) {
  while (!zeile.empty() && (zeile.back() == '\n' || zeile.back() == '\r')) zeile.remove_suffix(1);
  return zeile;
}

// Cut after every LF; each piece keeps it; a CR alone ends no line.
std::vector<std::string_view> von_hand_teilen(std::string_view text) {
  std::vector<std::string_view> zeilen;
  while (!text.empty()) {
    const auto lf = text.find('\n');
    const std::size_t laenge = lf == std::string_view::npos ? text.size() : lf + 1;
    zeilen.push_back(text.substr(0, laenge));
    text.remove_prefix(laenge);
  }
  return zeilen;
}

std::string ascii_klein(std::string_view s) { return text::lower_ascii(s); }

void kopfzeile(Kopf& kopf, std::string_view zeile) {
  const auto doppelpunkt = zeile.find(':');
  if (doppelpunkt == std::string_view::npos) {
    kopf.extra.emplace_back(zeile);
    return;
  }
  const std::string_view schluessel = zeile.substr(0, doppelpunkt);
  const std::string_view roh = zeile.substr(doppelpunkt + 1);
  // An indented key belongs to an entry of the foreign key above it.
  if (!schluessel.empty()) {
    const text::Utf8Step erstes = text::utf8_step(schluessel, 0);
    if (erstes.valid && text::is_space(erstes.value)) {
      kopf.extra.emplace_back(zeile);
      return;
    }
  }
  if (schluessel == "titel" && !kopf.titel) {
    kopf.titel = wert_lesen(roh);
  } else if (schluessel == "prioritaet" && !kopf.prioritaet) {
    const auto zahl = u8(wert_lesen(roh));
    const auto stufe = zahl ? typen::aus_zahl(*zahl) : std::nullopt;
    if (stufe) {
      kopf.prioritaet = stufe;
    } else {
      kopf.extra.emplace_back(zeile);
    }
  } else if (schluessel == "status" && !kopf.status) {
    kopf.status = ascii_klein(wert_lesen(roh)) == "erledigt" ? Status::ERLEDIGT : Status::OFFEN;
  } else if (schluessel == "quelle" && !kopf.quelle) {
    kopf.quelle = typen::lesen(wert_lesen(roh));
  } else if (schluessel == "erstellt" && !kopf.erstellt) {
    kopf.erstellt = wert_lesen(roh);
  } else {
    kopf.extra.emplace_back(zeile);
  }
}

}  // namespace

bool braucht_anfuehrung(std::string_view einzeilig) {
  if (einzeilig.empty()) return true;
  const std::u32string z = text::from_utf8(einzeilig);
  if (text::is_space(z.front()) || text::is_space(z.back())) return true;
  if (ANFUEHRUNG_AM_ANFANG.find(z.front()) != std::u32string_view::npos) return true;
  if (einzeilig.find(": ") != std::string_view::npos || einzeilig.find(" #") != std::string_view::npos) return true;
  if (z.back() == U':') return true;
  for (char32_t c : z) {
    if (ist_steuer(c) || c == U'\\') return true;
  }
  return false;
}

std::string wert_schreiben(std::string_view wert) {
  std::string einzeilig(wert);
  for (char& c : einzeilig) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  if (!braucht_anfuehrung(einzeilig)) return einzeilig;
  std::string out = "\"";
  for (char c : einzeilig) {
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string wert_lesen(std::string_view roh) {
  const std::string_view v = text::strip_utf8(roh);
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
    const std::string_view innen = v.substr(1, v.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < innen.size(); ++i) {
      const char c = innen[i];
      if (c != '\\' || i + 1 == innen.size()) {
        out += c;
        continue;
      }
      const char naechstes = innen[i + 1];
      switch (naechstes) {
        case '"':
          out += '"';
          ++i;
          break;
        case '\\':
          out += '\\';
          ++i;
          break;
        case 'n':
          out += '\n';
          ++i;
          break;
        case 't':
          out += '\t';
          ++i;
          break;
        default:
          // Both characters stay; the next one is copied on the next round.
          out += '\\';
          break;
      }
    }
    return out;
  }
  if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') {
    const std::string_view innen = v.substr(1, v.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < innen.size(); ++i) {
      out += innen[i];
      if (innen[i] == '\'' && i + 1 < innen.size() && innen[i + 1] == '\'') ++i;
    }
    return out;
  }
  return std::string(v);
}

std::optional<int> u8(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  if (text.size() > 3) return std::nullopt;
  const int wert = std::stoi(std::string(text));
  if (wert > 255) return std::nullopt;
  return wert;
}

std::string inhalt_bauen(const Notiz& n, const std::vector<std::string>& extra) {
  std::string out;
  out.reserve(n.text.size() + n.titel.size() + 128);
  out += "---\n";
  out += "titel: " + wert_schreiben(n.titel) + "\n";
  out += "prioritaet: " + std::to_string(typen::zahl(n.prioritaet)) + "\n";
  out += "status: " + std::string(typen::wert(n.status)) + "\n";
  out += "erstellt: " + wert_schreiben(n.erstellt) + "\n";
  out += "quelle: " + std::string(typen::wert(n.quelle)) + "\n";
  for (const auto& zeile : extra) out += zeile + "\n";
  out += "---\n\n";
  out += n.text;
  return out;
}

std::optional<Zerlegt> zerlegen(std::string_view inhalt) {
  if (inhalt.substr(0, BOM.size()) == BOM) inhalt.remove_prefix(BOM.size());
  const auto zeilen = von_hand_teilen(inhalt);
  if (zeilen.empty() || ohne_zeilenende(zeilen.front()) != MARKE) return std::nullopt;
  std::size_t verbraucht = zeilen.front().size();
  Zerlegt z;
  bool geschlossen = false;
  for (std::size_t i = 1; i < zeilen.size(); ++i) {
    verbraucht += zeilen[i].size();
    const std::string_view zeile = ohne_zeilenende(zeilen[i]);
    if (zeile == MARKE) {
      geschlossen = true;
      break;
    }
    kopfzeile(z.kopf, zeile);
  }
  if (!geschlossen) return std::nullopt;
  std::string_view rest = inhalt.substr(verbraucht);
  if (rest.substr(0, 2) == "\r\n") {
    rest.remove_prefix(2);
  } else if (rest.substr(0, 1) == "\n") {
    rest.remove_prefix(1);
  }
  z.text = std::string(rest);
  return z;
}

Notiz aus_text(const NotizId& id, std::string_view inhalt, const std::string& erstellt_ersatz) {
  std::string stamm = id;
  if (stamm.size() >= 3 && (stamm.ends_with(".md") || stamm.ends_with(".MD"))) stamm.resize(stamm.size() - 3);
  auto z = zerlegen(inhalt);
  if (z && z->kopf.titel && z->kopf.prioritaet) {
    return Notiz{id,
                 std::move(*z->kopf.titel),
                 *z->kopf.prioritaet,
                 z->kopf.status.value_or(Status::OFFEN),
                 z->kopf.quelle.value_or(Quelle::SPRACHE),
                 z->kopf.erstellt ? std::move(*z->kopf.erstellt) : erstellt_ersatz,
                 std::move(z->text),
                 true};
  }
  return Notiz{id, stamm, typen::PRIORITAET_STANDARD, Status::OFFEN, Quelle::SPRACHE, erstellt_ersatz,
               std::string(inhalt), false};
}

Notiz neu(const std::string& titel, Prioritaet prioritaet, Quelle quelle, const std::string& text) {
  return Notiz{"", titel, prioritaet, Status::OFFEN, quelle, jetzt_iso(), text, true};
}

std::string ohne_md(std::string_view id) {
  if (id.ends_with(".md")) id.remove_suffix(3);
  return std::string(id);
}

}  // namespace quorvel::sprachnotizen::ablage
