#include "fake_model_host.h"

#include <httplib.h>

#include <algorithm>
#include <optional>
#include <random>
#include <stdexcept>

namespace quorvel::testing {
namespace {

// A prime period, so no two seeds give shifted copies of one another at
// the usual block sizes.
constexpr std::int64_t PERIODE = 65521;

const std::string& muster() {
  static const std::string m = [] {
    std::mt19937 zufall(20261219);
    std::string s(PERIODE, '\0');
    for (auto& c : s) c = static_cast<char>(zufall() & 0xFF);
    return s;
  }();
  return m;
}

std::int64_t range_start(const std::string& range) {
  if (!range.starts_with("bytes=") || !range.ends_with("-")) return 0;
  return std::stoll(range.substr(6, range.size() - 7));
}

}  // namespace

std::string FakeModelHost::bytes(unsigned seed, std::int64_t offset, std::int64_t length) {
  std::string out;
  out.reserve(static_cast<std::size_t>(length));
  std::int64_t pos = (offset + seed * 7919LL) % PERIODE;
  while (static_cast<std::int64_t>(out.size()) < length) {
    auto n = std::min<std::int64_t>(PERIODE - pos, length - static_cast<std::int64_t>(out.size()));
    out.append(muster(), static_cast<std::size_t>(pos), static_cast<std::size_t>(n));
    pos = 0;
  }
  return out;
}

FakeModelHost::FakeModelHost() : server_(std::make_unique<httplib::Server>()) {
  server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    // This host answers ranges itself, as the faults need, so the library's
    // own range handling must not see them.
    const_cast<httplib::Request&>(req).ranges.clear();
    Anfrage anfrage{req.path, req.get_header_value("Range"), req.get_header_value("User-Agent"),
                    req.has_header("Accept-Encoding")};
    Datei datei;
    std::optional<Fehler> fehler;
    {
      std::lock_guard lock(mutex_);
      anfragen_.push_back(anfrage);
      auto it = dateien_.find(req.path);
      if (it == dateien_.end()) {
        res.status = 404;
        return;
      }
      datei = it->second;
      auto& folge = fehler_[req.path];
      if (!folge.empty()) {
        fehler = folge.front();
        folge.erase(folge.begin());
      }
    }
    auto ist = [&fehler](Art art) { return fehler && fehler->art == art; };
    if (ist(Art::Status)) {
      res.status = fehler->status;
      return;
    }
    if (ist(Art::Umleitung)) {
      res.set_redirect(fehler->ziel);
      return;
    }
    std::int64_t ab = ist(Art::RangeIgnorieren) ? 0 : ist(Art::BereichAb) ? fehler->nach : range_start(anfrage.range);
    ab = std::min(ab, datei.size);
    res.status = ab > 0 || ist(Art::Immer206) || ist(Art::BereichAb) ? 206 : 200;
    std::int64_t laenge = datei.size - ab;
    if (res.status == 206) {
      res.set_header("Content-Range", "bytes " + std::to_string(ab) + "-" + std::to_string(datei.size - 1) + "/" +
                                          std::to_string(datei.size));
    }
    bool kappen = fehler && fehler->nach > 0 && !ist(Art::BereichAb);
    std::int64_t senden = kappen ? std::min(fehler->nach, laenge) : laenge;
    bool falsch = ist(Art::FalscheBytes);
    auto liefern = [datei, ab, senden, falsch](std::size_t offset, httplib::DataSink& sink) {
      auto pos = static_cast<std::int64_t>(offset);
      if (pos >= senden) return false;  // cut here: the announced rest never comes
      auto n = std::min<std::int64_t>(65536, senden - pos);
      auto stueck = datei.inhalt ? datei.inhalt->substr(static_cast<std::size_t>(ab + pos), static_cast<std::size_t>(n))
                                 : bytes(datei.seed, ab + pos, n);
      if (falsch) std::for_each(stueck.begin(), stueck.end(), [](char& c) { c = static_cast<char>(~c); });
      return sink.write(stueck.data(), stueck.size());
    };
    if (ist(Art::OhneLaenge)) {
      res.set_chunked_content_provider("application/octet-stream",
                                       [liefern, senden, kappen](std::size_t offset, httplib::DataSink& sink) {
                                         if (static_cast<std::int64_t>(offset) >= senden) {
                                           if (kappen) return false;  // no closing chunk
                                           sink.done();
                                           return true;
                                         }
                                         return liefern(offset, sink);
                                       });
      return;
    }
    res.set_content_provider(static_cast<std::size_t>(laenge), "application/octet-stream",
                             [liefern](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               return liefern(offset, sink);
                             });
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("fake model host: no port");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

FakeModelHost::~FakeModelHost() {
  // A stop before the accept loop runs would be lost, and the join would hang.
  while (!server_->is_running()) std::this_thread::yield();
  server_->stop();
  thread_.join();
}

std::string FakeModelHost::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void FakeModelHost::datei(const std::string& path, std::int64_t size, unsigned seed) {
  std::lock_guard lock(mutex_);
  dateien_[path] = {size, seed, nullptr};
}

void FakeModelHost::inhalt(const std::string& path, std::string bytes) {
  std::lock_guard lock(mutex_);
  auto size = static_cast<std::int64_t>(bytes.size());
  dateien_[path] = {size, 0, std::make_shared<const std::string>(std::move(bytes))};
}

void FakeModelHost::fehler(const std::string& path, std::vector<Fehler> folge) {
  std::lock_guard lock(mutex_);
  fehler_[path] = std::move(folge);
}

std::vector<FakeModelHost::Anfrage> FakeModelHost::anfragen() const {
  std::lock_guard lock(mutex_);
  return anfragen_;
}

}  // namespace quorvel::testing
