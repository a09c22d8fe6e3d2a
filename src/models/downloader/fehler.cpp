#include "models/downloader/fehler.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <set>
#include <vector>

#include "models/downloader/intern.h"
#include "models/downloader/netz.h"

namespace quorvel::downloader {
namespace {

using Besuch = std::function<bool(const std::exception&)>;

std::exception_ptr ursache_von(const std::exception& exc) {
  const auto* kette = dynamic_cast<const MitUrsache*>(&exc);
  return kette ? kette->ursache : nullptr;
}

// Hands the object behind `p` to `tat` (nothing for a foreign throw).
bool mit_objekt(const std::exception_ptr& p, const std::function<bool(const std::exception&)>& tat) {
  if (!p) return false;
  try {
    std::rethrow_exception(p);
  } catch (const std::exception& e) {
    return tat(e);
  } catch (...) {
    return false;
  }
}

// Visits `start` and what lies below it, each error once (so a chain that
// refers back ends), until `halt` answers true. The work list takes the last
// entry first and appends a transfer's lower-level failure before the cause.
bool durchlaufe(const std::exception& start, bool mit_anlass, const Besuch& halt) {
  std::set<const std::exception*> gesehen;
  std::function<bool(const std::exception&)> schritt = [&](const std::exception& e) -> bool {
    if (!gesehen.insert(&e).second) return false;
    if (halt(e)) return true;
    std::vector<std::exception_ptr> weiter;
    if (const auto* t = dynamic_cast<const TransportFehler*>(&e); t && mit_anlass) weiter.push_back(t->anlass);
    weiter.push_back(ursache_von(e));
    for (auto it = weiter.rbegin(); it != weiter.rend(); ++it) {
      if (mit_objekt(*it, schritt)) return true;
    }
    return false;
  };
  return schritt(start);
}

std::string zahl(long n) { return std::to_string(n); }

const std::string_view WIEDERHOLBAR[] = {GRUND_NETZ, GRUND_SERVER, GRUND_UNVOLLSTAENDIG};

}  // namespace

DownloadError::DownloadError(const std::string& text, std::string_view grund_, std::int64_t noetig_,
                             std::int64_t frei_, std::exception_ptr ursache_)
    : std::runtime_error(text), grund(grund_), noetig(noetig_), frei(frei_) {
  ursache = std::move(ursache_);
}

void DownloadError::nachricht_ersetzen(std::string text) { text_ = std::make_shared<const std::string>(std::move(text)); }

const char* DownloadError::what() const noexcept { return text_ ? text_->c_str() : std::runtime_error::what(); }

HttpStatusFehler::HttpStatusFehler(long status_)
    : std::runtime_error("HTTP " + zahl(status_)), status(status_) {}

namespace {
int errno_von(Netzstoerung::Art art) {
  switch (art) {
    case Netzstoerung::Art::Zeitueberschreitung: return ETIMEDOUT;
    case Netzstoerung::Art::Verbindung: return ECONNRESET;
    case Netzstoerung::Art::Protokoll: return EPROTO;
    case Netzstoerung::Art::Namensaufloesung: return EHOSTUNREACH;
  }
  return EIO;
}
}  // namespace

Netzstoerung::Netzstoerung(Art art_, const std::string& text)
    : std::system_error(errno_von(art_), std::system_category(), text), art(art_) {}

TransportFehler::TransportFehler(const std::string& text, std::exception_ptr anlass_)
    : std::runtime_error(text), anlass(std::move(anlass_)) {}

std::string grund_von(const std::exception& exc) {
  std::string grund(GRUND_UNBEKANNT);
  durchlaufe(exc, false, [&](const std::exception& e) {
    if (const auto* d = dynamic_cast<const DownloadError*>(&e)) {
      grund = d->grund;
    } else if (const auto* h = dynamic_cast<const HttpStatusFehler*>(&e)) {
      grund = intern::http_grund(h->status);
    } else if (intern::ist_netzfehler(e)) {
      grund = GRUND_NETZ;
    } else if (const auto* os = dynamic_cast<const std::system_error*>(&e)) {
      grund = intern::os_grund(*os);
    } else {
      return false;
    }
    return true;
  });
  return grund;
}

std::string grund_von(const std::exception_ptr& exc) {
  std::string grund(GRUND_UNBEKANNT);
  mit_objekt(exc, [&](const std::exception& e) {
    grund = grund_von(e);
    return true;
  });
  return grund;
}

bool lohnt_wiederholung(const std::exception& exc) {
  auto grund = grund_von(exc);
  return std::find(std::begin(WIEDERHOLBAR), std::end(WIEDERHOLBAR), grund) != std::end(WIEDERHOLBAR);
}

std::pair<std::int64_t, std::int64_t> platzbedarf(const std::exception& exc) {
  std::pair<std::int64_t, std::int64_t> bedarf{0, 0};
  durchlaufe(exc, false, [&](const std::exception& e) {
    const auto* d = dynamic_cast<const DownloadError*>(&e);
    if (!d || d->grund != GRUND_PLATTE_VOLL) return false;
    bedarf = {d->noetig, d->frei};
    return true;
  });
  return bedarf;
}

std::optional<std::pair<std::string, std::string>> unaufgeloester_name(const std::exception& exc) {
  std::optional<std::pair<std::string, std::string>> name;
  durchlaufe(exc, false, [&](const std::exception& e) {
    const auto* d = dynamic_cast<const DownloadError*>(&e);
    if (!d || d->adresse.empty()) return false;
    name = std::make_pair(d->adresse, d->lage);
    return true;
  });
  return name;
}

bool proxy_verlangt_anmeldung(const std::exception& exc) {
  return durchlaufe(exc, false, [](const std::exception& e) {
    const auto* h = dynamic_cast<const HttpStatusFehler*>(&e);
    return h && h->status == intern::PROXY_CODE;
  });
}

namespace intern {

std::string http_grund(long status) {
  if (status == 404 || status == 410) return std::string(GRUND_NICHT_DA);
  if (status == 408 || status == 429 || (status >= 500 && status < 600)) return std::string(GRUND_SERVER);
  if (status >= 400 && status < 500) return std::string(GRUND_ABGELEHNT);
  return std::string(GRUND_SERVER);
}

bool voruebergehend(long status) { return http_grund(status) == GRUND_SERVER; }

std::string os_grund(const std::system_error& exc) {
  const auto& code = exc.code();
  bool posix = code.category() == std::system_category() || code.category() == std::generic_category();
  if (posix && code.value() == ENOSPC) return std::string(GRUND_PLATTE_VOLL);
  if (posix && (code.value() == EACCES || code.value() == EPERM)) return std::string(GRUND_GESPERRT);
  return std::string(GRUND_SCHREIBFEHLER);
}

bool ist_netzfehler(const std::exception& exc) {
  return dynamic_cast<const TransportFehler*>(&exc) || dynamic_cast<const Netzstoerung*>(&exc);
}

bool ist_namensfehler(const std::exception& exc) {
  return durchlaufe(exc, true, [](const std::exception& e) {
    const auto* n = dynamic_cast<const Netzstoerung*>(&e);
    return n && n->art == Netzstoerung::Art::Namensaufloesung;
  });
}

DownloadError os_download_fehler(std::string_view anfang, const std::system_error& fehler,
                                 std::exception_ptr ursache) {
  return DownloadError(std::string(anfang) + fehler.code().message(), os_grund(fehler), 0, 0, std::move(ursache));
}

DownloadError os_download_fehler(std::string_view anfang, std::error_code ec) {
  std::system_error fehler(ec);
  return os_download_fehler(anfang, fehler, std::make_exception_ptr(fehler));
}

DownloadError namensfehler(const std::string& url) {
  auto ziel = host_und_port(url).first;
  const std::string& name = ziel.empty() ? url : ziel;
  std::string lage(LAGE_KEIN_NETZ);
  try {
    lage = netzlage(url, 1.5);
  } catch (...) {
    // a probe that fails counts as no line at all
  }
  DownloadError fehler = [&] {
    if (lage == LAGE_KEIN_NETZ) return DownloadError("Es besteht gerade keine Internetverbindung.", GRUND_NETZ);
    if (lage == LAGE_ZIEL_DA) {
      return DownloadError("Der Name " + name +
                               " ließ sich gerade nicht auflösen (vorübergehende Störung beim Namensdienst).",
                           GRUND_NETZ);
    }
    return DownloadError("Der Zielserver " + name +
                             " ist nicht erreichbar: die Leitung steht, aber dieser Name wird nicht aufgelöst "
                             "(DNS-Sperre, Filter oder Firewall im Netz).",
                         GRUND_NETZ);
  }();
  fehler.adresse = name;
  fehler.lage = lage;
  return fehler;
}

}  // namespace intern
}  // namespace quorvel::downloader
