#include <algorithm>
#include <cerrno>
#include <charconv>
#include <stdexcept>

#include "core/file_ops.h"
#include "models/downloader/fortschritt.h"
#include "models/downloader/intern.h"
#include "models/downloader/transfer.h"

namespace quorvel::downloader::intern {
namespace {

namespace fs = std::filesystem;

std::int64_t als_zahl(const std::string& text) {
  if (text.empty()) return 0;
  std::int64_t wert = 0;
  auto [ende, ec] = std::from_chars(text.data(), text.data() + text.size(), wert);
  if (ec != std::errc() || ende != text.data() + text.size() || wert < 0) {
    throw std::invalid_argument("Content-Length is no number: " + text);
  }
  return wert;
}

void ersetzen(const fs::path& von, const fs::path& nach) {
  if (auto ec = file_ops::rename(von, nach)) throw std::system_error(ec, "rename");
}

// The answer's bytes into the part file, with throttled reports.
class Teilschreiber : public Empfang {
 public:
  Teilschreiber(const Versuch& v, std::int64_t have) : v_(v), have_(have), takt_(*v.uhr) {}

  void beginn(long status, const std::string& content_length) override {
    bool partial = status == 206;
    std::int64_t remaining = als_zahl(content_length);
    total_ = partial && remaining > 0 ? have_ + remaining : remaining;
    if (total_ == 0 && v_.expected_size && *v_.expected_size != 0) total_ = *v_.expected_size;
    bool anhaengen = partial && have_ > 0;
    if (!anhaengen) have_ = 0;
    if (total_ > 0) platz_pruefen(ordner_von(v_.dest), std::max<std::int64_t>(total_ - have_, 0));
    if (auto ec = datei_.open(v_.part, anhaengen)) throw std::system_error(ec, "open");
    got_ = gemeldet_ = have_;
  }

  void block(std::string_view bytes) override {
    if (auto ec = datei_.write(bytes)) throw std::system_error(ec, "write");
    got_ += static_cast<std::int64_t>(bytes.size());
    if (takt_.faellig()) {
      melden(v_.progress, got_, total_);
      gemeldet_ = got_;
    }
  }

  void abschliessen() {
    if (auto ec = datei_.close()) throw std::system_error(ec, "close");
    if (v_.progress && got_ != gemeldet_) melden(v_.progress, got_, total_);
  }

  std::int64_t got() const { return got_; }
  std::int64_t total() const { return total_; }

 private:
  const Versuch& v_;
  std::int64_t have_;
  Takt takt_;
  file_ops::Writer datei_;
  std::int64_t total_ = 0;
  std::int64_t got_ = 0;
  std::int64_t gemeldet_ = 0;
};

}  // namespace

void ein_versuch(const Versuch& v) {
  std::int64_t have = teilgroesse(v.part);
  Teilschreiber schreiber(v, have);
  bool abgeschnitten = false;
  try {
    abgeschnitten = holen(v.url, have, v.timeout, user_agent(), schreiber);
  } catch (const HttpStatusFehler& e) {
    if (e.status != 416 || have <= 0) throw;
    if ((v.sha256 || v.expected_size) && file_ok(v.part, v.sha256, v.expected_size, v.progress, *v.uhr)) {
      ersetzen(v.part, v.dest);
      return;
    }
    discard_partial(v.part);
    ein_versuch(v);
    return;
  }
  schreiber.abschliessen();
  if (schreiber.total() > 0 && schreiber.got() < schreiber.total()) {
    throw DownloadError("Die Verbindung ist nach " + std::to_string(schreiber.got()) + " von " +
                            std::to_string(schreiber.total()) + " Byte abgerissen.",
                        GRUND_NETZ);
  }
  // Without a known length only the client can tell that the body was cut.
  if (abgeschnitten) throw koerper_abgeschnitten();
  ersetzen(v.part, v.dest);
}

void discard_partial(const fs::path& path) {
  auto ec = file_ops::remove(path);
  if (!ec || ec.value() == ENOENT) return;
  throw os_download_fehler("Der beschädigte Downloadrest lässt sich nicht entfernen: ", ec);
}

fs::path ordner_von(const fs::path& dest) { return dest.has_parent_path() ? dest.parent_path() : fs::path("."); }

}  // namespace quorvel::downloader::intern
