#include "files/konverter/fehler.h"
#include "files/konverter/tabellen/tabellen.h"

namespace quorvel::konverter::tabellen {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void noch_nicht() {
  throw fehler::KonverterFehler(T("konv.m.nochNicht", "Diese Umwandlung ist noch nicht eingebaut."), "",
                                "K-NOCH-NICHT");
}

}  // namespace

std::vector<T> umwandeln(const std::string& quelle_format, const std::string& ziel_id, const fs::path& quelle,
                         const fs::path& ziel) {
  Blaetter blaetter;
  if (quelle_format == "csv") {
    blaetter.emplace_back(quelle.stem().string(), lies_csv(quelle));
  } else if (quelle_format == "xlsx") {
    blaetter = lies_xlsx_blaetter(quelle);
  } else {
    noch_nicht();
  }
  std::vector<T> hinweise;
  const Zeilen& erste = blaetter.front().second;
  if (ziel_id == "xlsx") {
    schreibe_xlsx(erste, ziel);
  } else if (ziel_id == "csv") {
    schreibe_csv(erste, ziel);
  } else if (ziel_id == "html") {
    schreibe_html_blaetter(blaetter, ziel, quelle.stem().string());
    return hinweise;
  } else {
    noch_nicht();
  }
  if (blaetter.size() > 1) {
    std::string rest;
    for (std::size_t i = 1; i < blaetter.size(); ++i) rest += (i > 1 ? ", " : "") + blaetter[i].first;
    hinweise.push_back(T("konv.h.nurErstesBlatt",
                         "Die Excel-Datei hat {n} Tabellenblätter. Übernommen wurde nur das erste Blatt „{name}“. Die "
                         "anderen ({rest}) kommen mit, wenn du die Datei als Webseite (HTML) umwandelst.",
                         {{"n", static_cast<std::int64_t>(blaetter.size())}, {"name", blaetter.front().first}, {"rest", rest}}));
  }
  return hinweise;
}

}  // namespace quorvel::konverter::tabellen
