#include "files/konverter/ziele_tonwerk/dienste.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

namespace quorvel::konverter::ziele_tonwerk {
namespace {

bool leerraum(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string zusammenziehen(const std::string& s) {
  std::string aus;
  for (const char c : s) {
    if (leerraum(c)) {
      if (!aus.empty() && aus.back() != ' ') aus += ' ';
    } else {
      aus += c;
    }
  }
  if (!aus.empty() && aus.back() == ' ') aus.pop_back();
  return aus;
}

bool hat_buchstabe(const std::string& s) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const auto n = static_cast<int32_t>(s.size());
  for (int32_t i = 0; i < n;) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (c >= 0 && u_isalnum(c)) return true;
  }
  return false;
}

class Strom : public Sprachstrom {
 public:
  Strom(std::vector<Teil> teile, std::shared_ptr<Sprecher> s, std::string stimme, std::string sprache, double pause,
        const fehler::Abbruch& ab, std::function<void(double)> f)
      : teile_(sprechbar(teile)), sprecher_(std::move(s)), stimme_(std::move(stimme)), sprache_(std::move(sprache)),
        pause_(pause), abbruch_(ab), fortschritt_(std::move(f)) {
    for (const auto& t : teile_) gesamt_ += zeichen(t.text);
  }
  std::optional<std::vector<float>> naechstes() override {
    abbruch_.pruefen();
    if (i_ >= teile_.size()) return std::nullopt;
    const Teil& t = teile_[i_];
    // The pause before a chapter heading comes first; none before the very first part.
    if (t.art == "kapitel" && i_ > 0 && pause_ > 0 && !pause_gegeben_) {
      pause_gegeben_ = true;
      return std::vector<float>(static_cast<std::size_t>(pause_ * RATE), 0.0f);
    }
    pause_gegeben_ = false;
    ++i_;
    auto stueck = sprecher_->sprich(t.text, stimme_, sprache_);
    gesprochen_ += zeichen(t.text);
    if (fortschritt_ && gesamt_ > 0) fortschritt_(static_cast<double>(gesprochen_) / static_cast<double>(gesamt_));
    return stueck;
  }

 private:
  std::vector<Teil> teile_;
  std::shared_ptr<Sprecher> sprecher_;
  std::string stimme_, sprache_;
  double pause_;
  fehler::Abbruch abbruch_;
  std::function<void(double)> fortschritt_;
  std::size_t i_ = 0, gesamt_ = 0, gesprochen_ = 0;
  bool pause_gegeben_ = false;
};

}  // namespace

std::size_t zeichen(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::vector<std::string> absaetze(const std::string& roh) {
  std::string text;
  for (std::size_t i = 0; i < roh.size(); ++i) {
    if (roh[i] == '\r') {
      text += '\n';
      if (i + 1 < roh.size() && roh[i + 1] == '\n') ++i;
    } else if (roh.compare(i, 2, "\xC2\xAD") == 0) {
      ++i;  // a soft hyphen
    } else {
      text += roh[i];
    }
  }
  std::vector<std::string> aus;
  std::string absatz;
  auto fertig = [&] {
    const std::string z = zusammenziehen(absatz);
    if (!z.empty()) aus.push_back(z);
    absatz.clear();
  };
  std::istringstream in(text);
  for (std::string zeile; std::getline(in, zeile);) {
    if (zusammenziehen(zeile).empty()) {
      fertig();
      continue;
    }
    if (!absatz.empty()) {
      // A word broken at the line end ("Zei-\nle") is joined.
      const std::string bisher = zusammenziehen(absatz);
      if (bisher.size() > 1 && bisher.back() == '-' && !leerraum(bisher[bisher.size() - 2]) &&
          !leerraum(zeile.front())) {
        absatz = bisher.substr(0, bisher.size() - 1);
        absatz += zeile;
        continue;
      }
      absatz += ' ';
    }
    absatz += zeile;
  }
  fertig();
  return aus;
}

std::vector<Teil> sprechbar(const std::vector<Teil>& teile) {
  std::vector<Teil> aus;
  for (const auto& t : teile)
    if (hat_buchstabe(t.text)) aus.push_back(t);
  return aus;
}

std::string sprache_erkennen(const std::string& text, const std::string& standard) {
  static const std::map<std::string, std::set<std::string>> woerter = {
      {"de", {"der", "die", "das", "und", "ist", "nicht", "ein", "eine", "ich", "zu", "mit", "auf", "sie", "es"}},
      {"en", {"the", "and", "is", "of", "to", "a", "in", "that", "it", "you", "with", "not", "for", "this"}},
      {"fr", {"le", "la", "les", "et", "est", "un", "une", "des", "du", "que", "pas", "je", "vous", "dans"}},
      {"es", {"el", "los", "las", "y", "es", "un", "una", "que", "de", "no", "en", "por", "con", "para"}},
      {"it", {"il", "lo", "gli", "e", "è", "un", "una", "che", "di", "non", "per", "con", "sono", "della"}},
      {"pt", {"o", "os", "as", "e", "é", "um", "uma", "que", "de", "não", "em", "para", "com", "do"}},
      {"nl", {"de", "het", "een", "en", "is", "niet", "van", "ik", "dat", "op", "met", "zijn", "voor", "je"}},
  };
  std::map<std::string, int> treffer;
  int woerter_zahl = 0;
  std::string wort;
  auto zaehlen = [&] {
    if (wort.empty()) return;
    ++woerter_zahl;
    for (const auto& [sprache, liste] : woerter)
      if (liste.contains(wort)) ++treffer[sprache];
    wort.clear();
  };
  for (const char c : text + " ") {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80 || std::isalpha(u)) {
      wort += u < 0x80 ? static_cast<char>(std::tolower(u)) : c;
    } else {
      zaehlen();
    }
  }
  if (woerter_zahl < 5) return standard;
  std::string beste = standard;
  int beste_zahl = 0;
  bool gleich = false;
  for (const auto& [sprache, n] : treffer) {
    if (n > beste_zahl) beste = sprache, beste_zahl = n, gleich = false;
    else if (n == beste_zahl) gleich = true;
  }
  if (gleich || beste_zahl * 10 < woerter_zahl) return standard;
  return beste;
}

std::unique_ptr<Sprachstrom> sprich_teile(std::vector<Teil> teile, std::shared_ptr<Sprecher> sprecher,
                                          std::string stimme, std::string sprache, double pause_s,
                                          const fehler::Abbruch& abbruch, std::function<void(double)> fortschritt) {
  return std::make_unique<Strom>(std::move(teile), std::move(sprecher), std::move(stimme), std::move(sprache), pause_s,
                                 abbruch, std::move(fortschritt));
}

std::vector<Teil> uebersetze_teile(const std::vector<Teil>& teile, const std::string& von, const std::string& nach,
                                   Uebersetzer& u, const fehler::Abbruch& abbruch,
                                   const std::function<void(double)>& fortschritt) {
  if (!u.vorhanden(von, nach)) throw VorlesenNichtBereit("paar_fehlt", von + "-" + nach);
  const auto sprech = sprechbar(teile);
  std::vector<Teil> aus;
  for (std::size_t i = 0; i < sprech.size(); ++i) {
    abbruch.pruefen();
    aus.push_back({sprech[i].art, u.uebersetze(sprech[i].text, von, nach)});
    if (fortschritt) fortschritt(static_cast<double>(i + 1) / static_cast<double>(sprech.size()));
  }
  return aus;
}

}  // namespace quorvel::konverter::ziele_tonwerk
