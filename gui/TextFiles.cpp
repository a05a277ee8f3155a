#include "gui/TextFiles.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextDocument>

namespace Gui {

namespace {

QString Decode(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

void AppendRtfText(QByteArray& out, QStringView text) {
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit == u'\\' || unit == u'{' || unit == u'}') {
            out += '\\';
            out += static_cast<char>(unit);
        } else if (unit == u'\t') {
            out += "\\tab ";
        } else if (unit >= 0x20 && unit < 0x80) {
            out += static_cast<char>(unit);
        } else if (unit >= 0x80) {
            // RTF takes a signed 16-bit value and a fallback character ("?") for readers without Unicode.
            out += "\\u" + QByteArray::number(static_cast<qint16>(unit)) + "\\'3f";
        }
    }
}

void AppendRtfFragment(QByteArray& out, const QTextFragment& fragment) {
    const QTextCharFormat format = fragment.charFormat();
    QByteArray codes;
    if (format.fontWeight() >= QFont::Bold)
        codes += "\\b";
    if (format.fontItalic())
        codes += "\\i";
    if (format.fontUnderline())
        codes += "\\ul";
    if (codes.isEmpty()) {
        AppendRtfText(out, fragment.text());
        return;
    }
    out += '{' + codes + ' ';
    AppendRtfText(out, fragment.text());
    out += '}';
}

} // namespace

bool ReadTextFile(const QString& path, QString& text, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return false;
    }
    text = Decode(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(u'\n'))
        text.chop(1);
    return true;
}

QByteArray PlainTextBytes(const QString& text) {
    return text.isEmpty() ? QByteArray() : (text + u'\n').toUtf8();
}

bool WriteFileBytes(const QString& path, const QByteArray& bytes, QString& error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

QByteArray ToRtf(const QTextDocument& document) {
    const QFont font = document.defaultFont();
    const int halfPoints = font.pointSize() > 0 ? font.pointSize() * 2 : 20;
    QByteArray out = "{\\rtf1\\ansi\\deff0\\uc1{\\fonttbl{\\f0\\fmodern ";
    AppendRtfText(out, font.family());
    out += ";}}\n\\f0\\fs" + QByteArray::number(halfPoints) + ' ';
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it)
            AppendRtfFragment(out, it.fragment());
        out += "\\par\n";
    }
    out += "}\n";
    return out;
}

} // namespace Gui
