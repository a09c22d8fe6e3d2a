#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "platform/media/media.h"

// The media framework's building blocks as the capture core uses them:
// attribute stores, the one video and the one audio type the writers
// need, buffers and timed samples, and sink writers on a plain or a
// fragmented MP4. Every failed call raises BildFehler with its step text;
// the readers answer a default instead.
namespace quorvel::bild_aufnahme_daza {

namespace mf = platform::media;

std::shared_ptr<mf::Attributes> _attribute(std::uint32_t n = 4);
std::shared_ptr<mf::MediaType> _medientyp();

// Keeps the low 32 bits of `wert`.
void _setze_zahl(mf::Attributes& a, const mf::GUID& schluessel, std::int64_t wert);
void _setze_paar(mf::Attributes& a, const mf::GUID& schluessel, std::uint32_t hoch, std::uint32_t tief);
void _setze_kennung(mf::Attributes& a, const mf::GUID& schluessel, const mf::GUID& w);

std::uint32_t _lies_zahl(const mf::Attributes& a, const mf::GUID& schluessel, std::uint32_t sonst = 0);
std::pair<std::uint32_t, std::uint32_t> _lies_paar(const mf::Attributes& a, const mf::GUID& schluessel);
// UTF-8; empty for a missing key and a stored empty text alike.
std::string _lies_text(const mf::Attributes& a, const mf::GUID& schluessel);

// Progressive, square pixels, whole frames per second; any size.
std::shared_ptr<mf::MediaType> _bild_typ(const mf::GUID& unterart, int breite, int hoehe, int bildrate);
// 16 bits per sample; block alignment only for PCM.
std::shared_ptr<mf::MediaType> _ton_typ(const mf::GUID& unterart, int rate, int kanaele, int bytes_je_s);

std::shared_ptr<mf::MediaBuffer> _puffer(std::uint32_t roh_bytes);
// The sample holds its own reference to `puffer`.
std::shared_ptr<mf::Sample> _probe_aus(const std::shared_ptr<mf::MediaBuffer>& puffer, std::int64_t zeit,
                                       std::int64_t dauer);

// Hardware transforms only when allowed (never set to 0), the device
// manager when there is one, low latency always.
std::shared_ptr<mf::Attributes> _schreiber_attribute(bool hardware, const std::shared_ptr<void>& verwalter = {});

// A writer without streams on `pfad`; the container follows the name. The
// write lock is asked first: the framework opens the file itself.
std::shared_ptr<mf::SinkWriter> _neuer_schreiber(const std::filesystem::path& pfad, bool hardware,
                                                 const std::shared_ptr<void>& verwalter = {});
// A fragmented MP4 whose stream 0 already stores `ausgabe_typ`; the file is
// made anew, empty, before the sink is built, and stays when a later step
// fails.
std::shared_ptr<mf::SinkWriter> _neuer_fmp4_schreiber(const std::filesystem::path& pfad, bool hardware,
                                                      const std::shared_ptr<void>& verwalter,
                                                      const mf::MediaType& ausgabe_typ);

}  // namespace quorvel::bild_aufnahme_daza
