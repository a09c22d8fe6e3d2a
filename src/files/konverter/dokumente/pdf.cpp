#include "core/text/chars.h"
#include "core/text/utf.h"
#include "files/konverter/dokumente/dokumente.h"
#include "files/konverter/fehler.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <memory>
#include <mutex>

namespace quorvel::konverter::dokumente {
namespace fs = std::filesystem;
using fehler::KonverterFehler;

namespace {

// Poppler writes its complaints about broken files to stderr; our log gets
// the outcome instead.
void still(const std::string&, void*) {}

std::string seitentext(const poppler::page* seite) {
  if (!seite) return {};
  const poppler::byte_array roh = seite->text().to_utf8();
  std::string aus = text::nur_lf(std::string_view(roh.data(), roh.size()));
  return text::to_utf8(text::strip(text::from_utf8(aus)));
}

KonverterFehler geschuetzt() {
  return KonverterFehler(
      T("konv.m.pdfGeschuetzt", "Dieses PDF ist mit einem Passwort geschützt. Quorvel kann es so nicht öffnen."), "",
      "K-GESCHUETZT");
}

}  // namespace

std::pair<std::vector<Block>, std::vector<T>> lies_pdf_mit_hinweisen(const fs::path& pfad) {
  static std::once_flag einmal;
  std::call_once(einmal, [] { poppler::set_debug_error_function(still, nullptr); });
  std::vector<std::string> seiten;
  try {
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(pfad.string()));
    if (!doc) {
      // Poppler does not say why; a file we may read that it cannot open is
      // broken (an unreadable one has failed before, in detection).
      throw KonverterFehler(fehler::satz_fuer("K-DATEI-DEFEKT"), "poppler: document does not load", "K-DATEI-DEFEKT");
    }
    if (doc->is_locked() && doc->unlock("", "")) throw geschuetzt();
    for (int i = 0; i < doc->pages(); ++i) {
      try {
        std::unique_ptr<poppler::page> seite(doc->create_page(i));
        seiten.push_back(seitentext(seite.get()));
      } catch (const std::bad_alloc&) {
        throw;
      } catch (...) {
        seiten.emplace_back();  // a page that fails counts as one without text
      }
    }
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
