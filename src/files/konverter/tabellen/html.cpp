#include "files/konverter/dokumente/dokumente.h"
#include "files/konverter/tabellen/tabellen.h"

#include <stdexcept>

namespace quorvel::konverter::tabellen {
namespace fs = std::filesystem;
using dokumente::html_escape;

std::string _html_tabelle(const Zeilen& zeilen) {
  if (zeilen.empty()) throw std::invalid_argument("html table without a header row");
  std::string aus = "<table>\n<thead><tr>";
  for (const auto& c : zeilen.front()) aus += "<th>" + html_escape(c) + "</th>";
  aus += "</tr></thead>\n<tbody>\n";
  for (std::size_t r = 1; r < zeilen.size(); ++r) {
    if (r > 1) aus += '\n';
    aus += "<tr>";
    for (const auto& c : zeilen[r]) aus += "<td>" + html_escape(c) + "</td>";
    aus += "</tr>";
  }
  return aus + "\n</tbody>\n</table>\n";
}

void schreibe_html_blaetter(const Blaetter& blaetter, const fs::path& pfad, const std::string& titel) {
  std::string teile;
  for (const auto& [name, zeilen] : blaetter) {
    if (blaetter.size() > 1) teile += "<h2>" + html_escape(name) + "</h2>\n";
    teile += _html_tabelle(zeilen);
  }
  dokumente::_schreibe(pfad, "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                                 html_escape(titel) +
                                 "</title>\n<style>table{border-collapse:collapse}td,th{border:1px solid "
                                 "#bbb;padding:4px 8px;text-align:left}</style>\n</head>\n<body>\n" +
                                 teile + "</body>\n</html>\n");
}

void schreibe_html(const Zeilen& zeilen, const fs::path& pfad, const std::string& titel) {
  schreibe_html_blaetter({{titel, zeilen}}, pfad, titel);
}

}  // namespace quorvel::konverter::tabellen
