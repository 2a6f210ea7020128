// The report-selection chooser: its tree, the checks that keep the chosen
// list free of overlaps, the choice OK keeps in the workstation's print
// database and Cancel leaves, and the form driven by real clicks and keys.

#include "SelectModel.h"
#include "frmSelect.h"

#include "ReportsFixture.h"

#include "core/context/AppSettings.h"
#include "core/testsupport/Screenshot.h"

#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

namespace plankora::test {
namespace {

using reports::ReportSelection;
using reports::SelectModel;
using Kind = ReportSelection::Kind;

class SelectModelTest : public ReportsTest {
protected:
    void SetUp() override {
        ReportsTest::SetUp();
        auto yard2 = std::make_shared<CCustLocation>(app);
        yard2->setCustomerID(customer->CustomerID());
        yard2->setName("North yard");
        ASSERT_EQ(yard2->save(), 0);
        other = std::make_shared<CCustomer>(app);
        other->setName("Bay Framing");
        ASSERT_EQ(other->save(), 0);
    }

    // The ids of one kind of the choice the print database keeps.
    std::vector<int> chosen(Kind kind) {
        auto p = print();
        std::vector<int> out;
        const auto family = kind >= Kind::Customer ? ReportSelection::Family::Customers : ReportSelection::Family::Products;
        for (const auto& [k, id] : ReportSelection::Stored(p, family))
            if (k == kind)
                out.push_back(static_cast<int>(id));
        return out;
    }
    void add(SelectModel& m, const QString& key) {
        m.NodeClick(key);
        m.AddSelectedNode(key);
    }
    QStringList keys(const SelectModel& m) {
        QStringList out;
        for (const auto& r : m.rows())
            out << r[0];
        return out;
    }
    QString cu(const std::shared_ptr<CCustomer>& c) { return "CU" + QString::number(c->CustomerID()); }

    std::shared_ptr<CCustomer> other;
};

TEST_F(SelectModelTest, TreesAndListsOfEachMode) {
    SelectModel m(app);
    m.setMode(SelectModel::Lengths);
    m.Load();
    EXPECT_EQ(m.caption(), "Select Groups, Products and Lengths");
    EXPECT_EQ(m.headings(), QStringList({"", "Product Group", "Product", "Length"}));
    QStringList keys;
    for (const auto& n : m.nodes())
        keys << n.key + ">" + n.parentKey;
    EXPECT_TRUE(keys.contains("AP>"));
    EXPECT_TRUE(keys.contains("PG1>AP"));
    EXPECT_TRUE(keys.contains("PR10>PG1"));
    EXPECT_TRUE(keys.contains("LE100>PR10"));
    // A stock length of a group that is not cut shows its name.
    for (const auto& n : m.nodes()) {
        if (n.key == "LE300") {
            EXPECT_EQ(n.text, "H1 face mount");
        }
    }

    m.setMode(SelectModel::Products);
    m.Load();
    EXPECT_EQ(m.caption(), "Select Groups or Products");
    EXPECT_EQ(m.headings().size(), 3);
    for (const auto& n : m.nodes())
        EXPECT_FALSE(n.key.startsWith("LE"));

    m.setMode(SelectModel::Customers);
    m.Load();
    EXPECT_EQ(m.caption(), "Select Customers and Locations");
    EXPECT_EQ(m.nodes().front().key, "AC");
    EXPECT_EQ(m.nodes().size(), 5u);

    // Another mode: the plain caption, nothing to choose, OK writes nothing.
    m.setMode(7);
    m.Load();
    EXPECT_EQ(m.caption(), app.GetMessage(11100));
    EXPECT_TRUE(m.nodes().empty());
    m.OK();
    EXPECT_EQ(print().openRecordset("SELECT COUNT(*) FROM ReportSelection").value(0).toInt(), 0);
}

TEST_F(SelectModelTest, GroupsProductsAndLengthsDoNotOverlap) {
    SelectModel m(app);
    m.setMode(SelectModel::Lengths);
    m.Load();
    add(m, "PR10");
    add(m, "LE100");  // its product is in the list
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].title, "Error");
    EXPECT_EQ(prompter.messages[0].text, app.GetMessage(11103) + " 10 " + app.GetMessage(11104) + "\n" + app.GetMessage(11106) +
                                             " 288 " + app.GetMessage(11110));
    add(m, "PR10");  // twice
    EXPECT_EQ(prompter.messages.back().text, app.GetMessage(11103) + " Joist 9.5 " + app.GetMessage(11104));
    add(m, "LE401");
    EXPECT_EQ(keys(m), QStringList({"PR10", "LE401"}));

