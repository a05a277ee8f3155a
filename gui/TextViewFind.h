#pragma once

#include "gui/FindReplaceDialog.h"

#include <QString>
#include <QTextDocument>

class QTextCursor;

namespace Gui {

class TextViewCore;

// Find and replace in what a text view shows, driven by its find and replace dialog. Downwards the hit is
// the first one after the selection; upwards, the nearest one that ends at or before the selection's start.
// Past the end the search goes on from the start, and upwards past the start from the end. Without a hit
// nothing changes. Replacing needs a view that takes edits. GUI thread only.
class TextViewFind {
public:
    // The dialog's buttons act on the view; `view` outlives this object.
    TextViewFind(TextViewCore& view, FindReplaceDialog* dialog);
    TextViewFind(const TextViewFind&) = delete;
    TextViewFind& operator=(const TextViewFind&) = delete;

    bool Find(const QString& text, const FindReplaceDialog::Options& options);
    // The dialog's text and options (Find Next, F3); a text found nowhere is said in an information box.
    void FindAgain();
    // What Find Next says of a text found nowhere in the view; while filtered, that only the shown lines
    // were searched.
    QString NotFoundText(const QString& text) const;
    // Replaces the selection when it equals the find text exactly, whatever the match-case option.
    bool ReplaceSelection(const QString& findText, const QString& replacement);
    // Throughout the selection, or the whole text without one; shows the count in an information box and
    // returns it.
    int ReplaceAll(const QString& findText, const QString& replacement, bool matchCase, bool wholeWord);

private:
    QTextCursor FindBefore(const QString& text, QTextDocument::FindFlags flags, int before) const;

    TextViewCore& view;
    FindReplaceDialog* const dialog;
};

} // namespace Gui
