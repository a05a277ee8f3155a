#pragma once

#include <QPointer>

#include <string>

class QComboBox;

namespace Gui {

// A one-column choice list whose items carry integer tags. GUI thread only; the combo box is not owned.
class SingleColumnComboMediator {
public:
    explicit SingleColumnComboMediator(QComboBox* combo);

    // Brackets a batch of Add calls, so the box is drawn once.
    void BeginUpdate();
    void EndUpdate();
    int GetCount() const;
    void Add(const std::string& text, int tag);
    // An index below -1 or past the last item selects item 0; -1 selects nothing.
    void SetIndex(int index);
    // Selects the first item with the tag, else the default index (as SetIndex takes it).
    void SelectByTag(int tag, int defaultIndex);
    int GetIndex() const;
    // -1 when nothing is selected.
    int GetSelectedTag() const;

private:
    QPointer<QComboBox> combo;
};

} // namespace Gui
