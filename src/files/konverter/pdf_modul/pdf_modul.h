#pragma once

// The PDF module, bin/quorvel_pdf.so: the one place that links Poppler.
// Poppler and the ten libraries it brings (NSS, its font and image
// libraries...) are mapped only once a PDF is read, not with the program.
// Its interface is plain C, so that no C++ type of Poppler's crosses it.
#include <stddef.h>

extern "C" {

// How a reading ended.
enum QuorvelPdfStand {
  QUORVEL_PDF_GELESEN = 0,         // every page was handed over
  QUORVEL_PDF_KEIN_DOKUMENT = 1,   // Poppler gives no document (a missing or broken file)
  QUORVEL_PDF_GESCHUETZT = 2,      // locked, and the empty password does not open it
  QUORVEL_PDF_SCHLOSS_FEHLER = 3,  // the attempt to open the lock failed
  QUORVEL_PDF_FEHLER = 4,          // an error while reading; its text is in `fehler`
  QUORVEL_PDF_KEIN_SPEICHER = 5,   // memory ran out
  QUORVEL_PDF_ANGEHALTEN = 6,      // `vor_seite` or `seite` asked to stop
};

// Called before page `seite` (from 0) is read; non-zero stops the reading.
typedef int (*QuorvelPdfVorSeite)(void* kontext, int seite);
// Page `seite`'s text, UTF-8 as Poppler gives it (`laenge` bytes, not
// terminated); a page Poppler gives no page or no text for comes empty.
// Non-zero stops the reading.
typedef int (*QuorvelPdfSeite)(void* kontext, int seite, const char* text, size_t laenge);

// Reads the PDF at `pfad` page by page. `fehler` (of `fehler_groesse`
// bytes, may be null) receives the text of an error, cut and terminated.
// Never throws.
typedef int (*QuorvelPdfLesen)(const char* pfad, QuorvelPdfVorSeite vor_seite, QuorvelPdfSeite seite, void* kontext,
                               char* fehler, size_t fehler_groesse);

// The module's one entry point, by this name.
#define QUORVEL_PDF_EINSTIEG "quorvel_pdf_lesen"
int quorvel_pdf_lesen(const char* pfad, QuorvelPdfVorSeite vor_seite, QuorvelPdfSeite seite, void* kontext,
                      char* fehler, size_t fehler_groesse);
}
