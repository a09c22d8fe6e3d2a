#include "files/tonwerk/vorlesen.h"

#include "core/text/chars.h"
#include "core/text/regex.h"
#include "core/text/utf.h"
#include "files/konverter/dokumente/dokumente.h"
#include "files/konverter/dokumente/pdf_lesen.h"
#include "files/konverter/fehler.h"
#include "files/konverter/ziele_tonwerk/dienste.h"
#include "files/tonwerk/ocr_erkenner.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <mutex>
#include <optional>
#include <typeinfo>

namespace quorvel::tonwerk::vorlesen {

namespace {

namespace fs = std::filesystem;
namespace zt = konverter::ziele_tonwerk;
using zt::VorlesenNichtBereit;

const text::Regex& muster(std::u32string_view python) { return text::Regex::cached(text::perl_pattern(python)); }

std::size_t laenge(const std::string& s) { return text::from_utf8(s).size(); }

std::u32string einzeilig(std::u32string_view t) {
  return std::u32string(text::strip(muster(U"\\s+").substitute(t, U" ")));
}

}  // namespace

std::vector<std::string> absaetze(std::string_view roh) {
  std::u32string eins;
  {
    const std::u32string u = text::from_utf8(roh);
    for (std::size_t i = 0; i < u.size(); ++i) {
      if (u[i] == U'\r') {
        eins.push_back(U'\n');
        if (i + 1 < u.size() && u[i + 1] == U'\n') ++i;
      } else if (u[i] != U'\u00AD') {
        eins.push_back(u[i]);
      }
    }
  }
  std::vector<std::string> aus;
  for (const std::u32string& block : muster(UR"(\n\s*\n)").split(eins)) {
    std::u32string absatz;
    std::size_t a = 0;
    for (;;) {
      const std::size_t e = block.find(U'\n', a);
      const std::u32string_view zeile =
          text::strip(std::u32string_view(block).substr(a, e == std::u32string::npos ? std::u32string::npos : e - a));
      if (!zeile.empty()) {
        const bool trennung = absatz.size() >= 2 && absatz.back() == U'-' && text::is_letter(absatz[absatz.size() - 2]) &&
                              text::is_lower(zeile.front());
        if (trennung) {
          absatz.pop_back();
          absatz.append(zeile);
        } else {
          if (!absatz.empty()) absatz.push_back(U' ');
          absatz.append(zeile);
        }
      }
      if (e == std::u32string::npos) break;
      a = e + 1;
    }
    const std::u32string sauber = einzeilig(absatz);
    if (!sauber.empty()) aus.push_back(text::to_utf8(sauber));
  }
  return aus;
}

std::vector<Teil> sprechbar(const std::vector<Teil>& teile) {
  std::vector<Teil> aus;
  for (const Teil& t : teile) {
    const std::u32string u = text::from_utf8(t.text);
    if (std::any_of(u.begin(), u.end(), [](char32_t c) { return text::is_alnum(c); })) aus.push_back(t);
  }
  return aus;
}

std::vector<Teil> dokument_teile(const fs::path& pfad, const std::string& format, const Abbruch* abbruch) {
  namespace dok = konverter::dokumente;
  if (format == "pdf") return _pdf_text(pfad, abbruch);
  std::vector<Teil> teile;
  if (format == "txt") {
    for (auto& a : absaetze(dok::text_lesen(pfad))) teile.push_back({"absatz", std::move(a)});
    return teile;
  }
  std::vector<dok::Block> bloecke;
  if (format == "md") {
    bloecke = dok::lies_md(pfad);
  } else if (format == "docx") {
    bloecke = dok::lies_docx(pfad);
  } else if (format == "html") {
    bloecke = dok::lies_html(pfad);
  } else {
    throw VorlesenNichtBereit("format_unbekannt", format);
  }
  for (const dok::Block& b : bloecke) {
    const std::u32string t = einzeilig(text::from_utf8(b.text()));
    if (t.empty()) continue;
    teile.push_back({b.art == "h" ? "kapitel" : "absatz", text::to_utf8(t)});
  }
  return teile;
}

std::vector<Teil> _pdf_text(const fs::path& pfad, const Abbruch* abbruch) {
  return _pdf_text(pfad, [abbruch](int) {
    if (abbruch) abbruch->pruefen();
  });
}

std::vector<Teil> _pdf_text(const fs::path& pfad, const std::function<void(int)>& vor_seite) {
  std::vector<std::string> seiten;
  try {
    // A page that fails reads as one without text.
    namespace dok = konverter::dokumente;
    dok::PdfLesung lesung = dok::pdf_lesen(pfad, vor_seite);
    switch (lesung.stand) {
      case dok::PdfLesung::Stand::gelesen:
        break;
      // Poppler gives no document for a missing file as for a broken one.
      case dok::PdfLesung::Stand::kein_dokument:
        throw VorlesenNichtBereit("pdf_defekt", "poppler::document");
      // A locked document tells nothing else (not even that it is encrypted).
      case dok::PdfLesung::Stand::geschuetzt:
        throw VorlesenNichtBereit("pdf_geschuetzt");
      case dok::PdfLesung::Stand::schloss_fehler:
        try {
          throw dok::PdfLesefehler(lesung.fehler);
        } catch (...) {
          std::throw_with_nested(VorlesenNichtBereit("pdf_geschuetzt"));
        }
    }
    seiten = std::move(lesung.seiten);
  } catch (const VorlesenNichtBereit&) {
    throw;
  } catch (const konverter::fehler::KonverterAbbruch&) {
    throw;
  } catch (const std::exception& e) {
    std::throw_with_nested(VorlesenNichtBereit("pdf_defekt", typeid(e).name()));
  }
  std::vector<Teil> teile;
  for (const std::string& s : seiten)
    for (auto& a : absaetze(s)) teile.push_back({"absatz", std::move(a)});
  return teile;
}

namespace {

struct Sprachliste {
  const char* code;
  std::vector<std::u32string> woerter;
  std::u32string sonder;
};

std::vector<std::u32string> liste(std::u32string_view w) {
  std::vector<std::u32string> aus;
  for (std::size_t a = 0; a < w.size();) {
    const std::size_t e = std::min(w.find(U' ', a), w.size());
    aus.emplace_back(w.substr(a, e - a));
    a = e + 1;
  }
  return aus;
}

const std::vector<Sprachliste>& SPRACHEN() {
  static const std::vector<Sprachliste> s = {
      {"de",
       liste(U"der die das und ist nicht ein eine mit von zu den dem auf für auch sich im es sie ich wir wird sind "
             U"oder aber wie nach bei dass wenn noch nur über zum zur einen einer kann haben wurde"),
       U"äöüß"},
      {"en",
       liste(U"the and of to in is that for it with as was on are this be at or by from have not you which but "
             U"they all can will their one more has an if"),
       U""},
      {"fr",
       liste(U"le la les des et est un une que pour dans qui sur pas plus par avec ce il elle nous vous sont au aux "
             U"ne se mais comme ou"),
       U"éèêàçùôî"},
      {"es",
       liste(U"el la los las de que y en un una es por con para no se su al lo como más pero sus le ya o este sí "
             U"porque esta entre"),
       U"ñ¿¡áíóú"},
      {"it",
       liste(U"il lo la gli le di che e un una è per con non si su al come più ma suo sua da in del della sono "
             U"questo anche"),
       U"àèéìòù"},
      {"pt",
       liste(U"o a os as de que e em um uma é para com não se por mais mas como foi ao ele ela seu sua ou também "
             U"são"),
       U"ãõçáéíóú"},
      {"nl", liste(U"de het een en van is dat niet op te voor met zijn ook aan er maar om bij dan nog wordt naar uit door"),
       U"ëï"},
  };
  return s;
}

}  // namespace

std::string sprache_erkennen(std::string_view text_utf8, const std::string& standard) {
  const std::u32string klein = text::lower(text::from_utf8(text_utf8));
  std::vector<std::u32string> woerter;
  for (const auto& m : muster(U"[\\p{L}\\p{Nl}\\p{No}]+").find_all(klein)) {
    if (woerter.size() >= 3000) break;
    woerter.emplace_back(m.str());
  }
  if (woerter.size() < 4) return standard;
  const auto& sprachen = SPRACHEN();
  std::vector<double> punkte(sprachen.size(), 0.0);
  for (const auto& w : woerter)
    for (std::size_t i = 0; i < sprachen.size(); ++i)
      if (std::find(sprachen[i].woerter.begin(), sprachen[i].woerter.end(), w) != sprachen[i].woerter.end())
        punkte[i] += 1.0;
  const std::u32string_view anfang = std::u32string_view(klein).substr(0, 4000);
  for (std::size_t i = 0; i < sprachen.size(); ++i) {
    if (sprachen[i].sonder.empty()) continue;
    const auto n = std::count_if(anfang.begin(), anfang.end(), [&](char32_t c) {
      return sprachen[i].sonder.find(c) != std::u32string::npos;
    });
    punkte[i] += 0.3 * std::sqrt(static_cast<double>(n));
  }
  std::size_t beste = 0;
  for (std::size_t i = 1; i < punkte.size(); ++i)
    if (punkte[i] > punkte[beste]) beste = i;
  if (punkte[beste] < 2.0 || punkte[beste] < 0.04 * static_cast<double>(woerter.size())) return standard;
  return sprachen[beste].code;
}

namespace {

const text::Regex& SATZENDE() {
  return muster(
      UR"((?<!Mr\.)(?<!Mrs\.)(?<!Ms\.)(?<!Dr\.)(?<!Prof\.)(?<!Sr\.)(?<!Jr\.)(?<!Ph\.D\.)(?<!etc\.)(?<!e\.g\.)(?<!i\.e\.)(?<!vs\.)(?<!Inc\.)(?<!Ltd\.)(?<!Co\.)(?<!Corp\.)(?<!St\.)(?<!Ave\.)(?<!Blvd\.)(?<!\b[A-Z]\.)(?<=[.!?])\s+)");
}

std::vector<std::u32string> absatz_saetze(std::u32string_view absatz) {
  std::vector<std::u32string> aus;
  for (auto& s : SATZENDE().split(absatz))
    if (!s.empty()) aus.push_back(std::move(s));
  return aus;
}

std::vector<std::u32string> absatz_bloecke(const std::string& text) {
  const std::u32string u = text::from_utf8(text);
  std::vector<std::u32string> aus;
  for (const auto& a : muster(UR"(\n\s*\n)").split(text::strip(u))) {
    const std::u32string_view s = text::strip(a);
    if (!s.empty()) aus.emplace_back(s);
  }
  return aus;
}

}  // namespace

std::vector<std::string> saetze(const std::string& text, const std::string&) {
  std::vector<std::string> aus;
  for (const auto& a : absatz_bloecke(text))
    for (const auto& s : absatz_saetze(a)) {
      const std::u32string_view t = text::strip(s);
      if (!t.empty()) aus.push_back(text::to_utf8(t));
    }
  return aus;
}

std::vector<Teil> uebersetze_teile(const std::vector<Teil>& teile, const std::string& von, const std::string& nach,
                                   zt::Uebersetzer& uebersetzer, const Abbruch* abbruch,
                                   const std::function<void(double)>& fortschritt, const SatzFn& satz_fn) {
  if (!uebersetzer.vorhanden(von, nach)) throw VorlesenNichtBereit("paar_fehlt", von + "-" + nach);
  const std::vector<Teil> sprech = vorlesen::sprechbar(teile);
  const double n = sprech.empty() ? 1.0 : static_cast<double>(sprech.size());
  std::vector<Teil> aus;
  for (std::size_t i = 0; i < sprech.size(); ++i) {
    if (abbruch) abbruch->pruefen();
    const auto s = satz_fn ? satz_fn(sprech[i].text, von) : saetze(sprech[i].text, von);
    if (s.empty()) continue;
    std::u32string neu;
    for (const std::string& satz : s) {
      std::string ueber;
      try {
        ueber = uebersetzer.uebersetze(satz, von, nach);
      } catch (const zt::UebersetzerNichtBereit& e) {
        std::throw_with_nested(VorlesenNichtBereit(e.code.empty() ? "uebersetzung" : e.code));
      }
      const std::u32string u = text::from_utf8(ueber);
      const std::u32string_view t = text::strip(u);
      if (t.empty()) continue;
      if (!neu.empty()) neu.push_back(U' ');
      neu.append(t);
    }
    aus.push_back({sprech[i].art, text::to_utf8(neu)});
    if (fortschritt) fortschritt(static_cast<double>(i + 1) / n);
  }
  return aus;
}

std::vector<std::string> _zerlegen(const std::string& text, std::size_t hoechstens) {
  std::vector<std::string> aus;
  for (const auto& absatz : absatz_bloecke(text)) {
    std::u32string stueck;
    const auto abgeben = [&] {
      const std::u32string_view s = text::strip(stueck);
      if (!s.empty()) aus.push_back(text::to_utf8(s));
    };
    for (const auto& satz : absatz_saetze(absatz)) {
      if (stueck.size() + satz.size() + 1 <= hoechstens) {
        if (!stueck.empty()) stueck.push_back(U' ');
        stueck.append(satz);
      } else {
        abgeben();
        stueck = satz;
      }
    }
    abgeben();
  }
  return aus;
}

std::vector<std::string> _stuecke(const std::string& text, const std::string& sprache) {
  return _zerlegen(text, sprache == "ko" || sprache == "ja" ? 120 : 300);
}

bool uebersetzer_da(const std::string& von, const std::string& nach) noexcept {
  try {
    if (!((von == "de" && nach == "en") || (von == "en" && nach == "de"))) return false;
    const fs::path paar = ocr::dolmetscher_ordner() / "sprache" / (von + "-" + nach);
    std::error_code ec;
    for (const char* n : {"config.json", "model.bin", "shared_vocabulary.txt", "source.spm", "target.spm"})
      if (!fs::is_regular_file(paar / n, ec)) return false;
    return true;
  } catch (...) {
    return false;
  }
}

int sprecher_faeden(unsigned logische) { return std::max(1, static_cast<int>(logische == 0 ? 2 : logische) / 2); }

namespace {

class Sprechen final : public zt::Sprachstrom {
 public:
  Sprechen(std::vector<Teil> teile, std::shared_ptr<zt::Sprecher> sprecher, std::string stimme, std::string sprache,
           double kapitelpause_s, const Abbruch* abbruch, std::function<void(double)> fortschritt, int rate)
      : teile_(std::move(teile)),
        sprecher_(std::move(sprecher)),
        stimme_(std::move(stimme)),
        sprache_(std::move(sprache)),
        kapitelpause_s_(kapitelpause_s),
        fortschritt_(std::move(fortschritt)),
        rate_(rate != 0 ? rate : RATE) {
    if (abbruch) abbruch_ = *abbruch;  // shares the token's flag
  }

