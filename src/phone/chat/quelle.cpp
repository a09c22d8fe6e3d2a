#include "phone/chat/quelle.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include "core/logging.h"
#include "core/text/utf8_text.h"
#include "phone/ablage/ablage.h"
#include "phone/abschrift/abschrift.h"
#include "phone/chat/felder.h"
#include "phone/chat/zugang.h"

namespace quorvel::handy::chat {
using nlohmann::ordered_json;

namespace {
logging::Channel& log() { return logging::get("quorvel.handy"); }

const std::map<std::string, std::string, std::less<>>& endungen() {
  static const std::map<std::string, std::string, std::less<>> t = {
      {"audio/ogg", "ogg"},   {"audio/opus", "ogg"},   {"audio/mpeg", "mp3"},  {"audio/mp3", "mp3"},
      {"audio/mp4", "m4a"},   {"audio/m4a", "m4a"},    {"audio/x-m4a", "m4a"}, {"audio/aac", "aac"},
      {"audio/wav", "wav"},   {"audio/x-wav", "wav"},  {"audio/wave", "wav"},  {"audio/webm", "webm"},
      {"audio/flac", "flac"}, {"audio/x-flac", "flac"}, {"video/mp4", "mp4"},  {"video/webm", "webm"},
      {"video/quicktime", "mov"}};
  return t;
}

bool ist_ascii_alnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A state field read as a number; absent, null, false or another kind is 0.
double zahl(const ordered_json& wert) {
  if (wert.is_number()) return wert.get<double>();
  if (wert.is_boolean()) return wert.get<bool>() ? 1.0 : 0.0;
  return 0.0;
}


std::string als_text(const ordered_json& wert) {
  if (wert.is_null()) return {};
  if (wert.is_string()) return wert.get<std::string>();
  return wert.dump();
}


}  // namespace

std::string endung_fuer(std::string_view mime, std::string_view dateiname) {
  std::string_view typ = mime.substr(0, mime.find(';'));
  const std::string klein = text::lower_ascii(text::strip_utf8(typ));
  if (const auto it = endungen().find(klein); it != endungen().end()) return it->second;
  const auto punkt = dateiname.rfind('.');
  if (punkt == std::string_view::npos) return {};
  const std::string_view rest = dateiname.substr(punkt + 1);
  if (rest.size() < 2 || rest.size() > 5) return {};
  if (!std::all_of(rest.begin(), rest.end(), [](unsigned char c) { return ist_ascii_alnum(c); })) return {};
  const std::string e = text::lower_ascii(rest);
  if (e == "oga") return "ogg";
  for (const auto& [typname, endung] : endungen()) {
    if (endung == e) return e;
  }
  return {};
}

double wartezeit(double pause, int fehler) {
  if (fehler <= 0) return pause;
  return std::min(PAUSE_GRENZE, pause * std::pow(2.0, std::min(fehler, 5)));
}

std::string kuerze(std::string_view roh) {
  if (text::utf8_length(roh) <= MAX_ANTWORT) return std::string(roh);
  std::string_view kopf = text::utf8_prefix(roh, MAX_ANTWORT - 1);
  // Only the tail's white space goes: strip_utf8 takes both ends, so cut
  // what it leaves at the front back in.
  const std::string_view ohne = text::strip_utf8(kopf);
  const std::size_t vorne = static_cast<std::size_t>(ohne.data() - kopf.data());
  return std::string(kopf.substr(0, vorne + ohne.size())) + "\xE2\x80\xA6";
}

struct ChatQuelle::Faden {
  std::atomic<bool> stop{false};
  std::atomic<bool> lebt{true};
};

ChatQuelle::ChatQuelle(Art art, std::shared_ptr<ChatZugang> zugang, std::shared_ptr<ablage::Ablage> ablage,
                       Rueckrufe r)
    : art_(std::move(art)), zugang_(std::move(zugang)), ablage_(std::move(ablage)), r_(std::move(r)) {
  if (!r_.uhr) r_.uhr = felder::wanduhr;
}

ChatQuelle::~ChatQuelle() { beenden(); }

void ChatQuelle::beenden() noexcept {
  std::vector<std::pair<std::shared_ptr<Faden>, std::thread>> alle;
  {
    std::lock_guard l(faden_lock_);
    if (faden_) faden_->stop = true;
    faden_.reset();
    wach_ = true;
    alle.swap(threads_);
  }
  wach_cv_.notify_all();
  // Every request of a pass hands on the stop flag, so these end promptly.
  for (auto& [f, t] : alle) {
    if (t.joinable()) t.join();
  }
}

double ChatQuelle::jetzt() const { return r_.uhr(); }

void ChatQuelle::start() {
  std::lock_guard l(faden_lock_);
  if (faden_ && faden_->lebt) return;
  // Threads that have ended are joined here, so set-ups over a long run do
  // not pile them up.
  for (auto it = threads_.begin(); it != threads_.end();) {
    if (it->first->lebt) {
      ++it;
      continue;
    }
    it->second.join();
    it = threads_.erase(it);
  }
  auto f = std::make_shared<Faden>();
  faden_ = f;
  threads_.emplace_back(f, std::thread([this, f] { lauf(f); }));
}

void ChatQuelle::stop(double warte) {
  std::unique_lock l(faden_lock_);
  std::shared_ptr<Faden> f = std::move(faden_);
  faden_.reset();
  if (f) f->stop = true;
  wach_ = true;
  wach_cv_.notify_all();
  if (!f || warte <= 0) return;
  wach_cv_.wait_for(l, std::chrono::duration<double>(warte), [&] { return !f->lebt.load(); });
}

void ChatQuelle::anstossen() {
  {
    std::lock_guard l(faden_lock_);
    wach_ = true;
  }
  wach_cv_.notify_all();
}

bool ChatQuelle::laeuft() const {
  std::lock_guard l(faden_lock_);
  return faden_ && faden_->lebt;
}

std::function<bool()> ChatQuelle::abgebrochen() const {
  std::shared_ptr<Faden> f = durchgang_faden_;
  if (!f) return {};
  return [f] { return f->stop.load(); };
}

void ChatQuelle::schlafe(double sekunden) const {
  const std::shared_ptr<Faden> f = durchgang_faden_;
  std::unique_lock l(faden_lock_);
  wach_cv_.wait_for(l, std::chrono::duration<double>(sekunden), [&] { return f && f->stop.load(); });
}

void ChatQuelle::lauf(const std::shared_ptr<Faden>& f) {
  int fehler = 0;
  while (!f->stop) {
    try {
      durchgang(f);
      fehler = 0;
    } catch (const briefkasten::BriefkastenFehler&) {
      ++fehler;
    } catch (...) {
      ++fehler;
      log().log(logging::Level::Error, "Chat " + art_.weg + ": Durchgang fehlgeschlagen",
                abschrift::kurzname(std::current_exception()));
    }
    std::unique_lock l(faden_lock_);
    wach_cv_.wait_for(l, std::chrono::duration<double>(wartezeit(art_.pause, fehler)),
                      [&] { return wach_ || f->stop.load(); });
    // A stop's wake is left for the thread that follows, so its first wait
    // ends at once.
    if (!f->stop) wach_ = false;
  }
  {
    std::lock_guard l(faden_lock_);
    f->lebt = false;
  }
  wach_cv_.notify_all();
}

bool ChatQuelle::schreibe(const ordered_json& felder) {
  if (im_durchgang_) return zugang_->setze_wenn(durchgang_version_, felder);
  return zugang_->setze(felder);
}

void ChatQuelle::setze(const ordered_json& felder) {
  if (schreibe(felder)) melde();
}

void ChatQuelle::still(const ordered_json& felder) { schreibe(felder); }

void ChatQuelle::melde() {
  if (!r_.bei_aenderung) return;
  try {
    r_.bei_aenderung();
  } catch (...) {
    log().log(logging::Level::Error, "Chat " + art_.weg + ": bei_aenderung",
              abschrift::kurzname(std::current_exception()));
  }
}

bool ChatQuelle::wartezeit_um() const {
  const double ab = std::max(zahl(zugang_->get("warte_ab")), zahl(zugang_->get("intent_ab")));
  return ab > 0 && jetzt() - ab > KOPPEL_ZEIT;
}

int ChatQuelle::einmal() { return durchgang(nullptr); }

int ChatQuelle::durchgang(const std::shared_ptr<Faden>& f) {
  // The pass lock is also what keeps a fresh thread's first pass behind the
  // last pass of a thread that was asked to stop.
  std::lock_guard pass(lauf_lock_);
  durchgang_faden_ = f;
  struct Ende {
    ChatQuelle& q;
    ~Ende() {
      q.im_durchgang_ = false;
      q.durchgang_faden_.reset();
    }
  } ende{*this};
  // Every write of this pass carries the version of its start: a pass that
  // began under an old key never writes into the state of a new one.
  const std::uint64_t version = zugang_->version();
  durchgang_version_ = version;
  im_durchgang_ = true;
  const std::optional<std::string> token = zugang_->token();
  if (!token || token->empty() || felder::gesetzt(zugang_->get("abgelaufen"))) return 0;
  try {
    if (!zugang_->gekoppelt()) {
      if (!felder::gesetzt(zugang_->get("warte_ab"))) still({{"warte_ab", jetzt()}});
      if (wartezeit_um()) return 0;
      if (!koppeln(*token)) {
        netz_serie_ = 0;
        return 0;
      }
      melde();
    }
    const int neu = uebernimm(*token, version);
    antworten(*token);
    netz_serie_ = 0;
    if (felder::gesetzt(zugang_->get("fehler"))) setze({{"fehler", nullptr}});
    return neu;
  } catch (const SchluesselUngueltig&) {
    log().warning("Chat {}: Schluessel ungueltig", art_.weg);
    setze({{"abgelaufen", true}});
    return 0;
  } catch (const briefkasten::BriefkastenFehler& e) {
    // A stop that ends a hanging request is no trouble of the network.
    if (f && f->stop) throw;
    log().info("Chat {}: {}", art_.weg, e.what());
    if (++netz_serie_ >= NETZ_SERIE) setze({{"fehler", "netz"}});
    throw;
  }
}

int ChatQuelle::uebernimm(const std::string& token, std::uint64_t version) {
  int neu = 0;
  for (const Nachricht& n : hole(token)) {
    const auto f = durchgang_faden_;
    if ((f && f->stop) || zugang_->version() != version) break;
    const std::string notiz_id = art_.weg + "-" + n.kennung;
    if (!ablage_->finde(notiz_id) && lege_ab(token, n, notiz_id)) ++neu;
    gelesen(n);
  }
  return neu;
}

bool ChatQuelle::lege_ab(const std::string& token, const Nachricht& n, const std::string& notiz_id) {
  ablage::FreieNotiz notiz;
  notiz.notiz_id = notiz_id;
  notiz.quelle = art_.weg;
  notiz.quelle_name = art_.name;
  notiz.erstellt_ms = n.erstellt_ms;
  if (!n.ton_ref.empty()) {
    const std::string endung = endung_fuer(n.mime, n.dateiname);
    if (endung.empty()) {
      antworte_still(token, n.antwort_an, TEXT_FORMAT);
      return false;
    }
    if (n.groesse && *n.groesse > MAX_TON) {
      antworte_still(token, n.antwort_an, TEXT_ZU_GROSS);
      return false;
    }
    notiz.audio = lade_ton(token, n);
    notiz.dauer_ms = n.dauer_ms;
    notiz.mime = n.mime.empty() ? endung : n.mime;
    notiz.endung = endung;
  } else {
    notiz.text = std::string(text::strip_utf8(n.text));
    if (notiz.text.empty()) return false;
    notiz.mime = "text/plain";
  }
  auto [eintrag, ist_neu] = ablage_->lege_ab_frei(notiz);
  if (!ist_neu) return false;
  if (notiz.audio) merke_antwort(notiz_id, n.antwort_an);
  if (r_.bei_neu) r_.bei_neu(eintrag);
  return true;
}

void ChatQuelle::merke_antwort(const std::string& notiz_id, const ordered_json& an) {
  ordered_json offen = zugang_->get("antworten");
  if (!offen.is_object()) offen = ordered_json::object();
  offen[notiz_id] = an;
  still({{"antworten", offen}});
}

void ChatQuelle::antworten(const std::string& token) {
  ordered_json offen = zugang_->get("antworten");
  if (!offen.is_object() || offen.empty()) return;
  std::vector<std::string> erledigt;
  ordered_json unzustellbar = zugang_->get("unzustellbar");
  if (!unzustellbar.is_object()) unzustellbar = ordered_json::object();
  for (const auto& [notiz_id, an] : offen.items()) {
    const std::optional<ablage::Eintrag> e = ablage_->finde(notiz_id);
    if (!e) {
      erledigt.push_back(notiz_id);
      continue;
    }
    const std::string status = als_text(e->value("status", ordered_json()));
    std::string antwort;
    if (status == ablage::FERTIG) {
      antwort = std::string(text::strip_utf8(als_text(e->value("text", ordered_json()))));
      if (antwort.empty()) antwort = TEXT_NICHTS;
    } else if (status == ablage::FEHLER) {
      std::string grund = als_text(e->value("fehler_grund", ordered_json()));
      if (grund.empty()) grund = "unbekannt";
      antwort = grund == abschrift::KEINE_SPRACHE ? std::string(TEXT_NICHTS) : std::string(TEXT_GESCHEITERT) + grund;
    } else {
      continue;
    }
    try {
      antworte(token, an, kuerze(antwort));
      erledigt.push_back(notiz_id);
    } catch (const SchluesselUngueltig&) {
      throw;
    } catch (const ChatFehler& f) {
      // A reply the service refuses for good (the chat or message gone, the
      // bot blocked) would hold up every later one: it is set aside with its
      // status, where the state shows it, and the others go on.
      const int s = f.status();
      if (s >= 400 && s < 500 && s != 401 && s != 429) {
        log().warning("Chat {}: Antwort abgelehnt ({})", art_.weg, s);
        unzustellbar[notiz_id] = {{"an", an}, {"status", s}};
        erledigt.push_back(notiz_id);
        continue;
      }
      log().info("Chat {}: Antwort spaeter ({})", art_.weg, f.what());
      break;
    } catch (const briefkasten::BriefkastenFehler& f) {
      log().info("Chat {}: Antwort spaeter ({})", art_.weg, f.what());
      break;
    }
  }
  if (erledigt.empty()) return;
  for (const auto& id : erledigt) offen.erase(id);
  ordered_json felder = {{"antworten", offen}};
  if (!unzustellbar.empty()) felder["unzustellbar"] = unzustellbar;
  still(felder);
}

void ChatQuelle::antworte_still(const std::string& token, const ordered_json& an, std::string_view text) {
  try {
    antworte(token, an, std::string(text));
  } catch (const SchluesselUngueltig&) {
    throw;
  } catch (const briefkasten::BriefkastenFehler& f) {
    log().info("Chat {}: Antwort nicht gesendet ({})", art_.weg, f.what());
  }
}

}  // namespace quorvel::handy::chat
