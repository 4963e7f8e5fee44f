#pragma once

#include <QString>
#include <QStringList>

class SegmentModel;

// Find and Replace across the texts of all segments.
namespace segmentsearch {

struct Match {
    int row = -1;
    qsizetype position = -1;
    qsizetype length = 0;
    bool isValid() const { return row >= 0; }
};

// The next occurrence of needle after from (its start, when from is no match; at the
// first segment when from is invalid), going on at the other end when it reaches one.
Match find(const QStringList& texts, const QString& needle, const Match& from, bool backwards,
           Qt::CaseSensitivity sensitivity);

// Replaces match (which must still be there) and returns the next one.
Match replace(SegmentModel& model, const Match& match, const QString& needle,
              const QString& replacement, Qt::CaseSensitivity sensitivity);

// Replaces every occurrence in every segment; returns how many.
int replaceAll(SegmentModel& model, const QString& needle, const QString& replacement,
               Qt::CaseSensitivity sensitivity);

} // namespace segmentsearch