    // A group over chosen products: No leaves everything.
    prompter.answers = {Prompter::Answer::No};
    add(m, "PG1");
    EXPECT_EQ(keys(m), QStringList({"PR10", "LE401"}));
    // Group 4 over a chosen stock length: Yes removes it and adds the group.
    prompter.answers = {Prompter::Answer::Yes};
    add(m, "PG4");
    EXPECT_EQ(keys(m), QStringList({"PG4", "PR10"}));
    // Rows: a group "All" for product and length, a product "All" for length.
    const auto rows = m.rows();
    EXPECT_EQ(rows[0], QStringList({"PG4", "Rim board", "All", "All"}));
    EXPECT_EQ(rows[1], QStringList({"PR10", "Joists", "Joist 9.5", "All"}));
    add(m, "PG4");
    EXPECT_EQ(prompter.messages.back().text, app.GetMessage(11103) + " Rim board " + app.GetMessage(11104));

    // Yes to the products, No to the lengths: the products stay removed and
    // the group is not added.
    add(m, "LE100");
    EXPECT_EQ(keys(m), QStringList({"PG4", "PR10"}));  // refused: its product is chosen
    m.Remove("PR10");
    add(m, "LE100");
    add(m, "PR11");
    prompter.answers = {Prompter::Answer::Yes, Prompter::Answer::No};
    add(m, "PG1");
    EXPECT_EQ(keys(m), QStringList({"PG4", "LE100"}));

    // Roots add nothing; removing the last entry disables Remove.
    m.NodeClick("AP");
    EXPECT_FALSE(m.addEnabled());
    m.AddSelectedNode("AP");
    m.Remove("LE100");
    m.Remove("PG4");
    EXPECT_TRUE(m.rows().empty());
    EXPECT_FALSE(m.removeEnabled());
}

TEST_F(SelectModelTest, OkWritesTheFlagsAndAnEmptyListClearsThem) {
    SelectModel m(app);
    m.setMode(SelectModel::Products);
    m.Load();
    add(m, "PG3");
    add(m, "PR11");
    m.OK();
    EXPECT_EQ(chosen(Kind::Group), std::vector<int>({3}));
    EXPECT_EQ(chosen(Kind::Product), std::vector<int>({11}));
    EXPECT_TRUE(chosen(Kind::Length).empty());

    // A new opening starts empty; OK with nothing chosen clears the family.
    SelectModel again(app);
    again.setMode(SelectModel::Products);
    again.Load();
    EXPECT_TRUE(again.rows().empty());
    {
        auto p = print();
        ReportSelection::Store(p, ReportSelection::Family::Customers, {{Kind::Customer, other->CustomerID()}});
    }
    again.OK();
    EXPECT_TRUE(chosen(Kind::Group).empty());
    EXPECT_TRUE(chosen(Kind::Product).empty());
    EXPECT_EQ(chosen(Kind::Customer), std::vector<int>({other->CustomerID()}));  // the other family untouched
}

TEST_F(SelectModelTest, CustomersAndLocations) {
    SelectModel m(app);
    m.setMode(SelectModel::Customers);
    m.Load();
    const QString loc = "CL" + QString::number(location->LocationID());
    add(m, loc);
    add(m, loc);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].title, "Duplicate Selection");
    EXPECT_EQ(prompter.messages[0].text, "Main yard " + app.GetMessage(11104));
    prompter.answers = {Prompter::Answer::Yes};
    add(m, cu(customer));
    EXPECT_EQ(prompter.questions.back().text, app.GetMessage(11112) + "\n" + app.GetMessage(11106) + " Northwood Builders " +
                                                  app.GetMessage(11107) + "\n\n" + app.GetMessage(11108));
    add(m, loc);
    EXPECT_EQ(prompter.messages.back().text, app.GetMessage(11113) + " Northwood Builders " + app.GetMessage(11104) + "\n" +
                                                 app.GetMessage(11106) + " Main yard " + app.GetMessage(11110));
    EXPECT_EQ(m.rows(), (std::vector<QStringList>{{cu(customer), "Northwood Builders", "All"}}));
    m.OK();
    EXPECT_EQ(chosen(Kind::Customer), std::vector<int>({customer->CustomerID()}));
    EXPECT_TRUE(chosen(Kind::Location).empty());
}

