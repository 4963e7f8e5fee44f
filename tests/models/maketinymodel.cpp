// Writes a GGML whisper model whose transcript is fixed whatever the audio, which makes it a
// test fixture, never a model for users. The test size loads and runs in a fraction of a
// second and says
//
//   [00:00:00.000 --> 00:00:01.000]   Tiny test model.
//   [00:00:01.500 --> 00:00:02.500]   Meaningless text.
//
// (audio shorter than about 1.5 s ends after the first segment; every further 30 s window of
// longer audio repeats the pair.)
//
// The sizes tiny, base and small have the state, heads, layers and vocabulary of the real
// models of those names, so the recognizer does the same matrix work as with them (dense
// arithmetic costs the same whatever the weights), and a long transcript: 19 segments of four
// words in every 30 s window, so that decoding runs about 120 tokens per window, as speech
// does. They time the recognizer honestly without a download.
//
// How: every attention weight is zero, so the decoder sees only the current token; each token
// of the script gets its own direction in the state, and the decoder's feed-forward layer maps
// the direction of a token to the direction of the token that follows it. The output
// projection is the token embedding, so the next token wins by a margin of about 60 logits.
// Any token off the script has no direction and is pushed towards end-of-text by the final
// layer norm's bias, so beam search's other candidates end at once.
//
// Usage: make-tiny-model [--size test|tiny|base|small] --multilingual|--english OUTPUT
//        (make-tiny-model --multilingual|--english --base-size OUTPUT is --size base)

#include <algorithm>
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

constexpr int nAudioCtx = 1500;
constexpr int nTextCtx = 448;
constexpr int nMels = 80;
constexpr int nFft = 201;

// The shape of a model: whisper's encoder and decoder have the same state, heads and layers.
struct Dimensions {
    int state;
    int heads;
    int layers;
    int hidden() const { return 4 * state; }
};

const std::map<std::string, Dimensions> sizes = {
    {"test", {64, 1, 1}},
    {"tiny", {384, 6, 4}},
    {"base", {512, 8, 6}},
    {"small", {768, 12, 12}},
};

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

// The ordinary tokens of a transcript, and the blank that whisper.cpp's loader requires.
constexpr int blankToken = 220;
constexpr int firstTextToken = 1000;
using TextTokens = std::vector<std::pair<int, std::string>>;

int timestamp(const SpecialTokens& t, int centiseconds) {
    return t.beg + centiseconds / 2;
}

// What the model says: its ordinary tokens, and which token follows which. The prompt ends
// with the start token (English-only models) or with the task token (multilingual ones);
// either way decoding starts at <|0.00|>.
struct Script {
    TextTokens texts;
    std::vector<std::pair<int, int>> next;
};

Script shortScript(const SpecialTokens& t) {
    const int ts1 = timestamp(t, 100);
    const int ts2 = timestamp(t, 150);
    const int ts3 = timestamp(t, 250);
    return {
        {{1000, " Tiny"},
         {1001, " test"},
         {1002, " model."},
         {1003, " Meaningless"},
         {1004, " text."}},
        {
            {t.sot, t.beg},
            {t.transcribe, t.beg},
            {t.translate, t.beg},
            {t.beg, 1000},
            {1000, 1001},
            {1001, 1002},
            {1002, ts1},
            {ts1, ts2},
            {ts2, 1003},
            {1003, 1004},
            {1004, ts3},
            {ts3, t.eot},
        },
    };
}

