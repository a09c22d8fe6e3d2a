#include <QCoreApplication>
#include <QGuiApplication>
#include <QJSValue>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/fenster/bruecke_werte.h"
#include "app/fenster/hauptbruecke.h"
#include "models/models_catalog.h"
#include "ui/widgets/i18n.h"

// The language side of the bridge: translation for the pages, the switch of
// the interface language and the three pickers' lists.
namespace quorvel::fenster {

namespace {

using Paar = std::pair<const char*, const char*>;

constexpr std::array<Paar, 20> LANG_NAMES{{
    {"en", "English"},    {"de", "Deutsch"},          {"es", "Español"},    {"fr", "Français"},
    {"it", "Italiano"},   {"pt", "Português"},        {"nl", "Nederlands"}, {"sv", "Svenska"},
    {"pl", "Polski"},     {"tr", "Türkçe"},           {"id", "Bahasa Indonesia"},
    {"vi", "Tiếng Việt"}, {"ru", "Русский"},          {"uk", "Українська"}, {"ar", "العربية"},
    {"hi", "हिन्दी"},       {"th", "ไทย"},              {"ja", "日本語"},     {"ko", "한국어"},
    {"zh", "中文"},
}};

constexpr std::array<const char*, 12> RANG{"de", "en", "es", "fr", "it", "pt", "nl", "pl", "ru", "uk", "tr", "sv"};
constexpr std::array<const char*, 4> RTL{"ar", "fa", "ur", "he"};

constexpr std::array<Paar, 99> STT_LANGS{{
    {"en", "English"},     {"de", "Deutsch"},      {"es", "Espanol"},      {"fr", "Francais"},
    {"it", "Italiano"},    {"pt", "Portugues"},    {"nl", "Nederlands"},   {"pl", "Polski"},
    {"ru", "Russian"},     {"uk", "Ukrainian"},    {"tr", "Turkce"},       {"sv", "Svenska"},
    {"da", "Dansk"},       {"no", "Norsk"},        {"fi", "Suomi"},        {"cs", "Cestina"},
    {"sk", "Slovencina"},  {"ro", "Romana"},       {"hu", "Magyar"},       {"el", "Greek"},
    {"bg", "Bulgarian"},   {"hr", "Hrvatski"},     {"sr", "Serbian"},      {"sl", "Slovenscina"},
    {"ca", "Catala"},      {"gl", "Galego"},       {"eu", "Euskara"},      {"is", "Islenska"},
    {"et", "Eesti"},       {"lv", "Latviesu"},     {"lt", "Lietuviu"},     {"mk", "Macedonian"},
    {"sq", "Shqip"},       {"bs", "Bosanski"},     {"cy", "Cymraeg"},      {"br", "Brezhoneg"},
    {"zh", "Chinese"},     {"ja", "Japanese"},     {"ko", "Korean"},       {"vi", "Tieng Viet"},
    {"th", "Thai"},        {"id", "Bahasa Indonesia"}, {"ms", "Bahasa Melayu"}, {"tl", "Tagalog"},
    {"hi", "Hindi"},       {"bn", "Bengali"},      {"ta", "Tamil"},        {"te", "Telugu"},
    {"ml", "Malayalam"},   {"kn", "Kannada"},      {"mr", "Marathi"},      {"gu", "Gujarati"},
    {"pa", "Punjabi"},     {"ur", "Urdu"},         {"ne", "Nepali"},       {"si", "Sinhala"},
    {"ar", "Arabic"},      {"he", "Hebrew"},       {"fa", "Persian"},      {"ps", "Pashto"},
    {"sd", "Sindhi"},      {"am", "Amharic"},      {"sw", "Swahili"},      {"yo", "Yoruba"},
    {"so", "Somali"},      {"ha", "Hausa"},        {"af", "Afrikaans"},    {"mg", "Malagasy"},
    {"sn", "Shona"},       {"ln", "Lingala"},      {"az", "Azerbaijani"},  {"kk", "Kazakh"},
    {"uz", "Uzbek"},       {"tg", "Tajik"},        {"tk", "Turkmen"},      {"tt", "Tatar"},
    {"ba", "Bashkir"},     {"hy", "Armenian"},     {"ka", "Georgian"},     {"be", "Belarusian"},
    {"mn", "Mongolian"},   {"my", "Myanmar"},      {"km", "Khmer"},        {"lo", "Lao"},
    {"bo", "Tibetan"},     {"yue", "Cantonese"},   {"jw", "Javanese"},     {"su", "Sundanese"},
    {"mi", "Maori"},       {"haw", "Hawaiian"},    {"la", "Latin"},        {"oc", "Occitan"},
    {"lb", "Luxembourgish"}, {"fo", "Faroese"},    {"mt", "Maltese"},      {"sa", "Sanskrit"},
    {"as", "Assamese"},    {"nn", "Nynorsk"},      {"ht", "Haitian Creole"},
}};

const char* anzeigename(const std::string& code) {
  for (const auto& [c, name] : LANG_NAMES)
    if (code == c) return name;
  return nullptr;
}

std::size_t rang(const std::string& code) {
  for (std::size_t i = 0; i < RANG.size(); ++i)
    if (code == RANG[i]) return i;
  return RANG.size();
}

bool enthaelt(const auto& liste, const std::string& code) {
  return std::any_of(liste.begin(), liste.end(), [&](const char* c) { return code == c; });
}

std::string klein(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The interface codes in picker order.
std::vector<std::string> oberflaechen_codes() {
  std::vector<std::string> codes = ui::i18n::available();
  std::sort(codes.begin(), codes.end());
  const auto schluessel = [](const std::string& c) {
    const char* name = anzeigename(c);
    return std::pair<std::size_t, std::string>(rang(c), klein(name ? name : c));
  };
  std::stable_sort(codes.begin(), codes.end(),
                   [&](const std::string& a, const std::string& b) { return schluessel(a) < schluessel(b); });
  return codes;
}

// A placeholder value as the catalogues fill it.
std::optional<ui::i18n::Wert> platzhalter(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Bool:
      return std::string(v.toBool() ? "true" : "false");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      return static_cast<std::int64_t>(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
      const double d = v.toDouble();
      if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9e15) return static_cast<std::int64_t>(d);
      return d;
    }
    default:
      if (v.canConvert<QString>()) return v.toString().toStdString();
      return std::nullopt;
  }
}

}  // namespace

