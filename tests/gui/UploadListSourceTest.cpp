#include "gui/AdvListViewMediator.h"
#include "gui/MainFormLists.h"

#include <QItemSelectionModel>
#include <QTableView>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Domain::UploadFile;

// A long history as the upload-file manager lists it, read a range at a time; each range read is one open
// of the database, so the reads are counted.
class History {
public:
    explicit History(int rows) {
        for (int i = 0; i < rows; ++i)
            ids.push_back(i + 1);
    }

    std::vector<UploadFile> Read(int first, int count) {
        ++reads;
        std::vector<UploadFile> files;
        for (int i = std::max(first, 0); i < std::min(first + count, static_cast<int>(ids.size())); ++i) {
            UploadFile& file = files.emplace_back();
            file.id = ids[static_cast<size_t>(i)];
            file.path = "/survey/P1/line_" + std::to_string(file.id) + ".p190";
        }
        return files;
    }

    std::vector<std::int32_t> ids;
    int reads = 0;
};

// The history list of the main window over 100,000 rows, 300 of them selected in the middle.
class UploadListSourceTest : public testing::Test {
protected:
    static constexpr int Rows = 100'000;
    static constexpr int Selected = 300;
    static constexpr int FirstSelected = 50'000;

    void SetUp() override {
        list.AddColumn("File", 0, 0);
        view.resize(800, 400);
        SetCount();
        view.selectionModel()->select(QItemSelection(view.model()->index(FirstSelected, 0),
                                                     view.model()->index(FirstSelected + Selected - 1, 0)),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        ASSERT_EQ(list.GetSelectedIds().size(), static_cast<size_t>(Selected));
    }
    void SetCount() {
        source.Invalidate();
        list.SetItemCount(static_cast<int>(history.ids.size()));
    }

    History history{Rows};
    Gui::UploadListSource source{[this](int first, int count) { return history.Read(first, count); },
                                 &Gui::HistoryListRow};
    QTableView view;
    Gui::AdvListViewMediator list{&view, &source};
};

// "Remove Selected" or "Process Selected Again" on a long history: the selected rows leave the list, and
// looking for them again must not read the list around each of them row by row (that froze the window for
// seconds per row).
TEST_F(UploadListSourceTest, SelectedRowsThatLeftTheListAreLookedForInAFewReads) {
    const auto first = history.ids.begin() + FirstSelected;
    history.ids.erase(first, first + Selected);
    history.reads = 0;
    SetCount();
    EXPECT_LE(history.reads, 3);
    EXPECT_EQ(list.GetSelectedIndices(), std::vector<int>{0});
}

// A run books files in front of the selection: the selected rows move down and stay selected.
TEST_F(UploadListSourceTest, SelectedRowsThatMovedAreFoundInAFewReads) {
    history.ids.insert(history.ids.begin() + 10, {-1, -2, -3});
    history.reads = 0;
    SetCount();
    EXPECT_LE(history.reads, 3);
    const std::vector<int> selected = list.GetSelectedIndices();
    ASSERT_EQ(selected.size(), static_cast<size_t>(Selected));
    EXPECT_EQ(selected.front(), FirstSelected + 3);
    EXPECT_EQ(selected.back(), FirstSelected + 3 + Selected - 1);
}

} // namespace
