#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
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

// The first byte a Content-Range ("bytes 100-299/300") says its body starts
// at; none when it says nothing readable.
std::optional<std::int64_t> bereich_anfang(std::string_view bereich) {
  if (!bereich.starts_with("bytes ")) return std::nullopt;
  bereich.remove_prefix(6);
  std::int64_t anfang = 0;
  auto [ende, ec] = std::from_chars(bereich.data(), bereich.data() + bereich.size(), anfang);
  if (ec != std::errc() || ende == bereich.data() + bereich.size() || *ende != '-' || anfang < 0) return std::nullopt;
  return anfang;
}

// A 206 whose body starts neither where the part file ends nor at 0, or
// one that does not start at 0 when the whole file was asked for.
struct BereichDaneben {};

void ersetzen(const fs::path& von, const fs::path& nach) {
  if (auto ec = file_ops::rename(von, nach)) throw std::system_error(ec, "rename");
}

// The answer's bytes into the part file, with throttled reports.
class Teilschreiber : public Empfang {
 public:
  Teilschreiber(const Versuch& v, std::int64_t have) : v_(v), have_(have), takt_(*v.uhr) {}

  void bereich(const std::string& content_range) override { anfang_ = bereich_anfang(content_range); }

  void beginn(long status, const std::string& content_length) override {
    // A partial answer is taken as the rest of the file only where it says
    // it starts: one from byte 0 is the whole file, any other cannot be used.
    bool partial = status == 206 && have_ > 0 && anfang_ != 0;
    if (partial && anfang_ != have_) throw BereichDaneben{};
    if (status == 206 && have_ == 0 && anfang_ && *anfang_ != 0) throw BereichDaneben{};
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
  std::optional<std::int64_t> anfang_;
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
  } catch (const BereichDaneben&) {
    // Asked for the whole file, a part of it is a server fault; with a part
    // file the file is asked for once more from 0.
    if (have <= 0) {
      discard_partial(v.part);
      throw DownloadError("Der Server hat nur einen Teil der Datei geschickt.", GRUND_SERVER);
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
