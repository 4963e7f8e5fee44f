// Writes a tiny GGML whisper model that whisper.cpp loads and runs in a fraction of a second.
// Its transcript is fixed whatever the audio, which makes it a test fixture, never a model
// for users:
//
//   [00:00:00.000 --> 00:00:01.000]   Tiny test model.
//   [00:00:01.500 --> 00:00:02.500]   Meaningless text.
//
// (audio shorter than about 1.5 s ends after the first segment; every further 30 s window of
// longer audio repeats the pair.)
//
// How: every attention weight is zero, so the decoder sees only the current token; each token
// of the script gets its own direction in the state, and the decoder's feed-forward layer maps
// the direction of a token to the direction of the token that follows it. The output
// projection is the token embedding, so the next token wins by a margin of about 60 logits.
// Any token off the script has no direction and is pushed towards end-of-text by the final
// layer norm's bias, so beam search's other candidates end at once.
//
// Usage: make-tiny-model --multilingual|--english [--base-size] OUTPUT

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::uint32_t ggmlMagic = 0x67676d6c;
constexpr int typeF32 = 0;
constexpr int typeF16 = 1;

// The tiny dimensions; --base-size gives those of the base model (about its file size and
// memory use, for measurements), the extra layers all zero so that they pass the state on.
int nState = 64;
int nHidden = 4 * 64;
int nHeads = 1;
int nLayers = 1;
constexpr int nAudioCtx = 1500;
constexpr int nTextCtx = 448;
constexpr int nMels = 80;
constexpr int nFft = 201;

// Residual contribution of one table entry and the gain of the final layer norm: together they
// give the scripted next token a logit near 78 against 0 for tokens off the script.
constexpr float mlpGain = 5.0F;
constexpr float mlpThreshold = -4.0F;
constexpr float finalGain = 10.0F;
constexpr float endOfTextBias = 25.0F;

// The special tokens as whisper.cpp numbers them; the multilingual vocabulary has one more
// ordinary token and 99 languages (one more than the 98 the English numbering assumes).
struct SpecialTokens {
    int nVocab;
    int eot;
    int sot;
    int translate;
    int transcribe;
    int beg;
};

SpecialTokens specialTokens(bool multilingual) {
    SpecialTokens t{51864, 50256, 50257, 50357, 50358, 50363};
    if (multilingual) {
        t.nVocab = 51865;
        const int languages = t.nVocab - 51765 - 1;
        const int dt = languages - 98;
        t.eot += 1;
        t.sot += 1;
        t.translate += dt;
        t.transcribe += dt;
        t.beg += dt;
    }
    return t;
}

// The ordinary tokens of the transcript, and the blank that whisper.cpp's loader requires.
constexpr int blankToken = 220;
const std::vector<std::pair<int, std::string>> textTokens = {
    {1000, " Tiny"}, {1001, " test"}, {1002, " model."}, {1003, " Meaningless"}, {1004, " text."},
};

int timestamp(const SpecialTokens& t, int centiseconds) {
    return t.beg + centiseconds / 2;
}

// token -> token that follows it. The prompt ends with the start token (English-only models)
// or with the task token (multilingual ones); either way decoding starts at <|0.00|>.
std::vector<std::pair<int, int>> script(const SpecialTokens& t) {
    const int ts1 = timestamp(t, 100);
    const int ts2 = timestamp(t, 150);
    const int ts3 = timestamp(t, 250);
    return {
        {t.sot, t.beg}, {t.transcribe, t.beg}, {t.translate, t.beg}, {t.beg, 1000},
        {1000, 1001},   {1001, 1002},          {1002, ts1},          {ts1, ts2},
        {ts2, 1003},    {1003, 1004},          {1004, ts3},          {ts3, t.eot},
    };
}

std::uint16_t toHalf(float value) {
    // Exact for the few values written here (zero and small normal numbers).
    if (value == 0.0F) {
        return 0;
    }
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const std::uint32_t sign = (bits >> 16) & 0x8000U;
    const int exponent = static_cast<int>((bits >> 23) & 0xffU) - 127 + 15;
    const std::uint32_t mantissa = (bits >> 13) & 0x3ffU;
    if (exponent <= 0 || exponent >= 31) {
        throw std::runtime_error("value out of half-precision range");
    }
    return static_cast<std::uint16_t>(sign | (static_cast<std::uint32_t>(exponent) << 10) |
                                      mantissa);
}

