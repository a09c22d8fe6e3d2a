#!/usr/bin/python3
"""Writes small random-weight Parakeet TDT model folders for tests and benchmarks.

parakeet-tiny/: the five files of the lightweight recogniser in the shapes of
the published ONNX export (feature front end with 128 features, encoder with
8-fold subsampling, decoder-joint with two state tensors, a vocabulary of 12
tokens plus blank and five durations). The networks are a few random matrices,
so loading, cutting and decoding run end to end in milliseconds and the text
is meaningless. They prove the plumbing, never accuracy.

parakeet-wrong-shape/: the same with an encoder whose input has another name,
for the load error of a model of the wrong shape.

parakeet-endlos/: the same with an encoder that computes for ever (a loop
that only the run's terminate flag ends), for ending a recognition in flight.

vad-*.onnx: voice-activity models with the inputs and outputs of the Silero
file (audio, recurrent state, sample rate; probability, new state) that fail
every run: vad-wrong-input.onnx declares audio of 512 samples where the runs
feed 576, vad-runs-fail.onnx declares open dimensions and then refuses the
576 samples inside the graph, past any check at load time.

vad-hc.onnx: a random-weight voice-activity model of the older Silero form
(audio [1, 576], the states h and c apart, [1, 1, 128] each, no sample-rate
input; probability [1, 1], new h, new c); vad-hc-64.onnx the same with states
of 64, which the runs cannot feed.

sprecher-eigen*.onnx: voice-print models of the shape the own-model check
wants (a first input of batch, frames and 80 features), each larger than
1,000,000 bytes: one that names its framework "WeSpeaker" in its metadata,
one without metadata, one whose feature dimension is the symbol "80", and
three the check refuses (features before frames, two dimensions, no input).

ocr-zufall/: an OCR folder of the published PP-OCR shapes: det.onnx maps a
page 1x3xHxW to 1x1xHxW, high where the page is dark (the mean of the
normalised channels through a sigmoid), so a dark bar gives one text box;
rec.onnx reads lines Nx3x48xW with a random convolution of stride 4 to
Nx(W/4)x(len(dict.txt)+2) softmax probabilities, blank and space never
winning; dict.txt holds four letters. The lines read are meaningless; the shapes are what counts.

sprecher-seg.onnx: a segmentation model of the published shape: 10 s
windows (batch, 1, 160000) in, a convolution of 991 samples every 270 out,
so (batch, 589, 7) log-probabilities of the seven powerset classes.

Usage: make_onnx_test_models.py <output folder>
"""
import json
import sys
from pathlib import Path

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = 17
FEATURES = 128
HOP = 160
SUBSAMPLING = 8
WIDTH = 16
STATE = 8
LAYERS = 2
TOKENS = ["\u2581ka", "\u2581lo", "mi", "\u2581su", "ra", "\u2581te", "no", "\u2581wa", "ri", "\u2581po", "ne", "\u2581xu"]
DURATIONS = [0, 1, 2, 3, 4]

rng = np.random.default_rng(7)


def const(name, array):
    return numpy_helper.from_array(np.asarray(array), name)


def save(graph, path):
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)])
    model.ir_version = 8
    onnx.checker.check_model(model)
    onnx.save(model, str(path))


def preprocessor(path):
    n = helper.make_node
    nodes = [
        n("Shape", ["waveforms"], ["shape"]),
        n("Gather", ["shape", "one"], ["samples"], axis=0),
        n("Div", ["samples", "hop"], ["frames"]),
        n("Mul", ["frames", "hop"], ["used"]),
        n("Slice", ["waveforms", "zero", "used", "one"], ["cut"]),
        n("Reshape", ["cut", "frame_shape"], ["framed"]),
        n("MatMul", ["framed", "w"], ["projected"]),
        n("Transpose", ["projected"], ["features"], perm=[0, 2, 1]),
        n("Div", ["waveforms_lens", "hop"], ["features_lens"]),
    ]
    init = [
        const("one", np.array([1], np.int64)),
        const("zero", np.array([0], np.int64)),
        const("hop", np.array([HOP], np.int64)),
        const("frame_shape", np.array([1, -1, HOP], np.int64)),
        const("w", rng.normal(0, 0.5, (HOP, FEATURES)).astype(np.float32)),
    ]
    graph = helper.make_graph(
        nodes, "nemo128", [
            helper.make_tensor_value_info("waveforms", TensorProto.FLOAT, [1, "N"]),
            helper.make_tensor_value_info("waveforms_lens", TensorProto.INT64, [1]),
        ], [
            helper.make_tensor_value_info("features", TensorProto.FLOAT, [1, FEATURES, "T"]),
            helper.make_tensor_value_info("features_lens", TensorProto.INT64, [1]),
        ], init)
    save(graph, path)


