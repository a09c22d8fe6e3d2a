#pragma once

#include "files/konverter/ziele_tonwerk/dienste.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The OCR engine: a text detector and a CTC line reader in ONNX form, loaded
// on the first recognition and dropped on `schliessen`. Fails towards its
// callers only with OcrNichtBereit ("bild_unlesbar", "modell_fehlt",
// "paket_fehlt", "rechnen") or the caller's KonverterAbbruch.
namespace quorvel::tonwerk::ocr {

inline constexpr const char* DATEIEN[] = {"det.onnx", "rec.onnx", "dict.txt"};
inline constexpr int REC_HOEHE = 48;
inline constexpr int REC_MAX_BREITE = 3200;
inline constexpr double REC_RAND_V = 0.18;
inline constexpr double REC_RAND_H = 0.1;

struct Tensor {
  std::vector<std::int64_t> form;
  std::vector<float> daten;
};
// One model: a float tensor in, its outputs in the model's order.
class Sitzung {
 public:
  virtual ~Sitzung() = default;
  virtual std::vector<Tensor> laufe(const Tensor& ein) = 0;
};
using SitzungsFabrik = std::function<std::shared_ptr<Sitzung>(const std::string& pfad)>;

// Reaches the ONNX Runtime package before the first session; throwing
// stands for a runtime that is missing or of another API version
// ("paket_fehlt"). Tests put in a failing one; an empty one restores the
// real check. Affects only recognisers without a session factory.
using LaufzeitLader = std::function<void()>;
void setze_laufzeit_lader(LaufzeitLader lader);

inline constexpr const char* OCR_UMGEBUNG = "QUORVEL_TONWERK_OCR";
// The OCR model folder: QUORVEL_TONWERK_OCR trimmed when anything is left,
// else "models/tonwerk-ocr" under the data root. Looks only; what the data
// root raises passes.
std::filesystem::path ocr_ordner();
// The interpreter's model folder by the same scheme with
// QUORVEL_DOLMETSCHER_MODELLE and "models/dolmetscher".
std::filesystem::path dolmetscher_ordner();
// All OCR model files present; any failure on the way counts as absent.
bool ocr_da() noexcept;
// The three files as regular files in `ordner`.
bool vorhanden(const std::filesystem::path& ordner);

class Texterkenner : public konverter::ziele_tonwerk::Texterkenner {
 public:
  // Without a factory, ONNX Runtime sessions on the CPU with `faeden`
  // intra-op threads, one inter-op thread and no spinning.
  explicit Texterkenner(std::filesystem::path ordner, int faeden = 2, SitzungsFabrik fabrik = {});

  konverter::ziele_tonwerk::OcrErgebnis erkenne(const std::filesystem::path& bild,
                                                const konverter::fehler::Abbruch& abbruch,
                                                const std::function<void(double)>& fortschritt) override;
  void schliessen() override;

  int faeden() const { return faeden_; }

 private:
  void laden();
  std::filesystem::path ordner_;
  int faeden_;
  SitzungsFabrik fabrik_;
  std::recursive_mutex schloss_;
  std::shared_ptr<Sitzung> det_, rec_;
  std::vector<std::string> zeichen_;
};

// Pieces of the line reading, on their own.
// Margins (vertical, horizontal) of a box of height h: nearest, half to even.
std::pair<int, int> raender(int h);
// The line image width for a crop: ceil(48 × w / h) within 8..3200.
int zeilenbreite(int w, int h);
// A crop is stood upright when taller than 1.5 × its width and than 40.
bool aufrecht_stellen(int w, int h);
// Decoded steps of a line of width w in a batch of width `breite` and T steps.
int schritte_fuer(int T, int w, int breite);

}  // namespace quorvel::tonwerk::ocr
