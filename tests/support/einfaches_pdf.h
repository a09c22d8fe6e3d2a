#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace quorvel::testing {

// A PDF of pages with the given texts (empty: a page without text), built
// here with one Helvetica line per page.
inline std::string einfaches_pdf(const std::vector<std::string>& seiten) {
  std::string aus = "%PDF-1.4\n";
  std::vector<std::size_t> stellen;
  auto objekt = [&](const std::string& t) {
    stellen.push_back(aus.size());
    aus += std::to_string(stellen.size()) + " 0 obj\n" + t + "\nendobj\n";
  };
  const std::size_t n = seiten.size();
  std::string kinder;
  for (std::size_t i = 0; i < n; ++i) kinder += std::to_string(4 + 2 * i) + " 0 R ";
  objekt("<< /Type /Catalog /Pages 2 0 R >>");
  objekt("<< /Type /Pages /Kids [" + kinder + "] /Count " + std::to_string(n) + " >>");
  objekt("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (std::size_t i = 0; i < n; ++i) {
    objekt("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
           std::to_string(5 + 2 * i) + " 0 R >>");
    const std::string inhalt = seiten[i].empty() ? "" : "BT /F1 12 Tf 20 200 Td (" + seiten[i] + ") Tj ET";
    objekt("<< /Length " + std::to_string(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream");
  }
  const std::size_t xref = aus.size();
  aus += "xref\n0 " + std::to_string(stellen.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t s : stellen) {
    char z[32];
    std::snprintf(z, sizeof z, "%010zu 00000 n \n", s);
    aus += z;
  }
  return aus + "trailer\n<< /Size " + std::to_string(stellen.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
}

}  // namespace quorvel::testing
