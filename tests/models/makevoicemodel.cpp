// Writes a voice activity model in the layout of whisper.cpp's silero model
// (ggml-silero-v6.2.0.bin: the same header, tensor names, shapes and types, loaded by the
// same code), whose speech probability follows loudness, which makes it a test fixture,
// never a model for users. A window of 512 samples (32 ms at 16 kHz) gets a probability
// near 0 when it is quiet and near 1 when it is loud, whatever is said: 0.5 lies at about
// -46 dBFS for a tone between 125 Hz and 4 kHz and at about -54 dBFS for white noise (whose
// spectrum is spread wider), under 0.1 below -51 and -60 dBFS.
//
// How: the model's short-time Fourier transform is a real one (a Hann window, 129 bins);
// the first convolution sums the magnitudes of the bins from 125 Hz to 4 kHz into one
// channel, the next three add up the window's four time steps in that channel, the ReLUs pass
// it on (it is never negative). The LSTM's gates are fixed (input and output open, forget
// shut, no weight on its state), so it keeps no memory and its first cell is tanh of the
// loudness; the final convolution and sigmoid turn that into a probability with a threshold.
//
// Usage: make-voice-model OUTPUT

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t ggmlMagic = 0x67676d6c;
constexpr int typeF32 = 0;
constexpr int typeF16 = 1;

constexpr double pi = 3.14159265358979323846;
constexpr int windowSamples = 512;
constexpr int contextSamples = 64;
constexpr int fftSize = 256;
constexpr int bins = fftSize / 2 + 1; // 129
constexpr int hidden = 128;
// The bins summed: 125 Hz to 4 kHz at 62.5 Hz a bin.
constexpr int firstBin = 2;
constexpr int lastBin = 64;
constexpr float binWeight = 1.0F / 64;

// The loudness in the LSTM's cell is scaled so that tanh(tanh(x)) reaches 0.38 at the
// threshold; the final layer maps that to a probability of one half, silence to 0.0025 and
// loud sound to about 0.998. A tone at -46 dBFS gives a summed loudness of about 0.09.
constexpr float loudnessScale = 4.75F;
constexpr float finalWeight = 15.76F;
constexpr float finalBias = -6.0F;
// Sigmoids of these are 1 and 0 to float precision.
constexpr float gateOpen = 20.0F;
constexpr float gateShut = -20.0F;

std::uint16_t toHalf(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const std::uint16_t sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000U);
    const float magnitude = std::fabs(value);
    if (magnitude < 6.103515625e-05F) {
        // Below the smallest normal half: a multiple of 2^-24.
        return static_cast<std::uint16_t>(
            sign | static_cast<std::uint16_t>(std::lround(magnitude * 16777216.0F)));
    }
    int exponent = 0;
    const float fraction = std::frexp(magnitude, &exponent); // magnitude = fraction * 2^exponent
    long mantissa = std::lround((fraction * 2.0F - 1.0F) * 1024.0F);
    int biased = exponent - 1 + 15;
    if (mantissa == 1024) {
        mantissa = 0;
        ++biased;
    }
    if (biased >= 31)
        throw std::runtime_error("value out of half-precision range");
    return static_cast<std::uint16_t>(sign | (biased << 10) | mantissa);
}

class Writer final {
public:
    explicit Writer(const std::string& path)
        : out_(path, std::ios::binary | std::ios::trunc) {
        if (!out_)
            throw std::runtime_error("cannot create " + path);
    }

