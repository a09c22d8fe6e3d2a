#include "files/konverter/pdf_modul/pdf_modul.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>

namespace {

// Poppler writes its complaints about broken files to stderr; the program's
// log gets the outcome instead.
void still(const std::string&, void*) {}

void fehler_schreiben(char* fehler, size_t groesse, const char* text) {
  if (fehler == nullptr || groesse == 0) return;
  std::strncpy(fehler, text, groesse - 1);
  fehler[groesse - 1] = '\0';
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int quorvel_pdf_lesen(const char* pfad, QuorvelPdfVorSeite vor_seite,
                                                                       QuorvelPdfSeite seite, void* kontext,
                                                                       char* fehler, size_t fehler_groesse) {
  fehler_schreiben(fehler, fehler_groesse, "");
  try {
    static std::once_flag einmal;
    std::call_once(einmal, [] { poppler::set_debug_error_function(still, nullptr); });
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(pfad));
    if (!doc) return QUORVEL_PDF_KEIN_DOKUMENT;
    if (doc->is_locked()) {
      bool noch_zu = true;
      try {
        noch_zu = doc->unlock("", "");  // the new locked state
      } catch (const std::bad_alloc&) {
        return QUORVEL_PDF_KEIN_SPEICHER;
      } catch (const std::exception& e) {
        fehler_schreiben(fehler, fehler_groesse, e.what());
        return QUORVEL_PDF_SCHLOSS_FEHLER;
      } catch (...) {
        return QUORVEL_PDF_SCHLOSS_FEHLER;
      }
      if (noch_zu) return QUORVEL_PDF_GESCHUETZT;
    }
    for (int i = 0; i < doc->pages(); ++i) {
      if (vor_seite && vor_seite(kontext, i) != 0) return QUORVEL_PDF_ANGEHALTEN;
      poppler::byte_array roh;
      try {
        std::unique_ptr<poppler::page> s(doc->create_page(i));
        if (s) roh = s->text().to_utf8();
      } catch (const std::bad_alloc&) {
        throw;
      } catch (...) {
        roh.clear();  // a page that fails reads as one without text
      }
      if (seite && seite(kontext, i, roh.data(), roh.size()) != 0) return QUORVEL_PDF_ANGEHALTEN;
    }
    return QUORVEL_PDF_GELESEN;
  } catch (const std::bad_alloc&) {
    return QUORVEL_PDF_KEIN_SPEICHER;
  } catch (const std::exception& e) {
    fehler_schreiben(fehler, fehler_groesse, e.what());
    return QUORVEL_PDF_FEHLER;
  } catch (...) {
    fehler_schreiben(fehler, fehler_groesse, "unknown error");
    return QUORVEL_PDF_FEHLER;
  }
}
