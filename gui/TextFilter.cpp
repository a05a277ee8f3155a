#include "gui/TextFilter.h"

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

} // namespace Gui
