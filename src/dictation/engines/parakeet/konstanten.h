#pragma once

#include <array>
#include <string_view>

// The lightweight recogniser's fixed values: sample rate, model identity and
// files, piece lengths and the deadlines of its background runs.
namespace quorvel::parakeet {

inline constexpr int ABTASTRATE = 16000;
inline constexpr std::string_view MODELL_NAME = "nemo-parakeet-tdt-0.6b-v3";

// In this order missing files are reported.
inline constexpr std::array<std::string_view, 5> MODELL_DATEIEN = {
    "encoder-model.int8.onnx", "decoder_joint-model.int8.onnx", "nemo128.onnx", "vocab.txt", "config.json"};

inline constexpr double ZIEL_STUECK_S = 30.0;
inline constexpr double SPANNE_S = 4.0;
inline constexpr double ENERGIE_FENSTER_S = 0.05;

inline constexpr double LADEN_HOECHSTENS_S = 300.0;
inline constexpr double ERKENNEN_GRUND_S = 20.0;
inline constexpr double ERKENNEN_JE_SEKUNDE = 4.0;
inline constexpr double ERKENNEN_HOECHSTENS_S = 900.0;
inline constexpr double WACHINTERVALL_S = 0.05;
// How long the end of the process waits for the runs it has ended: a
// computation ended through its run options stops after the step it is in;
// a load cannot be ended and is left to run out with the process.
inline constexpr double BEENDEN_HOECHSTENS_S = 2.0;

}  // namespace quorvel::parakeet
