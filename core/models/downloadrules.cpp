#include "core/models/downloadrules.h"

#include "core/models/checksumtable.h"

#include <QRegularExpression>

namespace downloadrules {

bool parseContentRange(const QByteArray& header, qint64* first, qint64* total) {
    static const QRegularExpression form(
        QStringLiteral("^bytes\\s+(?:(\\d+)-(\\d+)|\\*)/(\\d+|\\*)$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(header.trimmed()));
    if (!match.hasMatch())
        return false;
    *first = match.captured(1).isEmpty() ? -1 : match.captured(1).toLongLong();
    const QString size = match.captured(3);
    *total = size == QLatin1String("*") ? -1 : size.toLongLong();
    return true;
}

Decision decide(qint64 requestedFrom, int status, const QByteArray& contentRange,
                qint64 contentLength) {
    qint64 first = -1;
    qint64 total = -1;
    const bool hasRange = parseContentRange(contentRange, &first, &total);
    if (status == 200)
        return {Action::Write, false, contentLength};
    if (status == 206) {
        // Only a piece that starts exactly where the .part ends may be appended to it.
        if (requestedFrom > 0 && hasRange && first == requestedFrom)
            return {Action::Write, true, total};
        return {Action::StartAfresh, false, -1};
    }
    if (status == 416 && requestedFrom > 0) {
        if (hasRange && total == requestedFrom)
            return {Action::AlreadyComplete, false, total};
        return {Action::StartAfresh, false, -1};
    }
    return {Action::Fail, false, -1};
}

bool isFarFromCatalogue(qint64 size, qint64 catalogueSize) {
    if (size < 0 || catalogueSize <= 0)
        return false;
    return size > 2 * catalogueSize || size < catalogueSize / 2;
}

QString formatBytes(qint64 bytes) {
    static const char* const units[] = {"KiB", "MiB", "GiB", "TiB"};
    if (bytes < 1024)
        return QStringLiteral("%1 bytes").arg(bytes);
    double value = double(bytes);
    int unit = -1;
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    // Three figures at most: 1.5 GiB, 14.2 MiB, 142 MiB.
    const int decimals = value < 100 ? 1 : 0;
    return QStringLiteral("%1 %2").arg(value, 0, 'f', decimals).arg(QLatin1String(units[unit]));
}

QString formatDuration(qint64 seconds) {
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
    return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds % 3600 / 60);
}

QString progressText(qint64 received, qint64 total, double bytesPerSecond) {
    QString text = formatBytes(received);
    if (total > 0)
        text += QStringLiteral(" of ") + formatBytes(total);
    if (bytesPerSecond > 0) {
        text += QStringLiteral(", ") + formatBytes(qint64(bytesPerSecond)) + QStringLiteral("/s");
        if (total > received)
            text += QStringLiteral(", ") +
                    formatDuration(qint64((double(total - received) / bytesPerSecond) + 0.5)) +
                    QStringLiteral(" left");
    }
    return text;
}

namespace {

// A word for sh: kept bare when it holds only harmless characters, else in single quotes.
QString shellWord(const QString& word) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:=@%+-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

QString administratorCommand(const QString& folder, const QString& fileName, const QString& url,
                             const ExpectedChecksum& checksum) {
    const QString part = fileName + QStringLiteral(".part");
    // The same steps as the program: into a .part, resumed when possible, checked, then renamed.
    const QString script =
        QStringLiteral("cd %1 && curl -fL -C - -o %2 %3 && echo %4 | %5 -c && mv %2 %6")
            .arg(shellWord(folder), shellWord(part), shellWord(url),
                 shellWord(QString::fromLatin1(checksum.hex) + QStringLiteral("  ") + part),
                 checksum.toolName(), shellWord(fileName));
    return QStringLiteral("sudo sh -c ") + shellWord(script);
}

} // namespace downloadrules

namespace downloadmessages {

QString noNetwork(const QString& host) {
    return QStringLiteral("Cannot reach %1: there is no network connection, or the host was "
                          "not found.")
        .arg(host);
}

QString httpError(int status, const QString& reason) {
    const QString text = QStringLiteral("The server answered with HTTP error %1").arg(status);
    return (reason.isEmpty() ? text : text + QStringLiteral(" (") + reason + QLatin1Char(')')) +
           QStringLiteral("; nothing was saved.");
}

QString cutShort(qint64 received, qint64 total) {
    const QString amount = total > 0 ? QStringLiteral("%1 of %2")
                                           .arg(downloadrules::formatBytes(received),
                                                downloadrules::formatBytes(total))
                                     : downloadrules::formatBytes(received);
    return QStringLiteral("The server cut the transfer after %1. Download again to resume.")
        .arg(amount);
}

QString stalled(int seconds) {
    return QStringLiteral("The server sent nothing for %1 seconds; the transfer was stopped. "
                          "Download again to resume.")
        .arg(seconds);
}

QString diskFull(const QString& folder) {
    return QStringLiteral("The disk is full: there is no room for the model in %1.").arg(folder);
}

QString noRoom(const QString& folder, qint64 needed, qint64 available) {
    return QStringLiteral("The disk is full: the model needs %1, but only %2 are free in %3; "
                          "nothing was downloaded.")
        .arg(downloadrules::formatBytes(needed), downloadrules::formatBytes(available), folder);
}

QString farFromCatalogue(const QString& name, qint64 announced, qint64 catalogueSize) {
    return QStringLiteral("The server announces %1 for %2, which is about %3: that is not the "
                          "model, so nothing was downloaded.")
        .arg(downloadrules::formatBytes(announced), name,
             downloadrules::formatBytes(catalogueSize));
}

QString moreThanAnnounced(qint64 announced) {
    return QStringLiteral("The server sent more than the %1 it announced; what arrived was "
                          "deleted.")
        .arg(downloadrules::formatBytes(announced));
}

QString alreadyThere(const QString& fileName) {
    return QStringLiteral("%1 is there: another Varundo downloaded it meanwhile, and its "
                          "checksum matches.")
        .arg(fileName);
}

QString notWritable(const QString& folder, const QString& administratorCommand) {
    return QStringLiteral("The models folder %1 is not writable for you. A folder of an "
                          "installed package, such as /opt/varundo/models, belongs to the "
                          "system; download as administrator in a terminal with:\n%2")
        .arg(folder, administratorCommand);
}

QString cannotWrite(const QString& file, const QString& why) {
    return QStringLiteral("Cannot write %1: %2").arg(file, why);
}

QString cancelled(const QString& partFile) {
    return QStringLiteral("Download cancelled. What has arrived is kept in %1; the next "
                          "download resumes from there.")
        .arg(partFile);
}

QString checksumMismatch() {
    return QStringLiteral("The downloaded file is damaged (checksum mismatch); nothing was saved");
}

QString keptChecksumMismatch() {
    return QStringLiteral("The downloaded file differs from the first download of it (SHA-256 "
                          "mismatch); nothing was saved");
}

QString unpublishedQuestion(const QString& fileName) {
    return QStringLiteral("whisper.cpp publishes no checksum for %1, so this download cannot be "
                          "checked against one. Download it anyway? Its SHA-256 is shown and "
                          "kept, and a later download of the same file must match it.")
        .arg(fileName);
}

QString unpublishedSaved(const QString& fileName, const QByteArray& sha256Hex,
                         const QString& keepError) {
    const QString text = QStringLiteral("%1 has been downloaded (checksum not published). "
                                        "SHA-256: %2")
                             .arg(fileName, QString::fromLatin1(sha256Hex));
    if (keepError.isEmpty())
        return text + QStringLiteral("; kept, a later download must match it.");
    return text + QStringLiteral("; it could not be kept: %1").arg(keepError);
}

QString noChecksum(const QString& fileName, const QString& tableSource) {
    return QStringLiteral("No checksum is known for %1 in %2, so it cannot be checked; nothing "
                          "was downloaded.")
        .arg(fileName, tableSource.isEmpty() ? QStringLiteral("the built-in table") : tableSource);
}

QString checksumTableUnusable(const QString& tableFile, const QString& why) {
    return QStringLiteral("The checksum table %1 (VARUNDO_MODEL_CHECKSUMS) cannot be used: %2")
        .arg(tableFile, why);
}

QString otherFailure(const QString& why) {
    return QStringLiteral("The download failed: %1").arg(why);
}

} // namespace downloadmessages