QString Hauptbruecke::tr(const QString& key) const {
  try {
    return QString::fromStdString(ui::i18n::t(key.toStdString()));
  } catch (...) {
    return key;
  }
}

bool Hauptbruecke::hatText(const QString& key) const {
  try {
    return ui::i18n::hat(key.toStdString());
  } catch (...) {
    return false;
  }
}

QString Hauptbruecke::trv(const QString& key, const QVariant& params) const {
  ui::i18n::Werte werte;
  try {
    const QVariant wert = _qml_wert(params);
    if (wert.typeId() == QMetaType::QVariantMap || wert.typeId() == QMetaType::QVariantHash) {
      const QVariantMap karte = wert.toMap();
      for (auto it = karte.begin(); it != karte.end(); ++it)
        if (const auto w = platzhalter(it.value())) werte.emplace(it.key().toStdString(), *w);
    }
  } catch (...) {
    werte.clear();
  }
  try {
    return QString::fromStdString(werte.empty() ? ui::i18n::t(key.toStdString())
                                                : ui::i18n::t(key.toStdString(), werte));
  } catch (...) {
    return key;
  }
}

void Hauptbruecke::sprachwechsel_einrichten() {
  try {
    ui::i18n::on_change([this](const std::string& code) { _on_language(code); }, this);
  } catch (...) {
  }
}

void Hauptbruecke::_on_language(const std::string& code) {
  ++lang_rev_;
  try {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
      app->setLayoutDirection(code == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
  } catch (...) {
  }
  Q_EMIT languageChanged();
  Q_EMIT stylesChanged();
  Q_EMIT accountChanged();
  refresh();
}

QString Hauptbruecke::_get_ui_language() const {
  try {
    return QString::fromStdString(ui::i18n::current());
  } catch (...) {
    return {};
  }
}

bool Hauptbruecke::_get_is_rtl() const {
  try {
    return ui::i18n::current() == "ar";
  } catch (...) {
    return false;
  }
}

QVariant Hauptbruecke::availableLanguages() const {
  QVariantList liste;
  try {
    for (const auto& code : oberflaechen_codes()) {
      const char* name = anzeigename(code);
      liste.push_back(QVariantMap{{"code", QString::fromStdString(code)},
                                  {"name", QString::fromUtf8(name ? name : code.c_str())},
                                  {"rec", code == "de" || code == "en"},
                                  {"rtl", enthaelt(RTL, code)}});
    }
  } catch (...) {
    liste.clear();
  }
  return liste;
}

QVariantList Hauptbruecke::availableDictationLanguages() const {
  QVariantList liste;
  try {
    std::vector<std::string> katalog = models_catalog::languages();
    std::sort(katalog.begin(), katalog.end());
    std::vector<std::string> reihe;
    for (const auto& code : oberflaechen_codes())
      if (std::binary_search(katalog.begin(), katalog.end(), code)) reihe.push_back(code);
    for (const auto& code : katalog)
      if (std::find(reihe.begin(), reihe.end(), code) == reihe.end()) reihe.push_back(code);
    for (const auto& code : reihe) {
      const char* name = anzeigename(code);
      const QString n = name ? QString::fromUtf8(name) : QString::fromStdString(models_catalog::get(code).name);
      liste.push_back(QVariantMap{{"code", QString::fromStdString(code)}, {"name", n}});
    }
  } catch (...) {
    liste.clear();
  }
  return liste;
}

QVariant Hauptbruecke::sttLanguages() const {
  QVariantList liste;
  for (const auto& [code, name] : STT_LANGS) {
    const std::string c = code;
    liste.push_back(QVariantMap{{"code", QString::fromLatin1(code)}, {"name", QString::fromLatin1(name)},
                                {"opt", c == "de" || c == "en"}});
  }
  return liste;
}

}  // namespace quorvel::fenster
