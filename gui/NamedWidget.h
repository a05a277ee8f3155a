#pragma once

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

} // namespace Gui
