#include "core/text/chars.h"
#include "core/text/utf.h"
#include "files/konverter/dokumente/dokumente.h"
#include "files/konverter/dokumente/pdf_lesen.h"
#include "files/konverter/fehler.h"

namespace quorvel::konverter::dokumente {
namespace fs = std::filesystem;
using fehler::KonverterFehler;

namespace {

std::string seitentext(const std::string& roh) {
  if (roh.empty()) return {};
  std::string aus = text::nur_lf(roh);
  return text::to_utf8(text::strip(text::from_utf8(aus)));
}

KonverterFehler geschuetzt() {
  return KonverterFehler(
      T("konv.m.pdfGeschuetzt", "Dieses PDF ist mit einem Passwort geschützt. Quorvel kann es so nicht öffnen."), "",
      "K-GESCHUETZT");
}

}  // namespace

std::pair<std::vector<Block>, std::vector<T>> lies_pdf_mit_hinweisen(const fs::path& pfad) {
  std::vector<std::string> seiten;
  try {
    // A page that fails counts as one without text.
    const PdfLesung lesung = pdf_lesen(pfad);
    switch (lesung.stand) {
      case PdfLesung::Stand::gelesen:
        break;
      case PdfLesung::Stand::kein_dokument:
        // Poppler does not say why; a file we may read that it cannot open
        // is broken (an unreadable one has failed before, in detection).
        throw KonverterFehler(fehler::satz_fuer("K-DATEI-DEFEKT"), "poppler: document does not load",
                              "K-DATEI-DEFEKT");
      case PdfLesung::Stand::geschuetzt:
        throw geschuetzt();
      case PdfLesung::Stand::schloss_fehler:
        throw PdfLesefehler(lesung.fehler);
    }
    for (const std::string& roh : lesung.seiten) seiten.push_back(seitentext(roh));
  } catch (const KonverterFehler&) {
    throw;
  } catch (const std::exception&) {
    throw KonverterFehler(fehler::satz_fuer("K-DATEI-DEFEKT"), "pdf: error while reading", "K-DATEI-DEFEKT",
                          std::current_exception());
  }
  std::vector<Block> bloecke;
  std::string leer;
  for (std::size_t i = 0; i < seiten.size(); ++i) {
    if (!seiten[i].empty()) {
      bloecke.push_back(_p(seiten[i]));
    } else {
      leer += (leer.empty() ? "" : ", ") + std::to_string(i + 1);
    }
  }
  if (bloecke.empty()) {
    throw KonverterFehler(T("konv.m.pdfScan", "In diesem PDF steht kein Text, den Quorvel auslesen kann. Vermutlich ist "
                                              "es ein Scan oder ein Foto von einem Dokument."),
                          "", "K-LEER");
  }
  std::vector<T> hinweise;
  if (!leer.empty()) {
    hinweise.push_back(T("konv.h.pdfSeitenOhneText",
                         "Auf diesen Seiten steht kein auslesbarer Text (vermutlich Bilder oder Scans), sie fehlen im "
                         "Ergebnis: {seiten}.",
                         {{"seiten", leer}}));
  }
  return {std::move(bloecke), std::move(hinweise)};
}

std::vector<Block> lies_pdf(const fs::path& pfad) { return lies_pdf_mit_hinweisen(pfad).first; }

}  // namespace quorvel::konverter::dokumente
