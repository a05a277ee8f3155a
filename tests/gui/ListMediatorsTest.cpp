#include "gui/AdvListViewMediator.h"
#include "gui/SingleColumnComboMediator.h"

#include "tests/gui/GuiTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QHeaderView>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace Gui;

// The owner's rows: ids in list order, as the controller would list them from the database.
class Rows : public ListRowSource {
public:
    std::vector<long long> ids;
    int fetches = 0;

    std::optional<ListRow> FetchRow(int index) override {
        ++fetches;
        if (index < 0 || index >= static_cast<int>(ids.size()))
            return std::nullopt;
        const long long id = ids[static_cast<size_t>(index)];
        return ListRow{
            id, {"file" + std::to_string(id) + ".p190", "P1"}, "/survey/P1/file" + std::to_string(id)};
    }
    void Remove(long long id) { std::erase(ids, id); }
};

class AdvListViewMediatorTest : public ::testing::Test {
protected:
    QTableView view;
    Rows rows;
    AdvListViewMediator list{&view, &rows};

    void SetUp() override {
        list.AddColumn("File", 0, 1);
        list.AddColumn("Type", 80, 2);
        for (long long id = 100; id < 110; ++id)
            rows.ids.push_back(id);
        view.resize(600, 400);
        view.show();
    }
    void SetCount() { list.SetItemCount(static_cast<int>(rows.ids.size())); }
    void ClickRow(int row, Qt::KeyboardModifiers modifiers) {
        const QModelIndex index = view.model()->index(row, 0);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, modifiers, view.visualRect(index).center());
    }
};

TEST_F(AdvListViewMediatorTest, ColumnsCellsAndHintsComeFromTheOwner) {
    SetCount();
    const QAbstractItemModel* model = view.model();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "File");
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Type");
    EXPECT_EQ(view.horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
    EXPECT_EQ(view.horizontalHeader()->sectionSize(1), 80);
    EXPECT_EQ(model->data(model->index(3, 0)).toString(), "file103.p190");
    EXPECT_EQ(model->data(model->index(3, 1)).toString(), "P1");
    EXPECT_EQ(model->data(model->index(3, 0), Qt::ToolTipRole).toString(), "/survey/P1/file103");
    EXPECT_FALSE(model->data(model->index(12, 0)).isValid());
}

TEST_F(AdvListViewMediatorTest, AnEmptyListHasNothingSelectedAndAFilledOneStartsAtRowZero) {
    list.SetItemCount(0);
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_TRUE(list.GetSelectedIndices().empty());
    EXPECT_EQ(list.GetSelectedCount(), 0);
    SetCount();
    EXPECT_EQ(list.GetSelectedIndices(), std::vector<int>{0});
}

TEST_F(AdvListViewMediatorTest, SelectedRowsComeInAscendingOrderWhateverTheClickOrder) {
    SetCount();
    ClickRow(7, Qt::NoModifier);
    ClickRow(2, Qt::ControlModifier);
    ClickRow(5, Qt::ControlModifier);
    EXPECT_EQ(list.GetSelectedCount(), 3);
    EXPECT_EQ(list.GetSelectedIndices(), (std::vector<int>{2, 5, 7}));
    EXPECT_EQ(list.GetSelectedIds(), (std::vector<long long>{102, 105, 107}));
}

// Each processed file changes the count: the rows the user selected stay selected where they moved to,
// and rows that left the list drop out of the selection.
TEST_F(AdvListViewMediatorTest, TheUsersSelectionFollowsItsRowsAcrossACountChange) {
    SetCount();
    ClickRow(4, Qt::NoModifier);
    ClickRow(6, Qt::ControlModifier);
    ClickRow(8, Qt::ControlModifier);
    rows.Remove(100); // the first row was processed: everything moves up one
    rows.Remove(106); // and one selected row has gone
    SetCount();
    EXPECT_EQ(list.GetSelectedIds(), (std::vector<long long>{104, 108}));
    EXPECT_EQ(list.GetSelectedIndices(), (std::vector<int>{3, 6}));

    rows.ids.insert(rows.ids.begin(), {90, 91}); // rows added in front
    SetCount();
    EXPECT_EQ(list.GetSelectedIds(), (std::vector<long long>{104, 108}));
}

