#include "files/konverter/ziele_tonwerk/text_aus_bild.h"

#include "files/konverter/ziele_tonwerk/dienste.h"
#include "files/konverter/ziele_tonwerk/ziele_tonwerk.h"

#include <cerrno>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>

namespace quorvel::konverter::ziele_tonwerk {
namespace {

struct Cache {
  std::mutex schloss;
  std::map<std::string, std::shared_ptr<Texterkenner>> erkenner;
};
Cache& cache() {
  static Cache c;
  return c;
}

// The text ends with exactly one line end; every line end is CR LF, as
// Windows text files have them, whatever this system's own is.
void schreiben(const fs::path& tmp, const std::string& text) {
  std::string rein = text.substr(0, text.find_last_not_of(" \t\r\n\f\v") + 1) + "\n";
  std::string aus;
  aus.reserve(rein.size() + 64);
  for (const char c : rein) {
    if (c == '\n') aus += '\r';
    aus += c;
  }
  std::ofstream datei(tmp, std::ios::binary | std::ios::trunc);
  if (datei) datei.write(aus.data(), static_cast<std::streamsize>(aus.size()));
  datei.close();
  if (!datei) throw fs::filesystem_error("ocr text", tmp, std::error_code(errno ? errno : EIO, std::generic_category()));
}

}  // namespace

std::shared_ptr<Texterkenner> ocr_erkenner() {
  const auto d = dienste();
  const std::string ordner = d->ocr_ordner().string();
  auto& c = cache();
  std::lock_guard l(c.schloss);
  if (!c.erkenner.contains(ordner)) {
    c.erkenner.clear();
    c.erkenner[ordner] = d->texterkenner(ordner, kerne());
  }
  return c.erkenner[ordner];
}

void ocr_vergessen() {
  auto& c = cache();
  std::lock_guard l(c.schloss);
  for (auto& [ordner, e] : c.erkenner) e->schliessen();
  c.erkenner.clear();
}

std::size_t ocr_im_speicher() {
  auto& c = cache();
  std::lock_guard l(c.schloss);
  return c.erkenner.size();
}

std::vector<texte::T> text_aus_bild(const erkennung::Erkannt& e, const ziele::Ziel&, const ziele::Optionen&,
                                    const ziele::Faehigkeiten&, const fs::path& tmp,
                                    const ausfuehrung::Fortschritt& fortschritt, const fehler::Abbruch& abbruch) {
  OcrErgebnis r;
  {
    struct Vergessen {
      ~Vergessen() {
        try {
          ocr_vergessen();
        } catch (...) {
        }
      }
    } danach;
    const std::function<void(double)> melde = fortschritt.wert ? fortschritt.wert : [](double) {};
    r = ocr_erkenner()->erkenne(e.pfad, abbruch, melde);
  }
  if (r.leer()) throw fehler::KonverterFehler(t("tonwerk.m.keinText"), "", "K-KEIN-TEXT");
  schreiben(tmp, r.text);
  double summe = 0;
  int n = 0;
  for (const auto& z : r.zeilen) {
    if (z.text.find_first_not_of(" \t\r\n\f\v") == std::string::npos) continue;
    summe += z.konfidenz;
    ++n;
  }
  if (n > 0 && summe / n < 0.75) return {t("tonwerk.h.ocrUnsicher")};
  return {};
}

}  // namespace quorvel::konverter::ziele_tonwerk