class Writer final {
public:
    explicit Writer(const std::string& path)
        : out_(path, std::ios::binary | std::ios::trunc) {
        if (!out_) {
            throw std::runtime_error("cannot create " + path);
        }
    }

    void u32(std::uint32_t v) {
        const unsigned char b[4] = {
            static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
            static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
        out_.write(reinterpret_cast<const char*>(b), sizeof b);
    }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void f32(float v) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        u32(bits);
    }
    void f16(float v) {
        const std::uint16_t h = toHalf(v);
        const unsigned char b[2] = {static_cast<unsigned char>(h),
                                    static_cast<unsigned char>(h >> 8)};
        out_.write(reinterpret_cast<const char*>(b), sizeof b);
    }
    void bytes(const std::string& s) {
        out_.write(s.data(), static_cast<std::streamsize>(s.size()));
    }

    // One tensor: dims fastest first, as ggml counts them; values indexed the same way.
    void tensor(const std::string& name, std::vector<int> dims, int type,
                const std::map<std::size_t, float>& values = {}) {
        i32(static_cast<std::int32_t>(dims.size()));
        i32(static_cast<std::int32_t>(name.size()));
        i32(type);
        std::size_t count = 1;
        for (int d : dims) {
            i32(d);
            count *= static_cast<std::size_t>(d);
        }
        bytes(name);
        auto next = values.begin();
        for (std::size_t i = 0; i < count; ++i) {
            float v = 0.0F;
            if (next != values.end() && next->first == i) {
                v = next->second;
                ++next;
            }
            if (type == typeF16) {
                f16(v);
            } else {
                f32(v);
            }
        }
    }

    void finish(const std::string& path) {
        out_.close();
        if (!out_) {
            throw std::runtime_error("cannot write " + path);
        }
    }

private:
    std::ofstream out_;
};

std::map<std::size_t, float> filled(std::size_t count, float value) {
    std::map<std::size_t, float> m;
    for (std::size_t i = 0; i < count; ++i) {
        m.emplace_hint(m.end(), i, value);
    }
    return m;
}

// Layer norm weights of one, biases of zero.
void layerNorm(Writer& w, const std::string& prefix) {
    w.tensor(prefix + ".weight", {nState}, typeF32, filled(nState, 1.0F));
    w.tensor(prefix + ".bias", {nState}, typeF32);
}

// A zero attention block: its output is zero, so only the residual stream passes.
void attention(Writer& w, const std::string& prefix) {
    w.tensor(prefix + ".query.weight", {nState, nState}, typeF16);
    w.tensor(prefix + ".query.bias", {nState}, typeF32);
    w.tensor(prefix + ".key.weight", {nState, nState}, typeF16);
    w.tensor(prefix + ".value.weight", {nState, nState}, typeF16);
    w.tensor(prefix + ".value.bias", {nState}, typeF32);
    w.tensor(prefix + ".out.weight", {nState, nState}, typeF16);
    w.tensor(prefix + ".out.bias", {nState}, typeF32);
}

// A zero feed-forward block with its layer norms and a zero self-attention.
void zeroBlock(Writer& w, const std::string& block) {
    layerNorm(w, block + ".mlp_ln");
    w.tensor(block + ".mlp.0.weight", {nState, nHidden}, typeF16);
    w.tensor(block + ".mlp.0.bias", {nHidden}, typeF32);
    w.tensor(block + ".mlp.2.weight", {nHidden, nState}, typeF16);
    w.tensor(block + ".mlp.2.bias", {nState}, typeF32);
    layerNorm(w, block + ".attn_ln");
    attention(w, block + ".attn");
}