  std::optional<std::vector<float>> naechstes() override {
    if (!begonnen_) beginnen();
    while (bereit_.empty()) {
      if (!weiter()) return std::nullopt;
    }
    std::vector<float> b = std::move(bereit_.front());
    bereit_.pop_front();
    return b;
  }

 private:
  void beginnen() {
    begonnen_ = true;
    teile_ = vorlesen::sprechbar(teile_);
    std::size_t summe = 0;
    for (const Teil& t : teile_) summe += laenge(t.text);
    gesamt_ = summe == 0 ? 1.0 : static_cast<double>(summe);
  }
  void stille(double s) {
    bereit_.emplace_back(static_cast<std::size_t>(std::max(0.0, std::trunc(s * rate_))), 0.0F);
  }
  // One step: the next part's start, or the next piece of the current part.
  bool weiter() {
    if (stueck_ >= stuecke_.size()) {
      if (teil_ >= teile_.size()) return false;
      if (abbruch_) abbruch_->pruefen();
      const Teil& t = teile_[teil_];
      if (teil_ > 0) stille(t.art == "kapitel" ? kapitelpause_s_ : PAUSE_ABSATZ_S);
      stuecke_ = _stuecke(t.text, sprache_);
      stueck_ = 0;
      ++teil_;
      if (stuecke_.empty() && t.art == "kapitel") stille(PAUSE_NACH_UEBERSCHRIFT_S);
      return true;
    }
    if (abbruch_) abbruch_->pruefen();
    const std::string& s = stuecke_[stueck_];
    std::vector<float> ton = sprecher_->sprich(s, stimme_, sprache_);
    if (!ton.empty()) bereit_.push_back(std::move(ton));
    ++stueck_;
    if (stueck_ < stuecke_.size()) stille(PAUSE_STUECK_S);
    getan_ += static_cast<double>(laenge(s));
    if (fortschritt_) fortschritt_(std::min(1.0, getan_ / gesamt_));
    if (stueck_ == stuecke_.size() && teile_[teil_ - 1].art == "kapitel") stille(PAUSE_NACH_UEBERSCHRIFT_S);
    return true;
  }

  std::vector<Teil> teile_;
  std::shared_ptr<zt::Sprecher> sprecher_;
  std::string stimme_, sprache_;
  double kapitelpause_s_;
  std::optional<Abbruch> abbruch_;
  std::function<void(double)> fortschritt_;
  int rate_;
  bool begonnen_ = false;
  double gesamt_ = 1.0, getan_ = 0.0;
  std::size_t teil_ = 0, stueck_ = 0;
  std::vector<std::string> stuecke_;
  std::deque<std::vector<float>> bereit_;
};

}  // namespace

std::unique_ptr<zt::Sprachstrom> sprich_teile(std::vector<Teil> teile, std::shared_ptr<zt::Sprecher> sprecher,
                                              std::string stimme, std::string sprache, double kapitelpause_s,
                                              const Abbruch* abbruch, std::function<void(double)> fortschritt,
                                              int rate) {
  return std::make_unique<Sprechen>(std::move(teile), std::move(sprecher), std::move(stimme), std::move(sprache),
                                    kapitelpause_s, abbruch, std::move(fortschritt), rate);
}

}  // namespace quorvel::tonwerk::vorlesen
