#include "files/konverter/dokumente/pdf_lesen.h"

#include <array>
#include <exception>
#include <new>

#include "files/konverter/pdf_modul/pdf_modul.h"
#include "platform/nachladen.h"
#include "platform/process.h"

namespace quorvel::konverter::dokumente {
namespace fs = std::filesystem;

namespace {

struct Kontext {
  const std::function<void(int)>* vor_seite;
  std::vector<std::string>* seiten;
  std::exception_ptr ausnahme;  // what a callback threw, carried over the module
};

int vor(void* k, int seite) {
  auto* kontext = static_cast<Kontext*>(k);
  try {
    if (*kontext->vor_seite) (*kontext->vor_seite)(seite);
    return 0;
  } catch (...) {
    kontext->ausnahme = std::current_exception();
    return 1;
  }
}

int seite_nehmen(void* k, int, const char* text, size_t laenge) {
  auto* kontext = static_cast<Kontext*>(k);
  try {
    kontext->seiten->emplace_back(text, laenge);
    return 0;
  } catch (...) {
    kontext->ausnahme = std::current_exception();
    return 1;
  }
}

QuorvelPdfLesen einstieg() {
  // Looked up once: the module stays loaded for the rest of the run.
  static const QuorvelPdfLesen lesen = [] {
    const fs::path modul = pdf_modul_pfad();
    return modul.empty() ? nullptr
                         : reinterpret_cast<QuorvelPdfLesen>(platform::nachgeladen(modul.c_str(), QUORVEL_PDF_EINSTIEG));
  }();
  return lesen;
}

}  // namespace

fs::path pdf_modul_pfad() {
  const fs::path exe = platform::own_executable();
  return exe.empty() ? fs::path() : exe.parent_path() / "quorvel_pdf.so";
}

PdfLesung pdf_lesen(const fs::path& pfad, const std::function<void(int)>& vor_seite) {
  const QuorvelPdfLesen lesen = einstieg();
  if (lesen == nullptr) throw PdfLesefehler("the PDF module cannot be loaded");
  PdfLesung l;
  Kontext kontext{&vor_seite, &l.seiten, nullptr};
  std::array<char, 512> fehler{};
  const int stand = lesen(pfad.c_str(), &vor, &seite_nehmen, &kontext, fehler.data(), fehler.size());
  switch (stand) {
    case QUORVEL_PDF_GELESEN:
      return l;
    case QUORVEL_PDF_KEIN_DOKUMENT:
      l.stand = PdfLesung::Stand::kein_dokument;
      return l;
    case QUORVEL_PDF_GESCHUETZT:
      l.stand = PdfLesung::Stand::geschuetzt;
      return l;
    case QUORVEL_PDF_SCHLOSS_FEHLER:
      l.stand = PdfLesung::Stand::schloss_fehler;
      l.fehler = fehler.data();
      return l;
    case QUORVEL_PDF_KEIN_SPEICHER:
      throw std::bad_alloc();
    case QUORVEL_PDF_ANGEHALTEN:
      if (kontext.ausnahme) std::rethrow_exception(kontext.ausnahme);
      throw PdfLesefehler("the PDF reading stopped");
    default:
      throw PdfLesefehler(fehler[0] != '\0' ? fehler.data() : "error while reading the PDF");
  }
}

}  // namespace quorvel::konverter::dokumente
