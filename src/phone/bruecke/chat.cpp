#include <nlohmann/json.hpp>

#include <algorithm>
#include <iterator>

#include "core/ausnahme_text.h"
#include "core/logging.h"
#include "platform/shell_open.h"
#include "phone/bruecke/bruecke.h"
#include "phone/bruecke/kern.h"
#include "phone/bruecke/werte.h"

// The chat path dialog: the two paths' states as the service reports them,
// the key check on a worker under a run number, retry, removal and the few
// web links the dialog may open.
namespace quorvel::handy::bruecke {
namespace {

// Telegram's public bot links and Discord's web address; nothing else opens.
constexpr const char* LINK_ERLAUBT[] = {"https://t.me/", "https://discord.com/"};

void fehler_loggen(const char* was) {
  logging::get("quorvel.handy")
      .log(logging::Level::Error, std::string("[handy] Handy-Bruecke: ") + was,
           core::ausnahme_text(std::current_exception()));
}

bool ist_weg(const QString& weg) {
  return std::any_of(std::begin(CHAT_WEGE), std::end(CHAT_WEGE), [&](const char* w) { return weg == w; });
}

QVariantMap aus(const char* weg) { return QVariantMap{{"weg", weg}, {"schritt", AUS}}; }

}  // namespace

void HandyBruecke::chat_lesen(const std::shared_ptr<Dienst>& dienst) {
  QVariantMap neu;
  for (const char* weg : CHAT_WEGE) {
    neu.insert(weg, aus(weg));
    if (!dienst) continue;
    try {
      const Json z = dienst->chat_zustand(weg);
      if (z.is_object() && !z.empty()) neu.insert(weg, als_variant(z));
    } catch (...) {
      fehler_loggen("Chat-Zustand");
    }
  }
  if (neu == chat_) return;
  chat_ = neu;
  chat_qr_setzen();
  Q_EMIT chatChanged();
  Q_EMIT geraeteChanged();
}

void HandyBruecke::chat_qr_setzen() {
  const QVariantMap z = chat_dialog_.isEmpty() ? QVariantMap() : chat_.value(chat_dialog_).toMap();
  const std::string link = chat_dialog_ == "telegram" && z.value("schritt").toString() == KOPPELN
                               ? z.value("link").toString().toStdString()
                               : std::string();
  if (link == chat_qr_link_) return;
  chat_qr_link_ = link;
  chat_qr_ = link.empty() ? QVariantList() : qr_matrix(link);
}

void HandyBruecke::chat_oeffnen(const QString& weg) {
  if (!ist_weg(weg)) return;
  // Only so the service exists and its paths can be read.
  dienst_holen(true);
  chat_dialog_ = weg;
  chat_fehler_.clear();
  neu_lesen();
  chat_qr_setzen();
  Q_EMIT chatChanged();
}

void HandyBruecke::chat_pruefen(const QString& weg, const QString& schluessel) {
  if (!ist_weg(weg) || chat_arbeitet_) return;
  if (schluessel.trimmed().isEmpty()) {
    chat_fehler_ = "handy.chat.err.leer";
    return Q_EMIT chatChanged();
  }
  const auto dienst = dienst_holen(true);
  if (!dienst) {
    chat_fehler_ = "handy.chat.err.dienst";
    return Q_EMIT chatChanged();
  }
  chat_arbeitet_ = true;
  chat_fehler_.clear();
  const int gen = ++chat_gen_;
  chat_abbruch_ = std::make_shared<std::atomic<bool>>(false);
  Q_EMIT chatChanged();
  auto arbeit = [kern = kern_, dienst, w = weg.toStdString(), token = schluessel.toStdString(),
                 abbruch = chat_abbruch_]() -> Json {
    try {
      const Json erg = dienst->chat_einrichten(w, token, abbruch);
      const Json kopie = erg.is_object() ? erg : Json::object();
      if (kopie.value("ok", false) == true) kern->cfg_set(K_AKTIV, true);
      return kopie;
    } catch (...) {
      fehler_loggen("Chat einrichten");
      return Json{{"fehler", "handy.chat.err.dienst"}};
    }
  };
  if (synchron_) return _chat_fertig(gen, weg, als_variant(arbeit()));
  chat_wache_->starten(CHAT_WACHE_MS);
  im_faden("handy-chat-einrichten", [kern = kern_, gen, weg, arbeit] {
    const QVariant erg = als_variant(arbeit());
    std::lock_guard r(kern->relais_m);
    if (kern->relais) Q_EMIT kern->relais->_chat_ergebnis(gen, weg, erg);
  });
}

void HandyBruecke::_chat_fertig(int gen, const QString&, const QVariant& erg) {
  if (gen != chat_gen_) return;
  chat_wache_->stoppen();
  chat_arbeitet_ = false;
  chat_abbruch_.reset();
  chat_fehler_ = erg.toMap().value("fehler").toString();
  Q_EMIT chatChanged();
  neu_lesen();
}

void HandyBruecke::chat_beenden(const QString& fehler) {
  ++chat_gen_;
  chat_wache_->stoppen();
  chat_arbeitet_ = false;
  chat_fehler_ = fehler;
  if (chat_abbruch_) chat_abbruch_->store(true);
  chat_abbruch_.reset();
  if (const auto dienst = dienst_holen(false)) {
    try {
      dienst->chat_abbrechen();
    } catch (...) {
      fehler_loggen("Chat abbrechen");
    }
  }
  Q_EMIT chatChanged();
}

void HandyBruecke::chat_abbrechen() {
  if (chat_arbeitet_) chat_beenden({});
}

void HandyBruecke::chat_zeit() {
  if (chat_arbeitet_) chat_beenden(ERR_CHAT_ZEIT);
}

void HandyBruecke::chat_schliessen() {
  if (chat_arbeitet_) chat_beenden({});
  chat_dialog_.clear();
  chat_fehler_.clear();
  chat_qr_setzen();
  Q_EMIT chatChanged();
}

void HandyBruecke::chat_nochmal(const QString& weg) {
  if (!ist_weg(weg)) return;
  if (const auto dienst = dienst_holen(false)) {
    try {
      dienst->chat_nochmal(weg.toStdString());
    } catch (...) {
      fehler_loggen("Chat nochmal");
    }
  }
  chat_fehler_.clear();
  neu_lesen();
  chat_qr_setzen();
  Q_EMIT chatChanged();
}

void HandyBruecke::chat_trennen(const QString& weg) {
  if (const auto dienst = dienst_holen(false)) {
    try {
      dienst->chat_trennen(weg.toStdString());
    } catch (...) {
      fehler_loggen("Chat trennen");
    }
  }
  // A cleared error must reach the dialog even when the paths read the same.
  const bool hatte_fehler = !chat_fehler_.isEmpty();
  chat_fehler_.clear();
  neu_lesen();
  if (hatte_fehler) Q_EMIT chatChanged();
}

void HandyBruecke::link_oeffnen(const QString& url) {
  const std::string u = url.toStdString();
  if (std::none_of(std::begin(LINK_ERLAUBT), std::end(LINK_ERLAUBT),
                   [&](const char* p) { return u.rfind(p, 0) == 0; })) {
    return;
  }
  try {
    platform::shell_open(u);
  } catch (...) {
    fehler_loggen("Link nicht geoeffnet");
  }
}

}  // namespace quorvel::handy::bruecke
