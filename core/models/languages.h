#pragma once

#include <QString>

// One language the user can pick: the caption of its radio (also its stored value) and the
// code the recognizer is given.
struct Language {
    const char* objectName;
    QString caption;
    QString code;
};

// The language radios in the order of their group.
inline const Language kLanguages[] = {
    {"rbLangIt", QStringLiteral("Italian"), QStringLiteral("it")},
    {"rbLangEn", QStringLiteral("English"), QStringLiteral("en")},
    {"rbLangEs", QStringLiteral("Spanish"), QStringLiteral("es")},
    {"rbLangFr", QStringLiteral("French"), QStringLiteral("fr")},
    {"rbLangPt", QStringLiteral("Portuguese"), QStringLiteral("pt")},
    {"rbLangDe", QStringLiteral("German"), QStringLiteral("de")},
    {"rbLangJa", QStringLiteral("Japanese"), QStringLiteral("ja")},
    {"rbLangCn", QStringLiteral("Chinese"), QStringLiteral("zh")},
    {"rbLangRu", QStringLiteral("Russian"), QStringLiteral("ru")},
    {"rbLangAuto", QStringLiteral("Auto"), QStringLiteral("auto")},
};
