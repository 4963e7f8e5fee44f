#include "core/models/dtwpreset.h"

#include <QFile>
#include <QtEndian>

namespace dtwpreset {

namespace {

constexpr quint32 kGgmlMagic = 0x67676d6c;
// The magic and eleven numbers: vocabulary, audio context, state, heads, layers, text
// context, state, heads, layers, mel bands, weight type.
constexpr int kHeaderSize = 12 * 4;

struct Shape {
    int textState;
    int textLayers;
    const char* name;
};

// Each preset's decoder; large-v3-turbo has the large state with four layers.
constexpr Shape kShapes[] = {
    {384, 4, "tiny"},     {512, 6, "base"},       {768, 12, "small"},
    {1024, 24, "medium"}, {1280, 32, "large.v2"}, {1280, 4, "large.v3.turbo"},
};

} // namespace

QString fromHeader(const QByteArray& header, const QString& modelKey) {
    if (header.size() < kHeaderSize)
        return {};
    const auto number = [&header](int index) {
        return qFromLittleEndian<qint32>(header.constData() + 4 * index);
    };
    if (quint32(number(0)) != kGgmlMagic)
        return {};
    const int vocabulary = number(1);
    const int textState = number(7);
    const int textLayers = number(9);
    const int mels = number(10);
    for (const Shape& shape : kShapes) {
        if (shape.textState != textState || shape.textLayers != textLayers)
            continue;
        QString name = QLatin1String(shape.name);
        if (name == QLatin1String("large.v2")) {
            // v3 hears 128 mel bands; v1 and v2 have one shape, so only the name tells.
            if (mels == 128)
                return QStringLiteral("large.v3");
            return modelKey == QLatin1String("large-v1") ? QStringLiteral("large.v1") : name;
        }
        if (name.startsWith(QLatin1String("large")))
            return name;
        // The English-only models have one token less.
        return vocabulary < 51865 ? name + QStringLiteral(".en") : name;
    }
    return {};
}

QString forModelFile(const QString& modelFile, const QString& modelKey) {
    QFile file(modelFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return fromHeader(file.read(kHeaderSize), modelKey);
}

} // namespace dtwpreset