def for_ever(value, out):
    """A loop that hands `value` on unchanged and never stops by itself."""
    scalar = []
    body = helper.make_graph(
        [helper.make_node("Identity", ["cond_in"], ["cond_out"]),
         helper.make_node("Identity", ["v_in"], ["v_out"])],
        "for_ever", [
            helper.make_tensor_value_info("i", TensorProto.INT64, scalar),
            helper.make_tensor_value_info("cond_in", TensorProto.BOOL, scalar),
            helper.make_tensor_value_info("v_in", TensorProto.INT64, [1]),
        ], [
            helper.make_tensor_value_info("cond_out", TensorProto.BOOL, scalar),
            helper.make_tensor_value_info("v_out", TensorProto.INT64, [1]),
        ])
    return helper.make_node("Loop", ["trips", "always", value], [out], body=body)


def encoder(path, input_name="audio_signal", endless=False):
    n = helper.make_node
    length = "looped_length" if endless else "length"
    nodes = [
        n("Slice", [input_name, "zero", "end", "two", "step"], ["sub"]),
        n("Transpose", ["sub"], ["t"], perm=[0, 2, 1]),
        n("MatMul", ["t", "w"], ["p"]),
        n("Tanh", ["p"], ["h"]),
        n("Transpose", ["h"], ["outputs"], perm=[0, 2, 1]),
        n("Add", [length, "seven"], ["l7"]),
        n("Div", ["l7", "eight"], ["encoded_lengths"]),
    ]
    if endless:
        nodes.insert(0, for_ever("length", length))
    init = [
        const("zero", np.array([0], np.int64)),
        const("end", np.array([2**62], np.int64)),
        const("two", np.array([2], np.int64)),
        const("step", np.array([SUBSAMPLING], np.int64)),
        const("seven", np.array([SUBSAMPLING - 1], np.int64)),
        const("eight", np.array([SUBSAMPLING], np.int64)),
        const("w", rng.normal(0, 0.3, (FEATURES, WIDTH)).astype(np.float32)),
    ]
    if endless:
        init += [const("trips", np.array(2**63 - 1, np.int64)), const("always", np.array(True))]
    graph = helper.make_graph(
        nodes, "encoder", [
            helper.make_tensor_value_info(input_name, TensorProto.FLOAT, [1, FEATURES, "T"]),
            helper.make_tensor_value_info("length", TensorProto.INT64, [1]),
        ], [
            helper.make_tensor_value_info("outputs", TensorProto.FLOAT, [1, WIDTH, "U"]),
            helper.make_tensor_value_info("encoded_lengths", TensorProto.INT64, [1]),
        ], init)
    save(graph, path)


def decoder_joint(path):
    vocab = len(TOKENS) + 1
    n = helper.make_node
    nodes = [
        n("Cast", ["targets"], ["t64"], to=TensorProto.INT64),
        n("Gather", ["embed", "t64"], ["e3"], axis=0),
        n("Reshape", ["e3", "row"], ["e"]),
        n("Reshape", ["encoder_outputs", "row_w"], ["x"]),
        n("MatMul", ["x", "wd"], ["xd"]),
        n("ReduceSum", ["input_states_1", "axis0"], ["s"], keepdims=0),
        n("Reshape", ["s", "row"], ["s2"]),
        n("Add", ["e", "xd"], ["a1"]),
        n("Add", ["a1", "s2"], ["a2"]),
        n("Tanh", ["a2"], ["h"]),
        n("MatMul", ["h", "wo"], ["logits"]),
        n("Add", ["logits", "bias"], ["scores"]),
        n("Reshape", ["scores", "out_shape"], ["outputs"]),
        n("Add", ["input_states_1", "e3"], ["u"]),
        n("Tanh", ["u"], ["output_states_1"]),
        n("Identity", ["input_states_2"], ["output_states_2"]),
        n("Identity", ["target_length"], ["prednet_lengths"]),
    ]
    bias = np.zeros(vocab + len(DURATIONS), np.float32)
    bias[vocab - 1] = 0.5  # blank a little ahead, so decoding pauses now and then
    init = [
        const("embed", rng.normal(0, 1.0, (vocab, STATE)).astype(np.float32)),
        const("row", np.array([1, STATE], np.int64)),
        const("row_w", np.array([1, WIDTH], np.int64)),
        const("wd", rng.normal(0, 1.0, (WIDTH, STATE)).astype(np.float32)),
        const("axis0", np.array([0], np.int64)),
        const("wo", rng.normal(0, 1.0, (STATE, vocab + len(DURATIONS))).astype(np.float32)),
        const("bias", bias),
        const("out_shape", np.array([1, 1, 1, vocab + len(DURATIONS)], np.int64)),
    ]
    graph = helper.make_graph(
        nodes, "decoder_joint", [
            helper.make_tensor_value_info("encoder_outputs", TensorProto.FLOAT, [1, WIDTH, 1]),
            helper.make_tensor_value_info("targets", TensorProto.INT32, [1, 1]),
            helper.make_tensor_value_info("target_length", TensorProto.INT32, [1]),
            helper.make_tensor_value_info("input_states_1", TensorProto.FLOAT, [LAYERS, "B", STATE]),
            helper.make_tensor_value_info("input_states_2", TensorProto.FLOAT, [LAYERS, "B", STATE]),
        ], [
            helper.make_tensor_value_info("outputs", TensorProto.FLOAT, [1, 1, 1, vocab + len(DURATIONS)]),
            helper.make_tensor_value_info("prednet_lengths", TensorProto.INT32, [1]),
            helper.make_tensor_value_info("output_states_1", TensorProto.FLOAT, [LAYERS, "B", STATE]),
            helper.make_tensor_value_info("output_states_2", TensorProto.FLOAT, [LAYERS, "B", STATE]),
        ], init)
    save(graph, path)


