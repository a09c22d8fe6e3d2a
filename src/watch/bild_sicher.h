#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

// A screenshot attached to a feedback report, turned into a new WebP that
// holds nothing but its pixels. The image is decoded by the one decoder of
// the format the caller names (never guessed), its size read from the file
// header before any decoder sees it, and written anew from raw RGB bytes:
// metadata, text chunks and bytes behind the image fall away.
namespace quorvel::bild_sicher {

using Bytes = std::string;

inline constexpr std::int64_t MAX_ROH = 25000000;
inline constexpr std::int64_t MAX_KANTE_ROH = 10000;
inline constexpr std::int64_t MAX_PIXEL = 40000000;
inline constexpr int MAX_KANTE = 1920;
inline constexpr std::size_t MAX_FERTIG = 409600;

// Bild abgelehnt. Die Meldung sagt, warum.
class BildFehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Width and height as the header announces them, checked against the
// limits; no image library is called. `art` "PNG" reads a PNG header, any
// other value a WebP header.
std::pair<std::int64_t, std::int64_t> pruefe_kopf(std::string_view daten, std::string_view art);

// A complete lossy WebP of at most MAX_FERTIG bytes, its longer edge at
// most MAX_KANTE, without alpha or metadata. `art` is "PNG" or "WEBP".
Bytes bereite_auf(std::string_view daten, std::string_view art = "PNG", int qualitaet = 80);

// True when the WebP carries no colour profile, EXIF or XMP block. Raises
// for bytes the WebP decoder cannot open.
bool ist_sauber(std::string_view daten);

std::pair<std::int64_t, std::int64_t> _masse_png(std::string_view daten);
std::pair<std::int64_t, std::int64_t> _masse_webp(std::string_view daten);

// `bereite_auf` with its output cap as a parameter, telling `bei_versuch`
// each quality it encodes with.
Bytes _bereite_auf(std::string_view daten, std::string_view art, int qualitaet, std::size_t max_fertig,
                   const std::function<void(int)>& bei_versuch);

}  // namespace quorvel::bild_sicher
