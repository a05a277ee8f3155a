#include "gui/TextFilter.h"

#include <QStringList>

namespace Gui {

void TextFilter::Add(const QString& phrase, bool caseSensitive) {
    phrases.push_back(
        {QStringMatcher(phrase, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive), phrase.isEmpty()});
}

bool TextFilter::Matches(QStringView line) const {
    for (const Phrase& phrase : phrases)
        if (phrase.empty || phrase.matcher.indexIn(line) < 0)
            return false;
    return true;
}

QString TextFilter::Describe() const {
    QStringList described;
    for (const Phrase& phrase : phrases) {
        QString text = u'"' + phrase.matcher.pattern() + u'"';
        if (phrase.matcher.caseSensitivity() == Qt::CaseSensitive)
            text += QStringLiteral(" (case sensitive)");
        described.push_back(text);
    }
    return described.join(QStringLiteral(" and "));
}

} // namespace Gui
