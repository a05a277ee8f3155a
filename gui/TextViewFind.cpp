#include "gui/TextViewFind.h"

#include "gui/ExceptionGuard.h"
#include "gui/MessageBoxes.h"
#include "gui/TextViewCore.h"
#include "gui/WaitCursor.h"
#include "utils/StringUtils.h"

#include <QPlainTextEdit>
#include <QTextCursor>

namespace Gui {

namespace {

QTextDocument::FindFlags FindFlags(bool matchCase, bool wholeWord) {
    QTextDocument::FindFlags flags;
    if (matchCase)
        flags |= QTextDocument::FindCaseSensitively;
    if (wholeWord)
        flags |= QTextDocument::FindWholeWords;
    return flags;
}

} // namespace

TextViewFind::TextViewFind(TextViewCore& textView, FindReplaceDialog* findDialog)
    : view(textView), dialog(findDialog) {
    QObject::connect(dialog, &FindReplaceDialog::FindNext, &view, Guarded([this] { FindAgain(); }));
    QObject::connect(dialog, &FindReplaceDialog::Replace, &view,
                     Guarded([this] { ReplaceSelection(dialog->FindText(), dialog->ReplaceText()); }));
    QObject::connect(dialog, &FindReplaceDialog::ReplaceAll, &view, Guarded([this] {
                         const FindReplaceDialog::Options options = dialog->GetOptions();
                         ReplaceAll(dialog->FindText(), dialog->ReplaceText(), options.matchCase,
                                    options.wholeWord);
                     }));
}

bool TextViewFind::Find(const QString& text, const FindReplaceDialog::Options& options) {
    if (text.isEmpty())
        return false;
    view.Flush();
    const TWaitCursor wait;
    QPlainTextEdit* edit = view.Edit();
    const QTextCursor selection = edit->textCursor();
    const QTextDocument::FindFlags flags = FindFlags(options.matchCase, options.wholeWord);
    const QTextDocument& document = *edit->document();
    // A search goes on past the end from the start: the log's caret sits at its end.
    QTextCursor hit = options.down ? document.find(text, selection.selectionEnd(), flags)
                                   : FindBefore(text, flags, selection.selectionStart());
    if (hit.isNull())
        hit = options.down ? document.find(text, 0, flags)
                           : FindBefore(text, flags, document.characterCount() - 1);
    if (hit.isNull())
        return false;
    edit->setFocus();
    edit->setTextCursor(hit);
    return true;
}

// The nearest hit that ends at or before `before`.
QTextCursor TextViewFind::FindBefore(const QString& text, QTextDocument::FindFlags flags, int before) const {
    // A backward search finds a hit that starts before `from`.
    const int from = before - static_cast<int>(text.size()) + 1;
    if (from <= 0)
        return {};
    return view.Edit()->document()->find(text, from, flags | QTextDocument::FindBackward);
}

void TextViewFind::FindAgain() {
    const QString text = dialog->FindText();
    if (!text.isEmpty() && !Find(text, dialog->GetOptions()))
        InformationBox(NotFoundText(text).toStdString());
}

QString TextViewFind::NotFoundText(const QString& text) const {
    const QString said = QStringLiteral("Cannot find \"%1\"").arg(text);
    return view.IsFiltered() ? said + QStringLiteral(" in the lines the filter shows.") : said + u'.';
}

bool TextViewFind::ReplaceSelection(const QString& findText, const QString& replacement) {
    if (!view.TakesEdits())
        return false;
    view.Flush();
    QPlainTextEdit* edit = view.Edit();
    QTextCursor selection = edit->textCursor();
    if (!selection.hasSelection() || selection.selectedText() != findText)
        return false;
    selection.insertText(replacement);
    edit->setTextCursor(selection);
    return true;
}

int TextViewFind::ReplaceAll(const QString& findText, const QString& replacement, bool matchCase,
                             bool wholeWord) {
    if (!view.TakesEdits())
        return 0;
    view.Flush();
    QPlainTextEdit* edit = view.Edit();
    const QTextCursor selection = edit->textCursor();
    const bool inSelection = selection.hasSelection();
    QTextDocument& document = *edit->document();
    int position = inSelection ? selection.selectionStart() : 0;
    int end = inSelection ? selection.selectionEnd() : document.characterCount() - 1;
    int count = 0;
    QTextCursor editBlock(&document);
    editBlock.beginEditBlock();
    QTextCursor last;
    while (!findText.isEmpty()) {
        QTextCursor hit = document.find(findText, position, FindFlags(matchCase, wholeWord));
        if (hit.isNull() || hit.selectionEnd() > end)
            break;
        const int found = hit.selectionEnd() - hit.selectionStart();
        hit.insertText(replacement);
        end += static_cast<int>(replacement.size()) - found;
        position = hit.position();
        last = hit;
        ++count;
    }
    editBlock.endEditBlock();
    if (count > 0)
        edit->setTextCursor(last);
    InformationBox(Utils::FormatCount(count, "replacement") + " made " +
                   (inSelection ? "throughout selection" : "throughout document"));
    return count;
}

} // namespace Gui
