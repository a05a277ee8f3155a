#pragma once

#include <QGuiApplication>
#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

#include <utility>

namespace Gui {

// A new child widget of the given type with the object name that tests and people find it by; the
// arguments before the parent go to the widget's constructor (a caption, say).
template <typename T, typename... Args> T* MakeNamed(QWidget* parent, const char* name, Args&&... args) {
    auto* widget = new T(std::forward<Args>(args)..., parent);
    widget->setObjectName(name);
    return widget;
}

// Puts a frame into its host panel, filling it: in the host's layout when it has one (keeping its margins),
// else in a new one without margins.
inline void FillHostPanel(QWidget* host, QWidget* frame) {
    if (!host)
        return;
    QLayout* layout = host->layout();
    if (!layout) {
        layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(frame);
    // A layout around the host that measured it empty measures it again, frame included.
    host->updateGeometry();
}

// Shows the arrow with the busy sign while it lives: work goes on in the background and the window still
// takes clicks (the hourglass of TWaitCursor says the opposite). GUI thread only.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace Gui
