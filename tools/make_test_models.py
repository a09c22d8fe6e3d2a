#!/usr/bin/python3
"""Writes small random-weight model files for tests and benchmarks.

ggml-tiny-random.bin: a whisper.cpp model in the ggml file format with one
encoder and one decoder layer of width 16 and the multilingual vocabulary
size, so the server loads it, accepts every language and answers (with
meaningless text) in a fraction of a second. It proves the plumbing, never
accuracy.

Usage: make_test_models.py <output folder>
"""
import struct
import sys
from pathlib import Path

import numpy as np

GGML_MAGIC = 0x67676D6C
N_VOCAB = 51865  # multilingual
N_AUDIO_CTX = 1500
N_TEXT_CTX = 448
STATE = 16
HEADS = 2
LAYERS = 1
N_MELS = 80


def tensors():
    s = STATE
    yield "encoder.positional_embedding", (s, N_AUDIO_CTX)
    yield "encoder.conv1.weight", (3, N_MELS, s)
    yield "encoder.conv1.bias", (1, s)
    yield "encoder.conv2.weight", (3, s, s)
    yield "encoder.conv2.bias", (1, s)
    yield "encoder.ln_post.weight", (s,)
    yield "encoder.ln_post.bias", (s,)
    yield "decoder.positional_embedding", (s, N_TEXT_CTX)
    yield "decoder.token_embedding.weight", (s, N_VOCAB)
    yield "decoder.ln.weight", (s,)
    yield "decoder.ln.bias", (s,)
    for system, prefix in [("encoder", ["attn"]), ("decoder", ["attn", "cross_attn"])]:
        for layer in range(LAYERS):
            base = f"{system}.blocks.{layer}."
            yield base + "mlp_ln.weight", (s,)
            yield base + "mlp_ln.bias", (s,)
            yield base + "mlp.0.weight", (s, 4 * s)
            yield base + "mlp.0.bias", (4 * s,)
            yield base + "mlp.2.weight", (4 * s, s)
            yield base + "mlp.2.bias", (s,)
            for attn in prefix:
                yield base + f"{attn}_ln.weight", (s,)
                yield base + f"{attn}_ln.bias", (s,)
                for part in ("query", "value", "out"):
                    yield base + f"{attn}.{part}.weight", (s, s)
                    yield base + f"{attn}.{part}.bias", (s,)
                yield base + f"{attn}.key.weight", (s, s)


def whisper_model(path: Path) -> None:
    rng = np.random.default_rng(1234)
    with path.open("wb") as out:
        out.write(struct.pack("<I", GGML_MAGIC))
        out.write(struct.pack("<11i", N_VOCAB, N_AUDIO_CTX, STATE, HEADS, LAYERS,
                              N_TEXT_CTX, STATE, HEADS, LAYERS, N_MELS, 1))
        out.write(struct.pack("<2i", N_MELS, 201))
        out.write(np.full((N_MELS, 201), 0.01, dtype=np.float32).tobytes())
        words = [bytes([b]) for b in range(32, 127)] + [f" w{i}".encode() for i in range(900)]
        out.write(struct.pack("<i", len(words)))
        for w in words:
            out.write(struct.pack("<I", len(w)) + w)
        for name, shape in tensors():
            count = int(np.prod(shape))
            if name.endswith("ln.weight") or "_ln.weight" in name or name.endswith("ln_post.weight"):
                data = np.ones(count, dtype=np.float32)
            else:
                data = (rng.standard_normal(count) * 0.02).astype(np.float32)
            # Matrices in half precision (the model's type), the rest in float.
            half = name.endswith(".weight") and len(shape) > 1 and "positional" not in name
            if half:
                data = data.astype(np.float16)
            encoded = name.encode()
            out.write(struct.pack("<3i", len(shape), len(encoded), 1 if half else 0))
            out.write(struct.pack(f"<{len(shape)}i", *shape))
            out.write(encoded)
            out.write(data.tobytes())


def main() -> None:
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    target = folder / "ggml-tiny-random.bin"
    partial = target.with_suffix(".part")
    whisper_model(partial)
    partial.replace(target)


if __name__ == "__main__":
    main()
