#pragma once

#include <QByteArray>
#include <QString>

struct ExpectedChecksum;

namespace downloadrules {

// What to do with the answer to a request that asked for the bytes from requestedFrom on
// (0: the whole file, no Range header).
enum class Action {
    Write,           // write the body into the .part: appended when resuming, else afresh
    StartAfresh,     // the server does not resume as asked: drop the .part, ask for everything
    AlreadyComplete, // the .part holds the whole file already: verify it
    Fail             // an HTTP error: report it
};

struct Decision {
    Action action = Action::Fail;
    bool append = false; // Write: keep the .part's bytes and add to them
    qint64 total = -1;   // the whole file's size when the server said it, else -1
};

// From the status code, the Content-Range header and the Content-Length (-1 when absent).
Decision decide(qint64 requestedFrom, int status, const QByteArray& contentRange,
                qint64 contentLength);

// Whether a size the server announces (or has sent) is far from the catalogue's approximate
// size of the model: more than twice it or less than half. Never for an unknown size.
bool isFarFromCatalogue(qint64 size, qint64 catalogueSize);

// "bytes 100-199/200" gives first 100 and total 200; "bytes */200" gives first -1 and total
// 200; an unknown total ("/*") gives -1. False when the header is not of that form.
bool parseContentRange(const QByteArray& header, qint64* first, qint64* total);

// 1536 -> "1.5 KiB", 148 MiB -> "148 MiB", 2.9 GiB -> "2.9 GiB".
QString formatBytes(qint64 bytes);
// "12.0 MiB of 142 MiB, 3.4 MiB/s, 36 s left"; parts that are not known are left out.
QString progressText(qint64 received, qint64 total, double bytesPerSecond);
// "45 s", "3 min 5 s", "1 h 2 min".
QString formatDuration(qint64 seconds);

// A command line that downloads and checks the file as administrator, for a folder the user
// cannot write to.
QString administratorCommand(const QString& folder, const QString& fileName, const QString& url,
                             const ExpectedChecksum& checksum);

} // namespace downloadrules

// The texts a download reports.
namespace downloadmessages {
QString noNetwork(const QString& host);
QString httpError(int status, const QString& reason);
QString cutShort(qint64 received, qint64 total);
QString stalled(int seconds);
QString diskFull(const QString& folder);
QString noRoom(const QString& folder, qint64 needed, qint64 available);
QString farFromCatalogue(const QString& name, qint64 announced, qint64 catalogueSize);
QString moreThanAnnounced(qint64 announced);
QString alreadyThere(const QString& fileName);
QString notWritable(const QString& folder, const QString& administratorCommand);
QString cannotWrite(const QString& file, const QString& why);
QString cancelled(const QString& partFile);
QString checksumMismatch();
QString keptChecksumMismatch();
// The question before a download whose file has no published checksum.
QString unpublishedQuestion(const QString& fileName);
// After such a download: the SHA-256 that is kept, or why it could not be kept.
QString unpublishedSaved(const QString& fileName, const QByteArray& sha256Hex,
                         const QString& keepError);
QString noChecksum(const QString& fileName, const QString& tableSource);
QString checksumTableUnusable(const QString& tableFile, const QString& why);
QString otherFailure(const QString& why);
} // namespace downloadmessages
