#include "core/text/utf8_text.h"
#include "files/konverter/dokumente/dokumente.h"
#include "files/konverter/fehler.h"

namespace quorvel::konverter::dokumente {

std::string Block::text() const {
  std::string s;
  for (const auto& l : laeufe) s += l.text;
  return s;
}

Block _p(std::string text) { return Block{"p", 0, {Lauf{std::move(text)}}, {}}; }

Block _tabelle(std::vector<std::vector<std::string>> zeilen, bool kopf) {
  std::string flach;
  for (std::size_t r = 0; r < zeilen.size(); ++r) {
    if (r) flach += '\n';
    for (std::size_t c = 0; c < zeilen[r].size(); ++c) {
      if (c) flach += " | ";
      flach += zeilen[r][c];
    }
  }
  return Block{"tabelle", kopf ? 1 : 0, {Lauf{std::move(flach)}}, std::move(zeilen)};
}

Block _bild() { return Block{"bild", 0, {Lauf{"[Bild]"}}, {}}; }

bool ist_liste(std::string_view art) { return art == "li" || art == "ol"; }

std::string _x(std::string_view t) {
  // Ill-formed bytes would make the whole part unreadable: they become U+FFFD.
  const std::string rein = text::repair_utf8(t);
  std::string aus;
  aus.reserve(rein.size());
  for (std::size_t i = 0; i < rein.size(); ++i) {
    const auto c = static_cast<unsigned char>(rein[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
    if (c == 0xEF && i + 2 < rein.size() && static_cast<unsigned char>(rein[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(rein[i + 2]) == 0xBE || static_cast<unsigned char>(rein[i + 2]) == 0xBF)) {
      i += 2;
      continue;
    }
    if (c == '&') {
      aus += "&amp;";
    } else if (c == '<') {
      aus += "&lt;";
    } else if (c == '>') {
      aus += "&gt;";
    } else {
      aus += static_cast<char>(c);
    }
  }
  return aus;
}

std::string html_escape(std::string_view t) {
  std::string aus;
  aus.reserve(t.size());
  for (char c : t) {
    switch (c) {
      case '&': aus += "&amp;"; break;
      case '<': aus += "&lt;"; break;
      case '>': aus += "&gt;"; break;
      case '"': aus += "&quot;"; break;
      case '\'': aus += "&#x27;"; break;
      default: aus += c;
    }
  }
  return aus;
}

const std::vector<std::pair<std::string, Leser>>& LESER() {
  static const std::vector<std::pair<std::string, Leser>> t = {
      {"txt", lies_txt}, {"md", lies_md}, {"html", lies_html}, {"docx", lies_docx}, {"pdf", lies_pdf}};
  return t;
}

const std::vector<std::pair<std::string, Schreiber>>& SCHREIBER() {
  static const std::vector<std::pair<std::string, Schreiber>> t = {
      {"txt", schreibe_txt},
      {"md", schreibe_md},
      {"html", [](const std::vector<Block>& b, const std::filesystem::path& p) { schreibe_html(b, p); }},
      {"docx", schreibe_docx}};
  return t;
}

namespace {

template <class F>
const F* suchen(const std::vector<std::pair<std::string, F>>& tabelle, const std::string& schluessel) {
  for (const auto& [k, f] : tabelle) {
    if (k == schluessel) return &f;
  }
  return nullptr;
}

}  // namespace

std::vector<T> umwandeln(const std::string& quelle_format, const std::string& ziel_id,
                         const std::filesystem::path& quelle, const std::filesystem::path& ziel) {
  const Leser* leser = suchen(LESER(), quelle_format);
  const Schreiber* schreiber = suchen(SCHREIBER(), ziel_id);
  if (!leser || !schreiber) {
    throw fehler::KonverterFehler(T("konv.m.nochNicht", "Diese Umwandlung ist noch nicht eingebaut."), "",
                                  "K-NOCH-NICHT");
  }
  std::vector<T> hinweise;
  std::vector<Block> bloecke;
  if (quelle_format == "pdf") {
    auto [b, h] = lies_pdf_mit_hinweisen(quelle);
    bloecke = std::move(b);
    hinweise = std::move(h);
  } else {
    bloecke = (*leser)(quelle);
  }
  if (bloecke.empty()) {
    throw fehler::KonverterFehler(
        T("konv.m.keinText", "In der Datei steht kein Text, der übernommen werden könnte."), "", "K-LEER");
  }
  if (ziel_id == "html") {
    schreibe_html(bloecke, ziel, quelle.stem().string());
  } else {
    (*schreiber)(bloecke, ziel);
  }
  std::int64_t bilder = 0;
  for (const auto& b : bloecke) bilder += b.art == "bild";
  if (bilder > 0) {
    hinweise.push_back(T("konv.h.bilderFehlen",
                         "Im Dokument waren {n} Bilder. Bilder werden nicht übernommen, an ihrer Stelle steht "
                         "„[Bild]“.",
                         {{"n", bilder}}));
  }
  return hinweise;
}

}  // namespace quorvel::konverter::dokumente
