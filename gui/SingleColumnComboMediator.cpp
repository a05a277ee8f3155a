#include "gui/SingleColumnComboMediator.h"

#include <QComboBox>

namespace Gui {

SingleColumnComboMediator::SingleColumnComboMediator(QComboBox* comboBox) : combo(comboBox) {}

void SingleColumnComboMediator::BeginUpdate() {
    if (combo)
        combo->setUpdatesEnabled(false);
}

void SingleColumnComboMediator::EndUpdate() {
    if (combo)
        combo->setUpdatesEnabled(true);
}

int SingleColumnComboMediator::GetCount() const {
    return combo ? combo->count() : 0;
}

void SingleColumnComboMediator::Add(const std::string& text, int tag) {
    if (combo)
        combo->addItem(QString::fromStdString(text), tag);
}

void SingleColumnComboMediator::SetIndex(int index) {
    if (!combo)
        return;
    if (index < -1 || index >= combo->count())
        index = 0;
    combo->setCurrentIndex(index);
}

void SingleColumnComboMediator::SelectByTag(int tag, int defaultIndex) {
    SetIndex(defaultIndex);
    if (combo)
        if (const int found = combo->findData(tag); found >= 0)
            SetIndex(found);
}

int SingleColumnComboMediator::GetIndex() const {
    return combo ? combo->currentIndex() : -1;
}

int SingleColumnComboMediator::GetSelectedTag() const {
    const int index = GetIndex();
    if (index < 0 || index >= GetCount())
        return -1;
    return combo->itemData(index).toInt();
}

} // namespace Gui
