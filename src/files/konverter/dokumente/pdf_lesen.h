#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// A PDF's text, page by page, through the PDF module (bin/quorvel_pdf.so,
// beside the executable), which is loaded on the first reading.
namespace quorvel::konverter::dokumente {

struct PdfLesung {
  enum class Stand {
    gelesen,         // `seiten` holds every page
    kein_dokument,   // Poppler gives no document: a missing or broken file
    geschuetzt,      // locked, and the empty password does not open it
    schloss_fehler,  // the attempt to open the lock failed (`fehler` says how)
  };
  Stand stand = Stand::gelesen;
  // Each page's text, UTF-8 as Poppler gives it; a page without text, or
  // one that failed, is empty.
  std::vector<std::string> seiten;
  std::string fehler;
};

// An error while reading, or the module cannot be loaded: to the callers the
// same as an error of the PDF library itself.
class PdfLesefehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the PDF at `pfad`. `vor_seite` runs before each page (from 0); what
// it throws ends the reading and comes out as it was thrown. Throws
// std::bad_alloc when memory ran out and PdfLesefehler as above.
PdfLesung pdf_lesen(const std::filesystem::path& pfad, const std::function<void(int)>& vor_seite = {});

// The module's file, beside the executable.
std::filesystem::path pdf_modul_pfad();

}  // namespace quorvel::konverter::dokumente
