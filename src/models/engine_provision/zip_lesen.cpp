#include "models/engine_provision/zip_lesen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "core/file_ops.h"
#include "models/engine_provision/engine_provision.h"

namespace fs = std::filesystem;

namespace quorvel::engine_provision::zipdatei {

namespace {

[[noreturn]] void beschaedigt(const std::string& was) { throw Beschaedigt("zip archive damaged: " + was); }

}  // namespace

Archiv::Archiv(const fs::path& pfad, Links links) {
  int fehler = 0;
  archiv_ = zip_open(pfad.c_str(), ZIP_RDONLY, &fehler);
  if (!archiv_) {
    zip_error_t e;
    zip_error_init_with_code(&e, fehler);
    std::string text = zip_error_strerror(&e);
    zip_error_fini(&e);
    beschaedigt(text);
  }
  try {
    zip_int64_t n = zip_get_num_entries(archiv_, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
      zip_stat_t st;
      zip_stat_init(&st);
      if (zip_stat_index(archiv_, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
        beschaedigt("entry without name");
      }
      Eintrag eintrag;
      eintrag.index = static_cast<std::uint64_t>(i);
      eintrag.name = st.name;
      eintrag.groesse = (st.valid & ZIP_STAT_SIZE) ? static_cast<std::int64_t>(st.size) : 0;
      eintrag.ordner = !eintrag.name.empty() && eintrag.name.back() == '/';
      eintrag.modus = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
      zip_uint8_t system = 0;
      zip_uint32_t attribute = 0;
      if (zip_file_get_external_attributes(archiv_, eintrag.index, 0, &system, &attribute) == 0 &&
          system == ZIP_OPSYS_UNIX) {
        auto mode = static_cast<mode_t>(attribute >> 16);
        if (S_ISLNK(mode)) {
          if (links == Links::Ablehnen) beschaedigt("link entry");
          eintrag.link = true;
        }
        if ((mode & 0777) != 0) eintrag.modus = static_cast<fs::perms>(mode & 0777);
      }
      eintraege_.push_back(std::move(eintrag));
    }
  } catch (...) {
    zip_discard(archiv_);
    throw;
  }
}

Archiv::~Archiv() {
  if (archiv_) zip_discard(archiv_);
}

void Archiv::lesen(const Eintrag& eintrag, const std::function<void(std::string_view)>& stueck) {
  std::unique_ptr<zip_file_t, decltype(&zip_fclose)> datei(zip_fopen_index(archiv_, eintrag.index, 0), &zip_fclose);
  if (!datei) beschaedigt(zip_strerror(archiv_));
  std::string puffer(ENTPACK_STUECK, '\0');
  std::int64_t gelesen = 0;
  for (;;) {
    // Never more than the announced rest plus one byte: a member that runs
    // on past its size is found without reading what follows.
    auto rest = static_cast<std::size_t>(std::min<std::int64_t>(eintrag.groesse - gelesen + 1,
                                                                 static_cast<std::int64_t>(puffer.size())));
    zip_int64_t n = zip_fread(datei.get(), puffer.data(), rest);
    if (n < 0) beschaedigt(zip_file_strerror(datei.get()));
    if (n == 0) break;
    gelesen += n;
    if (gelesen > eintrag.groesse) throw FalscheLaenge("zip member longer than announced");
    stueck(std::string_view(puffer.data(), static_cast<std::size_t>(n)));
  }
  if (gelesen != eintrag.groesse) throw FalscheLaenge("zip member shorter than announced");
}

void Archiv::auspacken(const Eintrag& eintrag, const fs::path& ziel,
                       const std::function<void(std::string_view)>& mitlesen) {
  const fs::path ordner = ziel.has_parent_path() ? ziel.parent_path() : fs::path(".");
  const int fd = ::open(ordner.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "unpack");
  try {
    auspacken_in(eintrag, fd, ziel, mitlesen);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
}

void Archiv::auspacken_in(const Eintrag& eintrag, int ordner_fd, const fs::path& ziel,
                          const std::function<void(std::string_view)>& mitlesen) {
  file_ops::Writer out;
  if (auto ec = out.open_in(ordner_fd, ziel)) throw std::system_error(ec, "unpack");
  lesen(eintrag, [&out, &mitlesen](std::string_view stueck) {
    if (auto ec = out.write(stueck)) throw std::system_error(ec, "unpack");
    if (mitlesen) mitlesen(stueck);
  });
  if (auto ec = out.close()) throw std::system_error(ec, "unpack");
  auto modus = ziel.filename() == _EXE_NAME ? fs::perms(0755) : eintrag.modus;
  if (::fchmodat(ordner_fd, ziel.filename().c_str(), static_cast<mode_t>(modus), 0) != 0) {
    throw std::system_error(errno, std::generic_category(), "unpack");
  }
}

}  // namespace quorvel::engine_provision::zipdatei
