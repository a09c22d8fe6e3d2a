#include "update/datensicherung/intern.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <stdio.h>

#include <cerrno>
#include <new>
#include <system_error>
#include <typeinfo>

#include "core/text/utf.h"
#include "update/datensicherung/datensicherung.h"

namespace quorvel::datensicherung::intern {

std::string fehlerart() {
  try {
    throw;
  } catch (const Fehler& f) {
    return f.art();
  } catch (const SicherungsFehler&) {
    return "SicherungsFehler";
  } catch (const std::system_error&) {
    return "Dateifehler";
  } catch (const std::bad_alloc&) {
    return "Speicherfehler";
  } catch (const nlohmann::json::exception&) {
    return "JsonFehler";
  } catch (const std::exception&) {
    return "Fehler";
  } catch (...) {
    return "Unbekannt";
  }
}

std::string fehlertext() {
  try {
    throw;
  } catch (const std::exception& e) {
    std::string art;
    try {
      throw;
    } catch (...) {
      art = fehlerart();
    }
    return art + ": " + e.what();
  } catch (...) {
    return "Unbekannt: ";
  }
}

std::string datei_bytes(const std::filesystem::path& pfad, std::uint64_t grenze) {
  const int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), pfad.string());
  std::string out;
  // A file larger than the bound is refused before a byte of it is read; a
  // sparse one costs nothing on disk and would cost the whole bound here.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    if (static_cast<std::uint64_t>(st.st_size) > grenze) {
      ::close(fd);
      throw Fehler("Dateifehler", "Datei zu groß");
    }
    out.reserve(static_cast<std::size_t>(st.st_size));
  }
  char puffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, puffer, sizeof puffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      throw std::system_error(e, std::generic_category(), pfad.string());
    }
    if (n == 0) break;
    if (out.size() + static_cast<std::size_t>(n) > grenze) {
      ::close(fd);
      throw Fehler("Dateifehler", "Datei zu groß");
    }
    out.append(puffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

bool ist_utf8(std::string_view s) {
  return text::is_valid_utf8(s);
}

namespace {
constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
int wert_von(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

std::string base64(std::string_view b) {
  std::string out;
  out.reserve((b.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < b.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(b[i]) << 16) | (static_cast<unsigned char>(b[i + 1]) << 8) |
                       static_cast<unsigned char>(b[i + 2]);
    out += ALPHABET[(v >> 18) & 63];
    out += ALPHABET[(v >> 12) & 63];
    out += ALPHABET[(v >> 6) & 63];
    out += ALPHABET[v & 63];
  }
  if (i < b.size()) {
    unsigned v = static_cast<unsigned char>(b[i]) << 16;
    if (i + 1 < b.size()) v |= static_cast<unsigned char>(b[i + 1]) << 8;
    out += ALPHABET[(v >> 18) & 63];
    out += ALPHABET[(v >> 12) & 63];
    out += i + 1 < b.size() ? ALPHABET[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string> base64_strikt(std::string_view t) {
  if (t.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(t.size() / 4 * 3);
  for (std::size_t i = 0; i < t.size(); i += 4) {
    const bool letzte = i + 4 == t.size();
    int v[4];
    int fuellung = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = t[i + static_cast<std::size_t>(k)];
      if (c == '=' && letzte && k >= 2) {
        v[k] = 0;
        ++fuellung;
        continue;
      }
      if (fuellung > 0) return std::nullopt;
      v[k] = wert_von(c);
      if (v[k] < 0) return std::nullopt;
    }
    if (fuellung == 1 && t[i + 2] == '=') return std::nullopt;
    const unsigned n = (static_cast<unsigned>(v[0]) << 18) | (static_cast<unsigned>(v[1]) << 12) |
                       (static_cast<unsigned>(v[2]) << 6) | static_cast<unsigned>(v[3]);
    out += static_cast<char>((n >> 16) & 0xFF);
    if (fuellung < 2) out += static_cast<char>((n >> 8) & 0xFF);
    if (fuellung < 1) out += static_cast<char>(n & 0xFF);
  }
  return out;
}

void umbenennen_neu(const std::filesystem::path& von, const std::filesystem::path& ziel) {
  if (::renameat2(AT_FDCWD, von.c_str(), AT_FDCWD, ziel.c_str(), RENAME_NOREPLACE) == 0) return;
  const int e = errno;
  if (e != EINVAL && e != ENOSYS) throw std::system_error(e, std::generic_category(), ziel.string());
  // File systems without the flag: a hard link never replaces either.
  if (::link(von.c_str(), ziel.c_str()) != 0) throw std::system_error(errno, std::generic_category(), ziel.string());
  ::unlink(von.c_str());
}

void wischen(std::string& s) {
  if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
  s.clear();
}

}  // namespace quorvel::datensicherung::intern
