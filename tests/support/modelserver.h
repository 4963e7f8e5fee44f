#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

// The loopback model server (modelserver.py) with a folder of generated model files, and a
// checksum table for them. Tests point VARUNDO_MODEL_SOURCE and VARUNDO_MODEL_CHECKSUMS here.
class ModelServer final {
public:
    ModelServer() {
        // A proxy in the environment must not see loopback traffic.
        qputenv("no_proxy", "127.0.0.1,localhost");
        qputenv("NO_PROXY", "127.0.0.1,localhost");
        m_process.setProgram(QStringLiteral(PYTHON3_PATH));
        m_process.setArguments({QStringLiteral(MODEL_SERVER_SCRIPT), m_dir.path()});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        // Test code may wait; the program itself never does.
        while (m_process.waitForReadyRead(10000)) {
            m_output += m_process.readAll();
            if (m_output.contains('\n'))
                break;
        }
        const QByteArray first = m_output.left(m_output.indexOf('\n'));
        m_port = first.startsWith("port ") ? first.mid(5).toInt() : 0;
        m_output.clear();
    }
    ~ModelServer() {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    Q_DISABLE_COPY_MOVE(ModelServer)

    bool isListening() const { return m_port > 0; }
    // The base address for a behaviour ("range", "redirect", ...).
    QString url(const QString& route) const {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(route);
    }

    // Generated content: the GGML magic, then bytes that depend on the name.
    static QByteArray content(const QString& fileName, int size = 200000) {
        QByteArray data("lmgg");
        const QByteArray seed =
            QCryptographicHash::hash(fileName.toUtf8(), QCryptographicHash::Sha1);
        for (int i = 4; i < size; ++i)
            data.append(char(seed.at(i % seed.size()) ^ (i * 31)));
        return data;
    }
    // Serves a model and lists its checksum (SHA-256 when sha256 is true, else SHA-1).
    QByteArray addModel(const QString& fileName, bool sha256 = false, int size = 200000) {
        const QByteArray data = content(fileName, size);
        QFile file(m_dir.filePath(fileName));
        file.open(QIODevice::WriteOnly);
        file.write(data);
        const auto algorithm = sha256 ? QCryptographicHash::Sha256 : QCryptographicHash::Sha1;
        m_table +=
            QCryptographicHash::hash(data, algorithm).toHex() + "  " + fileName.toUtf8() + '\n';
        writeTable();
        return data;
    }
    // Serves a file that the checksum table does not list: one whose checksum is not
    // published. Called again with other content, it replaces what is served.
    QByteArray serveUnlisted(const QString& fileName, const QByteArray& data) {
        QFile file(m_dir.filePath(fileName));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(data);
        return data;
    }
    QString checksumsFile() const { return m_dir.filePath(QStringLiteral("checksums.txt")); }

    // The requests seen so far, as "GET PATH RANGE" lines; cleared by reading.
    QStringList takeRequests() {
        // The server prints a request before it answers; its line may still be in the pipe.
        while (m_process.waitForReadyRead(100))
            m_output += m_process.readAll();
        m_output += m_process.readAll();
        QStringList lines =
            QString::fromUtf8(m_output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        m_output.clear();
        return lines;
    }

private:
    void writeTable() {
        QFile table(checksumsFile());
        table.open(QIODevice::WriteOnly);
        table.write(m_table);
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_output;
    QByteArray m_table;
    int m_port = 0;
};