void writeModel(const std::string& path, bool multilingual) {
    const SpecialTokens special = specialTokens(multilingual);
    const std::vector<std::pair<int, int>> table = script(special);

    // One state direction per token that appears in the script.
    std::map<int, int> slot;
    for (const auto& [from, to] : table) {
        slot.emplace(from, static_cast<int>(slot.size()));
        slot.emplace(to, static_cast<int>(slot.size()));
    }
    if (slot.size() > static_cast<std::size_t>(nState) ||
        table.size() > static_cast<std::size_t>(nHidden)) {
        throw std::logic_error("script too long for the state");
    }

    Writer w(path);
    w.u32(ggmlMagic);
    for (int v : {special.nVocab, nAudioCtx, nState, nHeads, nLayers, nTextCtx, nState, nHeads,
                  nLayers, nMels, 1}) {
        w.i32(v); // vocab, audio ctx/state/head/layer, text ctx/state/head/layer, mels, f16
    }

    w.i32(nMels);
    w.i32(nFft);
    for (int i = 0; i < nMels * nFft; ++i) {
        w.f32(0.0F);
    }

    // The ordinary tokens up to the last one used; the loader names the rest itself.
    const int written = textTokens.back().first + 1;
    w.i32(written);
    for (int id = 0; id < written; ++id) {
        std::string text;
        if (id == blankToken) {
            text = " ";
        }
        for (const auto& [tokenId, tokenText] : textTokens) {
            if (tokenId == id) {
                text = tokenText;
            }
        }
        w.u32(static_cast<std::uint32_t>(text.size()));
        w.bytes(text);
    }

    // Encoder: all zero; its output reaches nothing because cross-attention is zero too.
    w.tensor("encoder.positional_embedding", {nState, nAudioCtx}, typeF32);
    w.tensor("encoder.conv1.weight", {3, nMels, nState}, typeF16);
    w.tensor("encoder.conv1.bias", {1, nState}, typeF32);
    w.tensor("encoder.conv2.weight", {3, nState, nState}, typeF16);
    w.tensor("encoder.conv2.bias", {1, nState}, typeF32);
    layerNorm(w, "encoder.ln_post");
    for (int layer = 0; layer < nLayers; ++layer)
        zeroBlock(w, "encoder.blocks." + std::to_string(layer));

    // Decoder.
    w.tensor("decoder.positional_embedding", {nState, nTextCtx}, typeF32);
    std::map<std::size_t, float> embedding;
    for (const auto& [token, direction] : slot) {
        embedding[static_cast<std::size_t>(token) * nState + static_cast<std::size_t>(direction)] =
            1.0F;
    }
    w.tensor("decoder.token_embedding.weight", {nState, special.nVocab}, typeF16, embedding);

    std::map<std::size_t, float> finalBias;
    finalBias[static_cast<std::size_t>(slot.at(special.eot))] = endOfTextBias;
    w.tensor("decoder.ln.weight", {nState}, typeF32, filled(nState, finalGain));
    w.tensor("decoder.ln.bias", {nState}, typeF32, finalBias);

    // Hidden unit k fires for the token of entry k and writes the direction of its successor.
    std::map<std::size_t, float> up;
    std::map<std::size_t, float> down;
    for (std::size_t k = 0; k < table.size(); ++k) {
        const auto from = static_cast<std::size_t>(slot.at(table[k].first));
        const auto to = static_cast<std::size_t>(slot.at(table[k].second));
        up[k * nState + from] = 1.0F;
        down[to * nHidden + k] = mlpGain;
    }
    layerNorm(w, "decoder.blocks.0.mlp_ln");
    w.tensor("decoder.blocks.0.mlp.0.weight", {nState, nHidden}, typeF16, up);
    w.tensor("decoder.blocks.0.mlp.0.bias", {nHidden}, typeF32, filled(nHidden, mlpThreshold));
    w.tensor("decoder.blocks.0.mlp.2.weight", {nHidden, nState}, typeF16, down);
    w.tensor("decoder.blocks.0.mlp.2.bias", {nState}, typeF32);
    layerNorm(w, "decoder.blocks.0.attn_ln");
    attention(w, "decoder.blocks.0.attn");
    layerNorm(w, "decoder.blocks.0.cross_attn_ln");
    attention(w, "decoder.blocks.0.cross_attn");
    for (int layer = 1; layer < nLayers; ++layer) {
        const std::string block = "decoder.blocks." + std::to_string(layer);
        zeroBlock(w, block);
        layerNorm(w, block + ".cross_attn_ln");
        attention(w, block + ".cross_attn");
    }

    w.finish(path);
}

} // namespace

int main(int argc, char** argv) {
    const std::string usage =
        "usage: make-tiny-model --multilingual|--english [--base-size] OUTPUT";
    const bool baseSize = argc == 4 && std::string(argv[2]) == "--base-size";
    if (argc != 3 && !baseSize) {
        std::cerr << usage << '\n';
        return 2;
    }
    const std::string kind = argv[1];
    if (kind != "--multilingual" && kind != "--english") {
        std::cerr << usage << '\n';
        return 2;
    }
    if (baseSize) {
        nState = 512;
        nHidden = 4 * nState;
        nHeads = 8;
        nLayers = 6;
    }
    try {
        writeModel(argv[argc - 1], kind == "--multilingual");
    } catch (const std::exception& e) {
        std::cerr << "make-tiny-model: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