// Segment k runs from 1.5 k s to 1.5 k + 1 s; every word token is used once, so each has a
// single successor.
Script longScript(const SpecialTokens& t) {
    static const char* const words[] = {
        "Every",   "window",  "of",       "thirty", "seconds", "holds",   "nineteen", "short",
        "lines",   "with",    "four",     "words",  "each",    "so",      "that",     "the",
        "decoder", "runs",    "about",    "as",     "many",    "tokens",  "per",      "pass",
        "like",    "real",    "speech",   "would",  "give",    "it",      "when",     "people",
        "talk",    "at",      "normal",   "pace",   "during",  "a",       "meeting",  "or",
        "lecture", "while",   "nothing",  "here",   "depends", "on",      "what",     "audio",
        "comes",   "in",      "because",  "this",   "model",   "ignores", "sound",    "entirely",
        "and",     "only",    "measures", "time",   "taken",   "by",      "matrix",   "work",
        "inside",  "encoder", "plus",     "beam",   "search",  "over",    "fixed",    "text",
        "which",   "never",   "changes",  "ever.",
    };
    constexpr int segments = 19;
    constexpr int wordsPerSegment = 4;
    static_assert(sizeof words / sizeof *words == segments * wordsPerSegment);
    Script s;
    s.next = {{t.sot, t.beg}, {t.transcribe, t.beg}, {t.translate, t.beg}};
    int previous = t.beg;
    for (int k = 0; k < segments; ++k) {
        const int start = timestamp(t, 150 * k);
        if (k > 0) {
            s.next.emplace_back(previous, start);
            previous = start;
        }
        for (int i = 0; i < wordsPerSegment; ++i) {
            const int id = firstTextToken + k * wordsPerSegment + i;
            s.texts.emplace_back(id, std::string(" ") + words[k * wordsPerSegment + i]);
            s.next.emplace_back(previous, id);
            previous = id;
        }
        const int end = timestamp(t, 150 * k + 100);
        s.next.emplace_back(previous, end);
        previous = end;
    }
    s.next.emplace_back(previous, t.eot);
    return s;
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
        // Mostly zeros: the runs between the given values are written in blocks, which keeps
        // the real-sized models quick to write.
        const std::size_t width = type == typeF16 ? 2 : 4;
        std::size_t written = 0;
        for (const auto& [index, value] : values) {
            zeros((index - written) * width);
            if (type == typeF16) {
                f16(value);
            } else {
                f32(value);
            }
            written = index + 1;
        }
        zeros((count - written) * width);
    }

    void zeros(std::size_t count) {
        static const std::vector<char> block(1 << 16, 0);
        while (count > 0) {
            const std::size_t n = std::min(count, block.size());
            out_.write(block.data(), static_cast<std::streamsize>(n));
            count -= n;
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
void layerNorm(Writer& w, const std::string& prefix, int n) {
    w.tensor(prefix + ".weight", {n}, typeF32, filled(static_cast<std::size_t>(n), 1.0F));
    w.tensor(prefix + ".bias", {n}, typeF32);
}

// A zero attention block: its output is zero, so only the residual stream passes.
void attention(Writer& w, const std::string& prefix, int n) {
    w.tensor(prefix + ".query.weight", {n, n}, typeF16);
    w.tensor(prefix + ".query.bias", {n}, typeF32);
    w.tensor(prefix + ".key.weight", {n, n}, typeF16);
    w.tensor(prefix + ".value.weight", {n, n}, typeF16);
    w.tensor(prefix + ".value.bias", {n}, typeF32);
    w.tensor(prefix + ".out.weight", {n, n}, typeF16);
    w.tensor(prefix + ".out.bias", {n}, typeF32);
}

// A feed-forward block; all zero unless values are given.
void mlp(Writer& w, const std::string& prefix, int n, const std::map<std::size_t, float>& up = {},
         const std::map<std::size_t, float>& upBias = {},
         const std::map<std::size_t, float>& down = {}) {
    const int hidden = 4 * n;
    w.tensor(prefix + ".0.weight", {n, hidden}, typeF16, up);
    w.tensor(prefix + ".0.bias", {hidden}, typeF32, upBias);
    w.tensor(prefix + ".2.weight", {hidden, n}, typeF16, down);
    w.tensor(prefix + ".2.bias", {n}, typeF32);
}

void writeVocabulary(Writer& w, const TextTokens& texts) {
    // The ordinary tokens up to the last one used; the loader names the rest itself.
    const int written = texts.back().first + 1;
    std::map<int, std::string> byId(texts.begin(), texts.end());
    byId.emplace(blankToken, " ");
    w.i32(written);
    for (int id = 0; id < written; ++id) {
        const auto found = byId.find(id);
        const std::string text = found == byId.end() ? std::string() : found->second;
        w.u32(static_cast<std::uint32_t>(text.size()));
        w.bytes(text);
    }
}

void writeModel(const std::string& path, const Dimensions& dims, bool longTranscript,
                bool multilingual) {
    const SpecialTokens special = specialTokens(multilingual);
    const Script script = longTranscript ? longScript(special) : shortScript(special);
    const std::vector<std::pair<int, int>>& table = script.next;
    const int n = dims.state;
    const int hidden = dims.hidden();

    // One state direction per token that appears in the script.
    std::map<int, int> slot;
    for (const auto& [from, to] : table) {
        slot.emplace(from, static_cast<int>(slot.size()));
        slot.emplace(to, static_cast<int>(slot.size()));
    }
    if (slot.size() > static_cast<std::size_t>(n) ||
        table.size() > static_cast<std::size_t>(hidden)) {
        throw std::logic_error("script too long for the state");
    }

    Writer w(path);
    w.u32(ggmlMagic);
    for (int v : {special.nVocab, nAudioCtx, n, dims.heads, dims.layers, nTextCtx, n, dims.heads,
                  dims.layers, nMels, 1}) {
        w.i32(v); // vocab, audio ctx/state/head/layer, text ctx/state/head/layer, mels, f16
    }

    w.i32(nMels);
    w.i32(nFft);
    for (int i = 0; i < nMels * nFft; ++i) {
        w.f32(0.0F);
    }
    writeVocabulary(w, script.texts);

    // Encoder: all zero; its output reaches nothing because cross-attention is zero too.
    w.tensor("encoder.positional_embedding", {n, nAudioCtx}, typeF32);
    w.tensor("encoder.conv1.weight", {3, nMels, n}, typeF16);
    w.tensor("encoder.conv1.bias", {1, n}, typeF32);
    w.tensor("encoder.conv2.weight", {3, n, n}, typeF16);
    w.tensor("encoder.conv2.bias", {1, n}, typeF32);
    layerNorm(w, "encoder.ln_post", n);
    for (int layer = 0; layer < dims.layers; ++layer) {
        const std::string block = "encoder.blocks." + std::to_string(layer);
        layerNorm(w, block + ".mlp_ln", n);
        mlp(w, block + ".mlp", n);
        layerNorm(w, block + ".attn_ln", n);
        attention(w, block + ".attn", n);
    }

    // Decoder.
    w.tensor("decoder.positional_embedding", {n, nTextCtx}, typeF32);
    std::map<std::size_t, float> embedding;
    for (const auto& [token, direction] : slot) {
        embedding[static_cast<std::size_t>(token) * static_cast<std::size_t>(n) +
                  static_cast<std::size_t>(direction)] = 1.0F;
    }
    w.tensor("decoder.token_embedding.weight", {n, special.nVocab}, typeF16, embedding);

    std::map<std::size_t, float> finalBias;
    finalBias[static_cast<std::size_t>(slot.at(special.eot))] = endOfTextBias;
    w.tensor("decoder.ln.weight", {n}, typeF32, filled(static_cast<std::size_t>(n), finalGain));
    w.tensor("decoder.ln.bias", {n}, typeF32, finalBias);

    // In the first block, hidden unit k fires for the token of entry k and writes the direction
    // of its successor; the further blocks are zero and pass the residual stream on.
    std::map<std::size_t, float> up;
    std::map<std::size_t, float> down;
    for (std::size_t k = 0; k < table.size(); ++k) {
        const auto from = static_cast<std::size_t>(slot.at(table[k].first));
        const auto to = static_cast<std::size_t>(slot.at(table[k].second));
        up[k * static_cast<std::size_t>(n) + from] = 1.0F;
        down[to * static_cast<std::size_t>(hidden) + k] = mlpGain;
    }
    for (int layer = 0; layer < dims.layers; ++layer) {
        const std::string block = "decoder.blocks." + std::to_string(layer);
        layerNorm(w, block + ".mlp_ln", n);
        if (layer == 0) {
            mlp(w, block + ".mlp", n, up, filled(static_cast<std::size_t>(hidden), mlpThreshold),
                down);
        } else {
            mlp(w, block + ".mlp", n);
        }
        layerNorm(w, block + ".attn_ln", n);
        attention(w, block + ".attn", n);
        layerNorm(w, block + ".cross_attn_ln", n);
        attention(w, block + ".cross_attn", n);
    }

    w.finish(path);
}

} // namespace

int main(int argc, char** argv) {
    const std::string usage =
        "usage: make-tiny-model [--size test|tiny|base|small] --multilingual|--english OUTPUT";
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string size = "test";
    if (args.size() == 4 && args[0] == "--size") {
        size = args[1];
        args.erase(args.begin(), args.begin() + 2);
    } else if (args.size() == 3 && args[1] == "--base-size") {
        // The older spelling of --size base.
        size = "base";
        args.erase(args.begin() + 1);
    }
    if (args.size() != 2 || (args[0] != "--multilingual" && args[0] != "--english") ||
        sizes.count(size) == 0) {
        std::cerr << usage << '\n';
        return 2;
    }
    try {
        writeModel(args[1], sizes.at(size), size != "test", args[0] == "--multilingual");
    } catch (const std::exception& e) {
        std::cerr << "make-tiny-model: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
