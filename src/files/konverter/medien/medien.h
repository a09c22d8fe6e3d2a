#pragma once

#include "files/konverter/erkennung.h"
#include "files/konverter/fehler.h"
#include "files/konverter/fortschritt.h"
#include "files/konverter/texte.h"
#include "files/konverter/ziele.h"

#include <filesystem>
#include <optional>
#include <vector>

struct AVStream;

// Video, sound and GIF conversion in-process through FFmpeg, with the
// source's rotation, colour, HDR and channel layout handled on the way, and
// what the converter reads of media files beyond their headers. This header
// pulls in no FFmpeg: the other files of this folder hold the pieces.
namespace quorvel::konverter::medien {

// The rotation with which the picture is shown on playback, 0, 90, 180 or
// 270: from the display matrix of the first decoded frame of the first
// video stream that is no cover picture, else from the stream's own side
// data. Never fails: anything that goes wrong gives 0.
int drehung_lesen(const std::filesystem::path& pfad) noexcept;

// The raw angle (degrees counter-clockwise) reduced to 0/90/180/270; an
// angle more than 1.5 degrees off a multiple of 90, or none at all, gives 0.
int drehung_runden(double grad) noexcept;
int drehung_aus_grad(std::optional<double> grad) noexcept;

// Whether a video stream is a cover picture rather than video: marked as an
// attached picture, or a still codec with at most one frame and no rate.
bool ist_titelbild(const AVStream* stream) noexcept;

// The media workers: each writes the complete output into `tmp`, reports the
// done fraction, polls the token and answers its hints. `von`/`laenge`
// convert only a piece (the measured estimate), which never gives a
// shortness hint.
std::vector<texte::T> video_umwandeln(const erkennung::Erkannt& e, const ziele::Ziel& ziel, const ziele::Optionen& opt,
                                      const ziele::Faehigkeiten& f, const std::filesystem::path& tmp,
                                      const ausfuehrung::Fortschritt& fortschritt, const fehler::Abbruch& abbruch,
                                      std::optional<double> von = std::nullopt,
                                      std::optional<double> laenge = std::nullopt);
std::vector<texte::T> ton_umwandeln(const erkennung::Erkannt& e, const ziele::Ziel& ziel, const ziele::Optionen& opt,
                                    const ziele::Faehigkeiten& f, const std::filesystem::path& tmp,
                                    const ausfuehrung::Fortschritt& fortschritt, const fehler::Abbruch& abbruch,
                                    std::optional<double> von = std::nullopt,
                                    std::optional<double> laenge = std::nullopt);
std::vector<texte::T> gif_umwandeln(const erkennung::Erkannt& e, const ziele::Ziel& ziel, const ziele::Optionen& opt,
                                    const ziele::Faehigkeiten& f, const std::filesystem::path& tmp,
                                    const ausfuehrung::Fortschritt& fortschritt, const fehler::Abbruch& abbruch,
                                    std::optional<double> von = std::nullopt,
                                    std::optional<double> laenge = std::nullopt);

}  // namespace quorvel::konverter::medien
