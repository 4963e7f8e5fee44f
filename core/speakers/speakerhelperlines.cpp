#include "core/speakers/speakerhelperlines.h"

#include <QStringList>

QString speakerProgressLine(int done, int total) {
    return QStringLiteral("progress %1 %2").arg(done).arg(total);
}

QString speakerTurnLine(const SpeakerTurn& turn) {
    return QStringLiteral("turn %1 %2 %3")
        .arg(turn.start, 0, 'f', 3)
        .arg(turn.end, 0, 'f', 3)
        .arg(turn.speaker);
}

QString speakerCountLine(int speakers) {
    return QStringLiteral("speakers %1").arg(speakers);
}

SpeakerHelperLine parseSpeakerHelperLine(const QString& line) {
    SpeakerHelperLine parsed;
    const QStringList words = line.trimmed().split(QLatin1Char(' '));
    bool ok[3] = {false, false, false};
    if (words.size() == 3 && words[0] == QLatin1String("progress")) {
        parsed.done = words[1].toInt(&ok[0]);
        parsed.total = words[2].toInt(&ok[1]);
        if (ok[0] && ok[1] && parsed.done >= 0 && parsed.done <= parsed.total)
            parsed.kind = SpeakerHelperLine::Kind::Progress;
    } else if (words.size() == 4 && words[0] == QLatin1String("turn")) {
        parsed.turn.start = words[1].toDouble(&ok[0]);
        parsed.turn.end = words[2].toDouble(&ok[1]);
        parsed.turn.speaker = words[3].toInt(&ok[2]);
        if (ok[0] && ok[1] && ok[2] && parsed.turn.start >= 0 &&
            parsed.turn.start <= parsed.turn.end && parsed.turn.speaker >= 0)
            parsed.kind = SpeakerHelperLine::Kind::Turn;
    } else if (words.size() == 2 && words[0] == QLatin1String("speakers")) {
        parsed.speakers = words[1].toInt(&ok[0]);
        if (ok[0] && parsed.speakers >= 0)
            parsed.kind = SpeakerHelperLine::Kind::Speakers;
    }
    if (parsed.kind == SpeakerHelperLine::Kind::Other)
        return {};
    return parsed;
}