def voice_detector(path, audio_shape, reshape_to=None):
    n = helper.make_node
    nodes, init, audio = [], [], "input"
    if reshape_to is not None:
        nodes.append(n("Reshape", ["input", "shape"], ["cut"]))
        init.append(const("shape", np.array(reshape_to, np.int64)))
        audio = "cut"
    nodes += [
        n("ReduceMax", [audio], ["output"], axes=[1], keepdims=1),
        n("Identity", ["state"], ["stateN"]),
    ]
    graph = helper.make_graph(
        nodes, "vad", [
            helper.make_tensor_value_info("input", TensorProto.FLOAT, audio_shape),
            helper.make_tensor_value_info("state", TensorProto.FLOAT, [2, "B", 128]),
            helper.make_tensor_value_info("sr", TensorProto.INT64, []),
        ], [
            helper.make_tensor_value_info("output", TensorProto.FLOAT, ["B", 1]),
            helper.make_tensor_value_info("stateN", TensorProto.FLOAT, [2, "B", 128]),
        ], init)
    save(graph, path)


def voice_detector_hc(path, state=128):
    n = helper.make_node
    init = [const("w", rng.normal(0, 0.5, (576, 1)).astype(np.float32)),
            const("wh", rng.normal(0, 0.1, (576, state)).astype(np.float32)),
            const("wc", rng.normal(0, 0.1, (576, state)).astype(np.float32))]
    nodes = [
        n("MatMul", ["input", "w"], ["z"]),
        n("Sigmoid", ["z"], ["output"]),
        n("MatMul", ["input", "wh"], ["zh"]),
        n("Add", ["h", "zh"], ["sh"]),
        n("Tanh", ["sh"], ["hn"]),
        n("MatMul", ["input", "wc"], ["zc"]),
        n("Add", ["c", "zc"], ["sc"]),
        n("Tanh", ["sc"], ["cn"]),
    ]
    graph = helper.make_graph(
        nodes, "vad_hc", [
            helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 576]),
            helper.make_tensor_value_info("h", TensorProto.FLOAT, [1, 1, state]),
            helper.make_tensor_value_info("c", TensorProto.FLOAT, [1, 1, state]),
        ], [
            helper.make_tensor_value_info("output", TensorProto.FLOAT, [1, 1]),
            helper.make_tensor_value_info("hn", TensorProto.FLOAT, [1, 1, state]),
            helper.make_tensor_value_info("cn", TensorProto.FLOAT, [1, 1, state]),
        ], init)
    save(graph, path)


def folder(out, encoder_input, endless=False):
    out.mkdir(parents=True, exist_ok=True)
    encoder(out / "encoder-model.int8.onnx", encoder_input, endless)
    decoder_joint(out / "decoder_joint-model.int8.onnx")
    preprocessor(out / "nemo128.onnx")
    lines = [f"{t} {i}" for i, t in enumerate(TOKENS)] + [f"<blk> {len(TOKENS)}"]
    (out / "vocab.txt").write_text("\n".join(lines) + "\n", encoding="utf-8")
    config = {"model_type": "nemo-conformer-tdt", "features_size": FEATURES,
              "subsampling_factor": SUBSAMPLING, "max_tokens_per_step": 10}
    (out / "config.json").write_text(json.dumps(config), encoding="utf-8")


