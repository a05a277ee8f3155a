#include "gui/TextViewStandIns.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

namespace Gui {

namespace {

QPlainTextEdit* MakeView(QWidget* parent, bool wrap) {
    auto* view = new QPlainTextEdit(parent);
    view->setObjectName("Log");
    view->setReadOnly(true);
    view->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    return view;
}

void MoveToTop(QPlainTextEdit* view) {
    view->moveCursor(QTextCursor::Start);
    view->ensureCursorVisible();
}

} // namespace

QWidget* ShowTextLines(QWidget* owner, const std::string& caption, const std::vector<std::string>& lines) {
    if (lines.empty())
        return nullptr;
    auto* window = new QWidget(owner, Qt::Window);
    window->setObjectName("TLogView");
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QString::fromStdString(caption));
    QPlainTextEdit* view = MakeView(window, false);
    view->setObjectName("MainLog");
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    for (const std::string& line : lines)
        view->appendPlainText(QString::fromStdString(line));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    window->resize(752, 308);
    window->show();
    MoveToTop(view);
    return window;
}

WhatsNewView::WhatsNewView(QWidget* hostPanel) : view(MakeView(hostPanel, true)) {
    QLayout* layout = hostPanel->layout();
    if (!layout) {
        layout = new QVBoxLayout(hostPanel);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(view);
}

void WhatsNewView::Clear() {
    if (view)
        view->clear();
}

void WhatsNewView::AppendLine(const std::string& text) {
    if (view)
        view->appendPlainText(QString::fromStdString(text));
}

void WhatsNewView::ScrollToTop() {
    if (view)
        MoveToTop(view);
}

std::string WhatsNewView::Text() const {
    return view ? view->toPlainText().toStdString() : std::string();
}

} // namespace Gui
