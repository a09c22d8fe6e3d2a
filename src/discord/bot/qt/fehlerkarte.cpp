#include "discord/bot/qt/fehlerkarte.h"

#include <algorithm>

#include "discord/bot_kern/fehler.h"

namespace quorvel::discord_bot::bruecke {

QVariantMap fehlerkarte(std::string_view code, std::string_view text) {
  return {{QStringLiteral("code"), QString::fromUtf8(code.data(), static_cast<qsizetype>(code.size()))},
          {QStringLiteral("text"), QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))}};
}

QVariantMap fehler_aus(std::exception_ptr fehler) noexcept {
  try {
    try {
      if (fehler) std::rethrow_exception(fehler);
    } catch (const DienstFehlt&) {
      return fehlerkarte("dienst_fehlt", "");
    } catch (const fehler::DiscordBotFehler& f) {
      const auto& code = f.code();
      const auto ziffern = code.find_first_not_of('-') == 1 ? code.substr(1) : code;
      const bool zahl = !ziffern.empty() && std::all_of(ziffern.begin(), ziffern.end(), [](char c) {
        return c >= '0' && c <= '9';
      });
      if (code.empty() || zahl) return fehlerkarte("unbekannt", "");
      return fehlerkarte(code, f.text());
    } catch (...) {
    }
    return fehlerkarte("unbekannt", "");
  } catch (...) {
    return {};
  }
}

QVariantMap als_karte(const QVariant& wert) {
  return wert.typeId() == QMetaType::QVariantMap ? wert.toMap() : QVariantMap{};
}

QVariantList als_liste(const QVariant& wert) {
  QVariantList aus;
  if (wert.typeId() != QMetaType::QVariantList) return aus;
  for (const auto& eintrag : wert.toList()) {
    if (eintrag.typeId() == QMetaType::QVariantMap) aus.append(eintrag.toMap());
  }
  return aus;
}

}  // namespace quorvel::discord_bot::bruecke
