#pragma once

#include <QByteArray>
#include <QString>

class QTextDocument;

// Reading and writing the files a text view opens and saves. GUI thread only (the texts are Qt's).
namespace Gui {

// The whole file as text: UTF-8, or ISO 8859-1 when it is not valid UTF-8 (log files of older versions).
// CR LF line ends become LF, and one line end at the end of the file is dropped, so that each line of the
// file is one line of the text. False with the system's reason when the file cannot be read.
bool ReadTextFile(const QString& path, QString& text, QString& error);

// The text as UTF-8 with every line ended by LF; an empty text gives an empty file.
QByteArray PlainTextBytes(const QString& text);

// Writes the bytes through a temporary name in the file's folder and renames it into place, so a failed
// write leaves any old file as it was. False with the system's reason.
bool WriteFileBytes(const QString& path, const QByteArray& bytes, QString& error);

// The document as a Rich Text Format file: its lines in a fixed-pitch font of its default size, with the
// bold, italic and underlined runs it holds. Any character outside ASCII is written as its Unicode value.
QByteArray ToRtf(const QTextDocument& document);

} // namespace Gui
