#include "core/transcripts/segmentsearch.h"

#include "core/transcripts/segmentmodel.h"

namespace segmentsearch {

namespace {

Match forwards(const QStringList& texts, const QString& needle, int row, qsizetype from,
               Qt::CaseSensitivity sensitivity) {
    const int count = int(texts.size());
    for (int step = 0; step <= count; ++step) {
        const int r = (row + step) % count;
        const qsizetype start = step == 0 ? from : 0;
        const qsizetype at = texts.at(r).indexOf(needle, start, sensitivity);
        // Back at the first row, only what lies before the starting point is new.
        if (at >= 0 && !(step == count && at >= from))
            return {r, at, needle.size()};
    }
    return {};
}

Match backwardsFrom(const QStringList& texts, const QString& needle, int row, qsizetype before,
                    Qt::CaseSensitivity sensitivity) {
    const int count = int(texts.size());
    for (int step = 0; step <= count; ++step) {
        const int r = ((row - step) % count + count) % count;
        const QString& text = texts.at(r);
        const qsizetype start = step == 0 ? before - 1 : text.size();
        if (start < 0)
            continue;
        const qsizetype at = text.lastIndexOf(needle, start, sensitivity);
        if (at >= 0 && !(step == count && at < before))
            return {r, at, needle.size()};
    }
    return {};
}

} // namespace

Match find(const QStringList& texts, const QString& needle, const Match& from, bool backwards,
           Qt::CaseSensitivity sensitivity) {
    if (needle.isEmpty() || texts.isEmpty())
        return {};
    const int row = from.row >= 0 && from.row < texts.size() ? from.row : 0;
    if (backwards) {
        const qsizetype before = from.isValid() ? from.position : 0;
        return backwardsFrom(texts, needle, row, before, sensitivity);
    }
    const qsizetype after = from.isValid() && from.length > 0 ? from.position + from.length
                            : from.isValid()                  ? from.position
                                                              : 0;
    return forwards(texts, needle, row, after, sensitivity);
}

Match replace(SegmentModel& model, const Match& match, const QString& needle,
              const QString& replacement, Qt::CaseSensitivity sensitivity) {
    if (!match.isValid() || match.row >= model.rowCount())
        return find(model.texts(), needle, match, false, sensitivity);
    QString text = model.text(match.row);
    if (text.mid(match.position, needle.size()).compare(needle, sensitivity) != 0)
        return find(model.texts(), needle, match, false, sensitivity);
    text.replace(match.position, needle.size(), replacement);
    model.setText(match.row, text);
    // Searching goes on after the replacement, so it is never found again in it.
    const Match after{match.row, match.position + replacement.size(), 0};
    return find(model.texts(), needle, after, false, sensitivity);
}

int replaceAll(SegmentModel& model, const QString& needle, const QString& replacement,
               Qt::CaseSensitivity sensitivity) {
    if (needle.isEmpty())
        return 0;
    int replaced = 0;
    // One step for Undo, however many segments change.
    model.beginEditGroup();
    for (int row = 0; row < model.rowCount(); ++row) {
        QString text = model.text(row);
        qsizetype count = 0;
        for (qsizetype at = text.indexOf(needle, 0, sensitivity); at >= 0;
             at = text.indexOf(needle, at + needle.size(), sensitivity))
            ++count;
        if (count == 0)
            continue;
        text.replace(needle, replacement, sensitivity);
        model.setText(row, text);
        replaced += int(count);
    }
    model.endEditGroup();
    return replaced;
}

} // namespace segmentsearch