def voice_print(path, shape, framework=None, with_input=True, axis=1):
    """A random projection of 80 features to a print; 80 x 3200 float weights
    make the file larger than the own-model minimum."""
    w = const("w", rng.normal(0, 0.1, (80, 3200)).astype(np.float32))
    if with_input:
        nodes = [helper.make_node("MatMul", ["feats", "w"], ["proj"]),
                 helper.make_node("ReduceMean", ["proj"], ["embs"], axes=[axis], keepdims=0)]
        inputs = [helper.make_tensor_value_info("feats", TensorProto.FLOAT, shape)]
        out_shape = ["E%d" % i for i in range(len(shape) - 1)]
    else:
        nodes = [helper.make_node("Identity", ["w"], ["embs"])]
        inputs = []
        out_shape = [80, 3200]
    graph = helper.make_graph(nodes, "stimme", inputs,
                              [helper.make_tensor_value_info("embs", TensorProto.FLOAT, out_shape)], [w])
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)])
    model.ir_version = 8
    if framework:
        helper.set_model_props(model, {"framework": framework})
    onnx.checker.check_model(model)
    onnx.save(model, str(path))


def segmenter(path):
    w = const("w", rng.normal(0, 0.01, (7, 1, 991)).astype(np.float32))
    nodes = [helper.make_node("Conv", ["x", "w"], ["c"], strides=[270]),
             helper.make_node("Transpose", ["c"], ["t"], perm=[0, 2, 1]),
             helper.make_node("LogSoftmax", ["t"], ["klassen"], axis=-1)]
    graph = helper.make_graph(
        nodes, "segmentierung", [helper.make_tensor_value_info("x", TensorProto.FLOAT, ["B", 1, 160000])],
        [helper.make_tensor_value_info("klassen", TensorProto.FLOAT, ["B", 589, 7])], [w])
    save(graph, path)


OCR_KEYS = ["a", "b", "c", "d"]


def ocr_detector(path):
    n = helper.make_node
    graph = helper.make_graph(
        [n("ReduceMean", ["x"], ["m"], axes=[1], keepdims=1),
         n("Mul", ["m", "k"], ["z"]),
         n("Sigmoid", ["z"], ["sigmoid_0.tmp_0"])],
        "ocr_det", [helper.make_tensor_value_info("x", TensorProto.FLOAT, [1, 3, "H", "W"])],
        [helper.make_tensor_value_info("sigmoid_0.tmp_0", TensorProto.FLOAT, [1, 1, "H", "W"])],
        [const("k", np.array(-4.0, np.float32))])
    save(graph, path)


def ocr_reader(path, classes):
    n = helper.make_node
    # Blank and space held down, so every step names a letter.
    bias = np.zeros(classes, np.float32)
    bias[0] = bias[-1] = -50.0
    graph = helper.make_graph(
        [n("Conv", ["x", "w", "b"], ["c"], strides=[48, 4]),
         n("Squeeze", ["c", "achse"], ["s"]),
         n("Transpose", ["s"], ["t"], perm=[0, 2, 1]),
         n("Softmax", ["t"], ["softmax_0.tmp_0"], axis=2)],
        "ocr_rec", [helper.make_tensor_value_info("x", TensorProto.FLOAT, ["N", 3, 48, "W"])],
        [helper.make_tensor_value_info("softmax_0.tmp_0", TensorProto.FLOAT, ["N", "T", classes])],
        [const("w", rng.normal(0, 0.3, (classes, 3, 48, 4)).astype(np.float32)),
         const("b", bias), const("achse", np.array([2], np.int64))])
    save(graph, path)


def ocr_folder(out):
    out.mkdir(parents=True, exist_ok=True)
    ocr_detector(out / "det.onnx")
    ocr_reader(out / "rec.onnx", len(OCR_KEYS) + 2)
    (out / "dict.txt").write_text("\n".join(OCR_KEYS) + "\n", encoding="utf-8")


def main() -> None:
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = Path(sys.argv[1])
    folder(out / "parakeet-wrong-shape", "audio")
    folder(out / "parakeet-tiny", "audio_signal")
    voice_detector(out / "vad-wrong-input.onnx", [1, 512])
    voice_detector(out / "vad-runs-fail.onnx", ["B", "N"], reshape_to=[1, 512])
    folder(out / "parakeet-endlos", "audio_signal", endless=True)
    voice_detector_hc(out / "vad-hc.onnx")
    voice_detector_hc(out / "vad-hc-64.onnx", state=64)
    voice_print(out / "sprecher-eigen.onnx", [1, "T", 80], framework="WeSpeaker")
    voice_print(out / "sprecher-eigen-ohne-meta.onnx", ["B", "T", 80])
    voice_print(out / "sprecher-eigen-symbol.onnx", [1, "T", "80"])
    voice_print(out / "sprecher-eigen-quer.onnx", [1, 80, "T"])
    voice_print(out / "sprecher-eigen-flach.onnx", ["T", 80], axis=0)
    voice_print(out / "sprecher-eigen-ohne-eingang.onnx", None, with_input=False)
    segmenter(out / "sprecher-seg.onnx")
    ocr_folder(out / "ocr-zufall")


if __name__ == "__main__":
    main()
