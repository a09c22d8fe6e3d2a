#!/usr/bin/python3
"""Writes small random-weight model files for tests and benchmarks.

ggml-tiny-random.bin: a whisper.cpp model in the ggml file format with one
encoder and one decoder layer of width 16 and the multilingual vocabulary
size, so the server loads it, accepts every language and answers (with
meaningless text) in a fraction of a second. It proves the plumbing, never
accuracy.

ggml-tiny-words.bin: the same model with a word for every ordinary token,
so what it answers is text (" w38266") where the first one names a token
the file does not hold ("[_extra_token_38361]"), which a recogniser's
guards drop as a noise marker: a dictation with it reaches the target.

ggml-tiny-kurz.bin: ggml-tiny-random.bin with a text context of 32 tokens,
so a decoding pass stops after a dozen tokens: a minute of audio answers in
seconds where the full context takes minutes on a loaded machine. For the
benches that send long audio.

nb-tiny-random.gguf: a llama model of one layer and width 32 with the
llama.cpp source tree's SentencePiece vocabulary, written with that tree's
gguf-py, so llama-server loads it and answers (with gibberish) in a fraction
of a second. Written only when the tree is given and holds both.

Usage: make_test_models.py <output folder> [<llama.cpp source tree>]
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


def tensors(n_text_ctx: int = N_TEXT_CTX):
    s = STATE
    yield "encoder.positional_embedding", (s, N_AUDIO_CTX)
    yield "encoder.conv1.weight", (3, N_MELS, s)
    yield "encoder.conv1.bias", (1, s)
    yield "encoder.conv2.weight", (3, s, s)
    yield "encoder.conv2.bias", (1, s)
    yield "encoder.ln_post.weight", (s,)
    yield "encoder.ln_post.bias", (s,)
    yield "decoder.positional_embedding", (s, n_text_ctx)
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


N_ORDINARY = 50257  # the tokens before the end-of-text token


def whisper_model(path: Path, every_word: bool = False, n_text_ctx: int = N_TEXT_CTX) -> None:
    rng = np.random.default_rng(1234)
    with path.open("wb") as out:
        out.write(struct.pack("<I", GGML_MAGIC))
        out.write(struct.pack("<11i", N_VOCAB, N_AUDIO_CTX, STATE, HEADS, LAYERS,
                              n_text_ctx, STATE, HEADS, LAYERS, N_MELS, 1))
        out.write(struct.pack("<2i", N_MELS, 201))
        out.write(np.full((N_MELS, 201), 0.01, dtype=np.float32).tobytes())
        letters = [bytes([b]) for b in range(32, 127)]
        named = N_ORDINARY - len(letters) if every_word else 900
        words = letters + [f" w{i}".encode() for i in range(named)]
        out.write(struct.pack("<i", len(words)))
        for w in words:
            out.write(struct.pack("<I", len(w)) + w)
        for name, shape in tensors(n_text_ctx):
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


def llama_model(path: Path, tree: Path) -> bool:
    vocab = tree / "models" / "ggml-vocab-llama-spm.gguf"
    if not vocab.is_file() or not (tree / "gguf-py" / "gguf").is_dir():
        print(f"make_test_models: no llama.cpp tree at {tree}, no GGUF model", file=sys.stderr)
        return False
    sys.path.insert(0, str(tree / "gguf-py"))
    import gguf  # noqa: E402 (from the tree, not installed)

    reader = gguf.GGUFReader(str(vocab))
    writer = gguf.GGUFWriter(str(path), "llama")
    n_vocab = 0
    for field in reader.fields.values():
        if not field.name.startswith("tokenizer."):
            continue
        kind = field.types[0]
        sub = field.types[-1] if kind == gguf.GGUFValueType.ARRAY else None
        value = field.contents()
        if field.name == "tokenizer.ggml.tokens":
            n_vocab = len(value)
        writer.add_key_value(field.name, value, kind, sub_type=sub)
    width, ffn, heads = 32, 64, 2
    writer.add_name("nb-tiny-random")
    writer.add_context_length(2048)
    writer.add_embedding_length(width)
    writer.add_block_count(1)
    writer.add_feed_forward_length(ffn)
    writer.add_head_count(heads)
    writer.add_head_count_kv(heads)
    writer.add_rope_dimension_count(width // heads)
    writer.add_layer_norm_rms_eps(1e-5)
    writer.add_file_type(gguf.LlamaFileType.ALL_F32)
    rng = np.random.default_rng(4321)

    def random(*shape: int) -> np.ndarray:
        return (rng.standard_normal(shape) * 0.02).astype(np.float32)

    # numpy shapes are the reverse of ggml's: rows of the output side first.
    writer.add_tensor("token_embd.weight", random(n_vocab, width))
    writer.add_tensor("output_norm.weight", np.ones(width, dtype=np.float32))
    writer.add_tensor("output.weight", random(n_vocab, width))
    writer.add_tensor("blk.0.attn_norm.weight", np.ones(width, dtype=np.float32))
    for name in ("attn_q", "attn_k", "attn_v", "attn_output"):
        writer.add_tensor(f"blk.0.{name}.weight", random(width, width))
    writer.add_tensor("blk.0.ffn_norm.weight", np.ones(width, dtype=np.float32))
    writer.add_tensor("blk.0.ffn_gate.weight", random(ffn, width))
    writer.add_tensor("blk.0.ffn_up.weight", random(ffn, width))
    writer.add_tensor("blk.0.ffn_down.weight", random(width, ffn))
    writer.write_header_to_file()
    writer.write_kv_data_to_file()
    writer.write_tensors_to_file()
    writer.close()
    return True


def main() -> None:
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    for name, every_word, n_text_ctx in (("ggml-tiny-random.bin", False, N_TEXT_CTX),
                                         ("ggml-tiny-words.bin", True, N_TEXT_CTX),
                                         ("ggml-tiny-kurz.bin", False, 32)):
        target = folder / name
        partial = target.with_suffix(".part")
        whisper_model(partial, every_word, n_text_ctx)
        partial.replace(target)
    if len(sys.argv) > 2:
        target = folder / "nb-tiny-random.gguf"
        partial = target.with_suffix(".part")
        if llama_model(partial, Path(sys.argv[2])):
            partial.replace(target)


if __name__ == "__main__":
    main()