// The dialogs read the kept choice of the families chosen in one read; a
// family not chosen counts whole even where a choice of it is kept.
TEST_F(SelectModelTest, KeptChoicesLimitOnlyTheFamiliesAskedFor) {
    auto p = print();
    ReportSelection::Store(p, ReportSelection::Family::Products, {{Kind::Product, 10}, {Kind::Length, 400}});
    ReportSelection::Store(p, ReportSelection::Family::Customers, {{Kind::Location, 7}});
    struct Case {
        bool products, customers;
        bool joist11, rim400, rim401, location7, location8;
    };
    for (const Case c : {Case{false, false, true, true, true, true, true}, Case{true, false, false, true, false, true, true},
                         Case{false, true, true, true, true, true, false}, Case{true, true, false, true, false, true, false}}) {
        SCOPED_TRACE(testing::Message() << "products " << c.products << ", customers " << c.customers);
        const auto s = ReportSelection::Stored(p, c.products, c.customers);
        EXPECT_TRUE(s.productCounts(1, 10));
        EXPECT_EQ(s.productCounts(1, 11), c.joist11);
        EXPECT_EQ(s.productCounts(4, 40, 400), c.rim400);
        EXPECT_EQ(s.productCounts(4, 40, 401), c.rim401);
        EXPECT_EQ(s.customerCounts(1, 7), c.location7);
        EXPECT_EQ(s.customerCounts(1, 8), c.location8);
    }
}

TEST_F(SelectModelTest, FormOkAndCancel) {
    // OK from the keyboard after choosing a product with a double-click.
    {
        reports::frmSelect f(app, SelectModel::Products);
        f.show();
        auto* tree = f.findChild<QTreeWidget*>("trvwSelect");
        ASSERT_TRUE(tree);
        tree->expandAll();
        QTreeWidgetItem* joist = nullptr;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toString() == "PR10")
                joist = *it;
        ASSERT_TRUE(joist);
        tree->setCurrentItem(joist);
        const QPoint at = tree->visualItemRect(joist).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
        auto* grid = f.findChild<QTableWidget*>("grdItems");
        ASSERT_EQ(grid->rowCount(), 1);
        EXPECT_EQ(grid->item(0, 2)->text(), "Joist 9.5");
        EXPECT_TRUE(grid->isColumnHidden(0));
        saveScreenshot(f, "frmSelect_products");
        QTest::keyClick(&f, Qt::Key_Return);
        EXPECT_EQ(f.result(), QDialog::Accepted);
    }
    EXPECT_EQ(chosen(Kind::Product), std::vector<int>({10}));
    EXPECT_FALSE(GetAppSetting("frmSelect_grdItems").isEmpty());

    // Cancel with Escape writes nothing.
    {
        reports::frmSelect f(app, SelectModel::Lengths);
        f.show();
        auto* tree = f.findChild<QTreeWidget*>("trvwSelect");
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
        QTest::mouseClick(f.findChild<QPushButton*>("cmdAdd"), Qt::LeftButton);
        auto* grid = f.findChild<QTableWidget*>("grdItems");
        EXPECT_EQ(grid->rowCount(), 1);
        // The widths saved with three columns leave the fourth as it was.
        EXPECT_EQ(grid->columnWidth(3), 1200 * grid->logicalDpiX() / 1440);
        saveScreenshot(f, "frmSelect_lengths");
        QTest::keyClick(&f, Qt::Key_Escape);
        EXPECT_EQ(f.result(), QDialog::Rejected);
    }
    EXPECT_EQ(chosen(Kind::Product), std::vector<int>({10}));
    EXPECT_TRUE(chosen(Kind::Group).empty());

    reports::frmSelect c(app, SelectModel::Customers);
    c.show();
    saveScreenshot(c, "frmSelect_customers");
}

}  // namespace
}  // namespace plankora::test