// A run sets the counts after every file: the list the user scrolled down must not jump back to the top.
TEST_F(AdvListViewMediatorTest, ACountChangeKeepsTheListWhereTheUserScrolledIt) {
    for (long long id = 110; id < 1000; ++id)
        rows.ids.push_back(id);
    SetCount();
    view.scrollTo(view.model()->index(500, 0), QAbstractItemView::PositionAtTop);
    ASSERT_EQ(view.rowAt(0), 500);
    rows.ids.push_back(1000);
    SetCount();
    EXPECT_EQ(view.rowAt(0), 500);
    EXPECT_EQ(list.GetSelectedIndices(), std::vector<int>{0});
    rows.ids.resize(20);
    SetCount();
    EXPECT_EQ(view.model()->rowCount(), 20);
    EXPECT_GE(view.rowAt(0), 0);
    EXPECT_LE(view.rowAt(0), 19);
}

// Whether the row lies wholly inside the list's visible area.
bool WhollyShown(const QTableView& view, int row) {
    const QRect cell = view.visualRect(view.model()->index(row, 0));
    return cell.isValid() && view.viewport()->rect().contains(cell);
}

// The history list: rows arriving at the end come into view, whole, until the user scrolls away from the end.
// The pointer resting on the list (an operator reading a hint) makes the view look under it at every scroll,
// which lays the rows out in the middle of one.
TEST_F(AdvListViewMediatorTest, AListFollowingItsNewestRowsShowsThemUnlessTheUserScrolledAway) {
    list.FollowNewestRows();
    const auto arrive = [&](int count) {
        for (int i = 0; i < count; ++i)
            rows.ids.push_back(rows.ids.back() + 1);
        SetCount();
        QApplication::processEvents();
    };
    for (const bool pointerOnList : {false, true}) {
        SCOPED_TRACE(pointerOnList ? "pointer on the list" : "pointer elsewhere");
        rows.ids.resize(3);
        SetCount();
        QApplication::processEvents();
        QCursor::setPos(pointerOnList ? view.viewport()->mapToGlobal(view.viewport()->rect().center())
                                      : view.mapToGlobal(QPoint(-100, -100)));
        for (int i = 0; i < 40; ++i) { // one row at a time, as a run books its files
            arrive(1);
            ASSERT_TRUE(WhollyShown(view, static_cast<int>(rows.ids.size()) - 1)) << rows.ids.size();
        }
        const int last = static_cast<int>(rows.ids.size()) - 1;
        arrive(3);
        EXPECT_TRUE(WhollyShown(view, last + 3));
        EXPECT_EQ(list.GetSelectedIndices(), std::vector<int>{0}); // the selection is not moved

        view.scrollToTop(); // the user looks at older rows
        arrive(3);
        EXPECT_EQ(view.rowAt(0), 0);
        view.scrollTo(view.model()->index(20, 0), QAbstractItemView::PositionAtTop);
        arrive(1);
        EXPECT_EQ(view.rowAt(0), 20);

        view.scrollToBottom(); // back at the end: followed again
        arrive(2);
        EXPECT_TRUE(WhollyShown(view, static_cast<int>(rows.ids.size()) - 1));
    }
}

