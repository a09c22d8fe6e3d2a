#pragma once

#include "notes/sprachnotizen/typen.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The one file format of a note: a front-matter header and the text. The
// reader takes what outside Markdown editors write (a byte-order mark, CRLF,
// quoted values, keys of their own) and never fails; lines it does not know
// travel unchanged, so a rewrite keeps them. Texts are UTF-8 throughout.
namespace quorvel::sprachnotizen::ablage {

using typen::Notiz;
using typen::NotizId;

// The header as the reader found it; absent fields stayed absent.
struct Kopf {
  std::optional<std::string> titel;
  std::optional<typen::Prioritaet> prioritaet;
  std::optional<typen::Status> status;
  std::optional<typen::Quelle> quelle;
  std::optional<std::string> erstellt;
  std::vector<std::string> extra;  // foreign lines without their line ends, in file order
};

struct Zerlegt {
  Kopf kopf;
  std::string text;
};

// The file text of `n` with `extra` as foreign header lines after the known ones.
std::string inhalt_bauen(const Notiz& n, const std::vector<std::string>& extra);
inline std::string als_text(const Notiz& n) { return inhalt_bauen(n, {}); }

// The header and the text after it; none when the content has no complete header.
std::optional<Zerlegt> zerlegen(std::string_view inhalt);

// The note the content describes; content that is no note gives the
// fallback (titled after the file, the whole content as text, lesbar false).
Notiz aus_text(const NotizId& id, std::string_view inhalt, const std::string& erstellt_ersatz);

// A fresh note without a file: no id, open, created now.
Notiz neu(const std::string& titel, typen::Prioritaet prioritaet, typen::Quelle quelle, const std::string& text);

// Seconds since the epoch in the time-stamp form of local time; values the
// calendar cannot hold become the epoch.
std::string iso_aus_unix(long long sekunden);

// The id without a final lower-case ".md".
std::string ohne_md(std::string_view id);

// The value rules of the header, for the tests and the cloud's own lines.
std::string wert_schreiben(std::string_view wert);
bool braucht_anfuehrung(std::string_view einzeilig);
std::string wert_lesen(std::string_view roh);
// A priority's digits: optional '+', ASCII digits, at most 255.
std::optional<int> u8(std::string_view text);

}  // namespace quorvel::sprachnotizen::ablage
