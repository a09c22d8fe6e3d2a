#pragma once

#include "files/konverter/texte.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The document converter: readers turn plain text, Markdown, HTML, DOCX and
// the text of PDF files into one small block model, writers turn blocks into
// plain text, Markdown, HTML and DOCX. Nothing of a document is run: every
// format is only parsed for text and structure. No state between calls. May
// include core; no Qt.
namespace quorvel::konverter::dokumente {

using texte::T;

struct Lauf {
  Lauf() = default;
  Lauf(std::string text_, bool fett_ = false, bool kursiv_ = false, bool code_ = false, std::string link_ = {})
      : text(std::move(text_)), fett(fett_), kursiv(kursiv_), code(code_), link(std::move(link_)) {}

  std::string text;
  bool fett = false;
  bool kursiv = false;
  bool code = false;
  std::string link;  // empty: no link
  bool operator==(const Lauf&) const = default;
};

struct Block {
  std::string art;  // "h", "p", "li", "ol", "code", "tabelle", "bild"
  std::int64_t stufe = 0;
  std::vector<Lauf> laeufe;
  std::vector<std::vector<std::string>> zeilen;  // only for "tabelle"
  bool operator==(const Block&) const = default;

  // The runs' texts joined with nothing between them.
  std::string text() const;
};

inline constexpr std::uint64_t MAX_TEXT_BYTES = 104857600;
inline constexpr std::uint64_t MAX_XML_BYTES = 104857600;

// A paragraph of one plain run.
Block _p(std::string text);
// A table: its rows as given, the grid text (" | " between cells, a line feed
// between rows) as its one plain run, `stufe` 1 with a header row.
Block _tabelle(std::vector<std::vector<std::string>> zeilen, bool kopf);
// The placeholder of an image.
Block _bild();
// "li" and "ol".
bool ist_liste(std::string_view art);

// Text made safe as XML character data: the characters XML 1.0 may not hold
// removed, then &, < and > escaped; quotes stay.
std::string _x(std::string_view t);
// Text made safe for HTML text and attribute values (&, <, >, ", ').
std::string html_escape(std::string_view t);

// The whole text of a text file: UTF-8 after its mark (bad bytes U+FFFD),
// UTF-16 after FF FE or FE FF, else strict UTF-8 or, when one byte fails,
// Windows-1252 for the whole file. "K-ZU-GROSS" above MAX_TEXT_BYTES before
// reading; file errors pass.
std::string text_lesen(const std::filesystem::path& pfad);
// Bytes read as Windows-1252 into UTF-8; the five bytes the code page leaves
// unassigned become U+FFFD.
std::string cp1252(std::string_view b);

std::vector<Block> lies_txt(const std::filesystem::path& pfad);
std::vector<Block> lies_md(const std::filesystem::path& pfad);
std::vector<Block> lies_html(const std::filesystem::path& pfad);
std::vector<Block> lies_docx(const std::filesystem::path& pfad);
// One paragraph per page with text and the hint naming pages without any.
std::pair<std::vector<Block>, std::vector<T>> lies_pdf_mit_hinweisen(const std::filesystem::path& pfad);
std::vector<Block> lies_pdf(const std::filesystem::path& pfad);

// The runs of Markdown inline text (code, strong, emphasis, links, images).
std::vector<Lauf> _inline_md(std::string_view text);

// One run in each writer's form.
std::string _md_lauf(const Lauf& l);
std::string _html_lauf(const Lauf& l);
std::string _docx_lauf(const Lauf& l);
// A table block (at least one row) as one WordprocessingML table.
std::string _docx_tabelle(const Block& b);

void schreibe_txt(const std::vector<Block>& bloecke, const std::filesystem::path& pfad);
void schreibe_md(const std::vector<Block>& bloecke, const std::filesystem::path& pfad);
void schreibe_html(const std::vector<Block>& bloecke, const std::filesystem::path& pfad, const std::string& titel = {});
void schreibe_docx(const std::vector<Block>& bloecke, const std::filesystem::path& pfad);
// The text written to `pfad` as UTF-8, the mark first only with `bom`.
void _schreibe(const std::filesystem::path& pfad, std::string_view text, bool bom = false);

using Leser = std::function<std::vector<Block>(const std::filesystem::path&)>;
using Schreiber = std::function<void(const std::vector<Block>&, const std::filesystem::path&)>;
// By source format key and by target id, in their fixed orders.
const std::vector<std::pair<std::string, Leser>>& LESER();
const std::vector<std::pair<std::string, Schreiber>>& SCHREIBER();

// Converts one document and answers the hints: the PDF page hint, then the
// image hint. "K-NOCH-NICHT" for a pair without reader or writer, before the
// source is touched; "K-LEER" when the source gives no block.
std::vector<T> umwandeln(const std::string& quelle_format, const std::string& ziel_id,
                         const std::filesystem::path& quelle, const std::filesystem::path& ziel);

}  // namespace quorvel::konverter::dokumente
