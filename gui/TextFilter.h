#pragma once

#include <QString>
#include <QStringMatcher>

#include <vector>

namespace Gui {

// The phrases a text view's filter keeps lines by: a line is kept when it holds every phrase. Without case
// sensitivity, letters are compared by their Unicode case folding, so "ÄRGER" finds "ärger". An empty phrase
// holds in no line.
class TextFilter {
public:
    void Add(const QString& phrase, bool caseSensitive);
    void Clear() { phrases.clear(); }
    bool Matches(QStringView line) const;
    // The phrases as the user gave them: "WARN" (case sensitive) and "upload".
    QString Describe() const;

private:
    struct Phrase {
        QStringMatcher matcher;
        bool empty;
    };
    std::vector<Phrase> phrases;
};

} // namespace Gui
