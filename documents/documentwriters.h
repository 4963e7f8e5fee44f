#pragma once

#include "core/transcripts/documentcontent.h"

#include <QByteArray>
#include <QString>

// The writers of the document formats, chosen by extension (".docx", ".odt", ".pdf",
// ".html"). ODT and PDF are laid out by QTextDocument and need a QGuiApplication; DOCX is
// WordprocessingML in a ZIP package written with libzip; HTML is written directly.
namespace documentwriters {

QByteArray write(const QString& extension, const DocumentContent& content, QString* error);

// Writes the document to path through the checked save: the old file stays whole when the
// write fails, and error says why.
bool save(const QString& path, const QString& extension, const DocumentContent& content,
          QString* error);

// The same as a maker for the jobs.
DocumentMaker maker();

QByteArray html(const DocumentContent& content);
QByteArray docx(const DocumentContent& content, QString* error);
QByteArray odt(const DocumentContent& content, QString* error);
QByteArray pdf(const DocumentContent& content, QString* error);

} // namespace documentwriters
