#pragma once

#include <QString>

// The settings file: the per-user configuration folder + the application title + the file
// name; the executable's own folder when the system reports no configuration folder.
QString settingsFilePath(const QString& applicationTitle, const QString& fileName);
