#include "sessions/sitzung_kind/fern_fragen.h"

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "core/os_fehler.h"
#include "sessions/sitzung_kind/protokoll.h"

namespace quorvel::sitzung_kind {
namespace {

[[noreturn]] void os_fehler(std::errc art, const std::string& text) {
  throw core::OsFehler(std::make_error_code(art), text, "AufnahmeprozessFehler");
}

}  // namespace

void FernFragen::verbunden(Schreiber schreiber) {
  std::lock_guard lock(mutex_);
  schreiber_ = std::move(schreiber);
  ++verbindung_;
  nr_ = 0;
}

void FernFragen::getrennt() {
  {
    std::lock_guard lock(mutex_);
    schreiber_ = nullptr;
    ++verbindung_;
  }
  antwort_da_.notify_all();
}

bool FernFragen::hat_verbindung() const {
  std::lock_guard lock(mutex_);
  return static_cast<bool>(schreiber_);
}

nlohmann::ordered_json FernFragen::frage(const std::string& cmd, double frist_s) {
  std::int64_t nr = 0;
  std::uint64_t meine = 0;
  {
    std::lock_guard senden(sende_mutex_);
    Schreiber schreiber;
    {
      std::lock_guard lock(mutex_);
      if (!schreiber_) os_fehler(std::errc::not_connected, "keine Verbindung zum Aufnahmeprozess");
      schreiber = schreiber_;
      meine = verbindung_;
      nr = ++nr_;
      warten_[nr] = true;
    }
    nlohmann::ordered_json z;
    z["cmd"] = cmd;
    z["id"] = nr;
    try {
      schreiber(zeile(z));
    } catch (const std::system_error& e) {
      std::lock_guard lock(mutex_);
      warten_.erase(nr);
      throw core::OsFehler(e.code(), std::string("Aufnahmeprozess nicht erreichbar: ") + e.what(),
                           "AufnahmeprozessFehler");
    }
  }
  const auto bis = std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(frist_s));
  std::unique_lock lock(mutex_);
  const bool da = antwort_da_.wait_until(lock, bis, [&] { return antworten_.count(nr) || verbindung_ != meine; }) &&
                  antworten_.count(nr);
  warten_.erase(nr);
  if (!da) {
    lock.unlock();
    os_fehler(std::errc::timed_out, "Aufnahmeprozess antwortet nicht (" + cmd + ")");
  }
  nlohmann::ordered_json antwort = std::move(antworten_[nr]);
  antworten_.erase(nr);
  lock.unlock();
  const auto f = antwort.find("fehler");
  if (f != antwort.end() && !f->is_null() && !(f->is_string() && f->get_ref<const std::string&>().empty()))
    throw std::runtime_error(f->is_string() ? f->get<std::string>() : f->dump());
  const auto w = antwort.find("wert");
  return w != antwort.end() ? *w : nlohmann::ordered_json();
}

void FernFragen::nimm_antwort(const nlohmann::ordered_json& antwort) {
  std::int64_t nr = 0;
  if (const auto it = antwort.find("id"); it != antwort.end() && it->is_number_integer()) nr = it->get<std::int64_t>();
  {
    std::lock_guard lock(mutex_);
    if (!warten_.count(nr)) return;
    antworten_[nr] = antwort;
  }
  antwort_da_.notify_all();
}

}  // namespace quorvel::sitzung_kind
