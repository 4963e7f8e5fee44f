#pragma once

#include <QString>

// Follows the recognizer's standard error for the language it detected when asked for
// "auto": "whisper_full_with_state: auto-detected language: de (p = 0.98)". Lines may be cut
// anywhere between two chunks; the last such line wins (each 30 s window may say it again).
class DetectedLanguage final {
public:
    void feed(const QString& chunk);
    // The language code; empty while none has been seen.
    const QString& code() const { return m_code; }

private:
    QString m_partialLine;
    QString m_code;
};