    void i32(std::int32_t v) {
        const auto u = static_cast<std::uint32_t>(v);
        const unsigned char b[4] = {
            static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
            static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
        out_.write(reinterpret_cast<const char*>(b), sizeof b);
    }
    void text(const std::string& s) {
        i32(static_cast<std::int32_t>(s.size()));
        out_.write(s.data(), static_cast<std::streamsize>(s.size()));
    }

    // One tensor: dims fastest first, as ggml counts them; values indexed the same way.
    void tensor(const std::string& name, const std::vector<int>& dims, int type,
                const std::vector<float>& values) {
        i32(static_cast<std::int32_t>(dims.size()));
        i32(static_cast<std::int32_t>(name.size()));
        i32(type);
        std::size_t count = 1;
        for (int d : dims) {
            i32(d);
            count *= static_cast<std::size_t>(d);
        }
        if (values.size() != count)
            throw std::runtime_error("wrong number of values for " + name);
        out_.write(name.data(), static_cast<std::streamsize>(name.size()));
        for (float v : values) {
            if (type == typeF16) {
                const std::uint16_t h = toHalf(v);
                const unsigned char b[2] = {static_cast<unsigned char>(h),
                                            static_cast<unsigned char>(h >> 8)};
                out_.write(reinterpret_cast<const char*>(b), sizeof b);
            } else {
                std::uint32_t bits = 0;
                std::memcpy(&bits, &v, sizeof bits);
                i32(static_cast<std::int32_t>(bits));
            }
        }
    }

    void close() {
        out_.close();
        if (!out_)
            throw std::runtime_error("the model could not be written");
    }

private:
    std::ofstream out_;
};

// The real and then the imaginary parts of a Hann-windowed DFT of 256 samples:
// [kernel 256, 1 channel in, 258 channels out].
std::vector<float> fourierBasis() {
    std::vector<float> basis(static_cast<std::size_t>(fftSize) * 2 * bins);
    for (int k = 0; k < bins; ++k) {
        for (int n = 0; n < fftSize; ++n) {
            const double hann = 0.5 - 0.5 * std::cos(2 * pi * n / fftSize);
            const double angle = 2 * pi * k * n / fftSize;
            basis[static_cast<std::size_t>(n + fftSize * k)] =
                static_cast<float>(hann * std::cos(angle));
            basis[static_cast<std::size_t>(n + fftSize * (bins + k))] =
                static_cast<float>(-hann * std::sin(angle));
        }
    }
    return basis;
}

// A convolution [kernel 3, in, out] with weights only from input channel 0 to output 0.
std::vector<float> firstChannelConvolution(int in, int out, const std::vector<float>& taps) {
    std::vector<float> weights(static_cast<std::size_t>(3) * in * out, 0.0F);
    for (int k = 0; k < 3; ++k)
        weights[static_cast<std::size_t>(k)] = taps[static_cast<std::size_t>(k)];
    return weights;
}

void write(const std::string& path) {
    Writer w(path);
    w.i32(static_cast<std::int32_t>(ggmlMagic));
    w.text("silero-16k");
    for (int part : {6, 2, 0})
        w.i32(part);
    w.i32(windowSamples);
    w.i32(contextSamples);
    const int layers[4][2] = {{bins, 128}, {128, 64}, {64, 64}, {64, 128}};
    w.i32(4);
    for (const auto& layer : layers) {
        w.i32(layer[0]);
        w.i32(layer[1]);
        w.i32(3);
    }
    w.i32(hidden); // the LSTM's input, and the Fourier transform's hop
    w.i32(hidden);
    w.i32(hidden); // the final convolution's input and output
    w.i32(1);

    // Layer 0: the loudness of the speech bins, per time step (the middle tap only).
    std::vector<float> first(static_cast<std::size_t>(3) * bins * 128, 0.0F);
    for (int bin = firstBin; bin <= lastBin; ++bin)
        first[static_cast<std::size_t>(1 + 3 * bin)] = binWeight;
    w.tensor("_model.encoder.0.reparam_conv.weight", {3, bins, 128}, typeF16, first);
    w.tensor("_model.encoder.0.reparam_conv.bias", {128}, typeF32, std::vector<float>(128, 0.0F));
    // Layers 1 and 2 (stride 2) add the four time steps up; layer 3 passes the sum on.
    w.tensor("_model.encoder.1.reparam_conv.weight", {3, 128, 64}, typeF16,
             firstChannelConvolution(128, 64, {1, 1, 1}));
    w.tensor("_model.encoder.1.reparam_conv.bias", {64}, typeF32, std::vector<float>(64, 0.0F));
    w.tensor("_model.encoder.2.reparam_conv.weight", {3, 64, 64}, typeF16,
             firstChannelConvolution(64, 64, {1, 1, 1}));
    w.tensor("_model.encoder.2.reparam_conv.bias", {64}, typeF32, std::vector<float>(64, 0.0F));
    w.tensor("_model.encoder.3.reparam_conv.weight", {3, 64, 128}, typeF16,
             firstChannelConvolution(64, 128, {0, 1, 0}));
    w.tensor("_model.encoder.3.reparam_conv.bias", {128}, typeF32, std::vector<float>(128, 0.0F));

    // The LSTM's rows are its gates in the order input, forget, cell, output; each row has a
    // weight per input channel.
    std::vector<float> inputWeights(static_cast<std::size_t>(hidden) * 4 * hidden, 0.0F);
    inputWeights[static_cast<std::size_t>(hidden) * 2 * hidden] = loudnessScale;
    std::vector<float> inputBias(static_cast<std::size_t>(4) * hidden, 0.0F);
    for (int unit = 0; unit < hidden; ++unit) {
        inputBias[static_cast<std::size_t>(unit)] = gateOpen;
        inputBias[static_cast<std::size_t>(hidden + unit)] = gateShut;
        inputBias[static_cast<std::size_t>(3 * hidden + unit)] = gateOpen;
    }
    w.tensor("_model.decoder.rnn.weight_ih", {hidden, 4 * hidden}, typeF32, inputWeights);
    w.tensor("_model.decoder.rnn.weight_hh", {hidden, 4 * hidden}, typeF32,
             std::vector<float>(static_cast<std::size_t>(hidden) * 4 * hidden, 0.0F));
    w.tensor("_model.decoder.rnn.bias_ih", {4 * hidden}, typeF32, inputBias);
    w.tensor("_model.decoder.rnn.bias_hh", {4 * hidden}, typeF32,
             std::vector<float>(static_cast<std::size_t>(4) * hidden, 0.0F));

    std::vector<float> final(hidden, 0.0F);
    final[0] = finalWeight;
    w.tensor("_model.decoder.decoder.2.weight", {hidden}, typeF16, final);
    w.tensor("_model.decoder.decoder.2.bias", {1}, typeF32, {finalBias});

    w.tensor("_model.stft.forward_basis_buffer", {fftSize, 1, 2 * bins}, typeF16, fourierBasis());
    w.close();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make-voice-model OUTPUT\n";
        return 2;
    }
    try {
        write(argv[1]);
    } catch (const std::exception& e) {
        std::cerr << "make-voice-model: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