// A run shows the progress bar below the history list, which then shrinks: a list that showed its newest
// row (never scrolled, all rows fitting) keeps it in view, whole, as its height changes; once the user has
// scrolled away from the end it stays where it was.
TEST_F(AdvListViewMediatorTest, AListFollowingItsNewestRowsKeepsTheLastInViewAsItsHeightChanges) {
    list.FollowNewestRows();
    SetCount();
    // A window manager resizes a window a moment later.
    const auto resize = [&](int height) {
        view.resize(600, height);
        return QTest::qWaitFor([&] { return view.height() == height; }, 5'000);
    };
    ASSERT_TRUE(resize(400));
    const int last = static_cast<int>(rows.ids.size()) - 1;
    ASSERT_TRUE(WhollyShown(view, 0));
    ASSERT_TRUE(WhollyShown(view, last));
    for (const int height : {150, 120, 400, 90}) {
        SCOPED_TRACE(height);
        ASSERT_TRUE(resize(height));
        QApplication::processEvents();
        EXPECT_TRUE(WhollyShown(view, last));
    }
    view.scrollToTop();
    QApplication::processEvents();
    ASSERT_TRUE(resize(70));
    QApplication::processEvents();
    EXPECT_EQ(view.rowAt(0), 0);
    EXPECT_FALSE(WhollyShown(view, last));
}

TEST_F(AdvListViewMediatorTest, WhenTheUsersRowsAreAllGoneRowZeroIsSelectedAgain) {
    SetCount();
    ClickRow(3, Qt::NoModifier);
    rows.Remove(103);
    SetCount();
    EXPECT_EQ(list.GetSelectedIndices(), std::vector<int>{0});
    // That selection is the list's own: it stays on the first row as rows move.
    rows.Remove(100);
    SetCount();
    EXPECT_EQ(list.GetSelectedIndices(), std::vector<int>{0});
    EXPECT_EQ(list.GetSelectedIds(), std::vector<long long>{101});
}

TEST_F(AdvListViewMediatorTest, IdsTakenWhenACommandStartsStayTheSameWhenTheListChangesUnderIt) {
    SetCount();
    ClickRow(1, Qt::NoModifier);
    ClickRow(2, Qt::ControlModifier);
    const std::vector<long long> command = list.GetSelectedIds();
    rows.Remove(100);
    rows.Remove(101);
    SetCount();
    EXPECT_EQ(command, (std::vector<long long>{101, 102}));
    EXPECT_EQ(list.GetSelectedIds(), std::vector<long long>{102});
}

TEST_F(AdvListViewMediatorTest, OnlyTheRowsOnScreenAreFetched) {
    rows.ids.clear();
    for (long long id = 0; id < 100'000; ++id)
        rows.ids.push_back(id);
    // On a real display nothing paints before the window is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    rows.fetches = 0;
    SetCount();
    QCoreApplication::processEvents();
    view.viewport()->repaint();
    EXPECT_GT(rows.fetches, 0);
    EXPECT_LT(rows.fetches, 200);
}

TEST(SingleColumnComboMediator, IndexAndTagRules) {
    QComboBox combo;
    SingleColumnComboMediator mediator(&combo);
    EXPECT_EQ(mediator.GetSelectedTag(), -1) << "empty";
    mediator.BeginUpdate();
    mediator.Add("Every start", 0);
    mediator.Add("Daily", 1);
    mediator.Add("Weekly", 2);
    mediator.Add("Monthly", 3);
    mediator.Add("Never", 4);
    mediator.EndUpdate();
    EXPECT_EQ(mediator.GetCount(), 5);

    struct Case {
        int tag;
        int defaultIndex;
        int index;
    };
    const std::vector<Case> cases = {{3, 0, 3}, {9, 2, 2}, {9, 7, 0}, {9, -4, 0}, {9, -1, -1}};
    for (const Case& c : cases) {
        mediator.SelectByTag(c.tag, c.defaultIndex);
        EXPECT_EQ(mediator.GetIndex(), c.index) << "tag " << c.tag << " default " << c.defaultIndex;
    }
    mediator.SetIndex(1);
    EXPECT_EQ(mediator.GetSelectedTag(), 1);
    EXPECT_EQ(combo.currentText(), "Daily");
    mediator.SetIndex(-1);
    EXPECT_EQ(mediator.GetSelectedTag(), -1);
}

} // namespace
