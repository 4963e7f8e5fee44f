#pragma once

#include "support/testfiles.h"
#include "ui/formwhisper.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <QtEndian>

// A throw-away application folder: the tools, the models folder and a settings file of its
// own, so a test can start the program exactly as a user's folder would.
class AppFolder {
public:
    AppFolder()
        : m_root(m_dir.path() + QStringLiteral("/app")) {
        QDir().mkpath(m_root);
    }

    QString root() const { return m_root; }
    QString path(const QString& relative) const { return m_root + QLatin1Char('/') + relative; }
    QString settingsFile() const {
        return m_dir.path() + QStringLiteral("/config/Varundo/Varundo.conf");
    }
    QString tempDir() const {
        const QString temp = m_dir.path() + QStringLiteral("/temp");
        QDir().mkpath(temp);
        return temp;
    }

    // Links a tool (a fake by default) into the folder or one of its subfolders.
    void addTool(const QString& name, const QString& subfolder, const QString& target) {
        const QString folder = subfolder.isEmpty() ? m_root : path(subfolder);
        QDir().mkpath(folder);
        QFile::link(target, folder + QLatin1Char('/') + name);
    }
    void addFakeTools(const QString& subfolder = QStringLiteral("bin")) {
        addTool(QStringLiteral("whisper"), subfolder, QStringLiteral(FAKE_WHISPER_PATH));
        addTool(QStringLiteral("ffmpeg"), subfolder, QStringLiteral(FAKE_FFMPEG_PATH));
    }
    void addModel(const QString& fileName, const QByteArray& content = "model") {
        QDir().mkpath(path(QStringLiteral("models")));
        writeFile(path(QStringLiteral("models/") + fileName), content);
    }
    // The shared file helpers, under the names the window tests use.
    static void writeFile(const QString& file, const QByteArray& content) {
        (void)testfiles::writeFile(file, content);
    }
    static QByteArray readFile(const QString& file) { return testfiles::contentOf(file); }

    // Rate and channel count from the fmt chunk of a RIFF WAVE file; zeros when it has none.
    struct WavFormat {
        quint32 sampleRate = 0;
        quint16 channels = 0;
    };
    static WavFormat readWavFormat(const QString& file) {
        const QByteArray data = readFile(file);
        if (data.size() < 12 || !data.startsWith("RIFF") || data.mid(8, 4) != "WAVE")
            return {};
        qsizetype pos = 12;
        while (pos + 8 <= data.size()) {
            const char* chunk = data.constData() + pos;
            const quint32 size = qFromLittleEndian<quint32>(chunk + 4);
            if (data.mid(pos, 4) == "fmt " && size >= 16 && pos + 24 <= data.size())
                return {qFromLittleEndian<quint32>(chunk + 12),
                        qFromLittleEndian<quint16>(chunk + 10)};
            pos += 8 + static_cast<qsizetype>(size) + static_cast<qsizetype>(size & 1);
        }
        return {};
    }

    // The usual folder: both fakes in bin/, the tiny and base models.
    void addStandardLayout() {
        addFakeTools();
        addModel(QStringLiteral("ggml-tiny.bin"));
        addModel(QStringLiteral("ggml-base.bin"));
    }

    StartupOptions options(const QString& workingDirectory = QString()) const {
        StartupOptions options;
        options.workingDirectory =
            QDir::toNativeSeparators(workingDirectory.isEmpty() ? m_root : workingDirectory);
        options.executableBaseName = QStringLiteral("varundo");
        options.settingsFile = QDir::toNativeSeparators(settingsFile());
        return options;
    }

private:
    QTemporaryDir m_dir;
    QString m_root;
};
