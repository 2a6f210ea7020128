#pragma once

// The report-selection chooser without its widgets: the tree of the
// catalogue or of the customers, the lists of chosen objects with the checks
// that keep them free of overlaps, the rows of the chosen list, and OK, which
// keeps the choice as the workstation's report selection (ReportSelection).

#include "ReportSelection.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace plankora {

class CApplication;
class CProductGroup;
class CProduct;
class CLength;
class CCustomer;
class CCustLocation;

namespace reports {

class SelectModel {
public:
    enum Mode : int32_t { Customers = 1, Lengths = 2, Products = 3 };

    struct Node {
        QString key;
        QString text;
        QString parentKey;  // empty for a root
    };

    explicit SelectModel(CApplication& app);
    ~SelectModel();

    int32_t Mode() const { return mode_; }
    void setMode(int32_t mode) { mode_ = mode; }

    // Builds the tree and new empty chosen lists for the mode.
    void Load();

    QString caption() const { return caption_; }
    const std::vector<Node>& nodes() const { return nodes_; }
    // Headings and widths (twips) of the list's columns, column 0 the key.
    QStringList headings() const { return headings_; }
    std::vector<int> widths() const { return widths_; }

    // A click on a tree node: the current object of its kind; Add enabled
    // for an object, disabled for a root; Remove disabled.
    void NodeClick(const QString& key);
    // Adds the current object of the selected node's kind; nothing for none
    // or a root.
    void AddSelectedNode(const QString& selectedKey);
    // The row's key picks the entry to drop; an empty key does nothing.
    void Remove(const QString& rowKey);
    // Enables Remove when the list's current row has a key.
    void ListRowChanged(const QString& rowKey) { removeEnabled_ = !rowKey.isEmpty(); }

    bool addEnabled() const { return addEnabled_; }
    bool removeEnabled() const { return removeEnabled_; }

    // The chosen list, one row of key and visible columns per object.
    std::vector<QStringList> rows() const;

    // The chosen objects become the workstation's report selection of
    // their family, in its print database.
    void OK();

private:
    bool addGroup();
    bool addProduct();
    bool addLength();
    bool addCustomer();
    bool addLocation();
    bool refuse(const QString& text, const QString& title);
    bool confirm(const QString& text);
    QString lengthText(CLength& length) const;
    QString msg(int n) const;

    CApplication& app_;
    int32_t mode_ = 0;
    QString caption_;
    std::vector<Node> nodes_;
    QStringList headings_;
    std::vector<int> widths_;
    bool addEnabled_ = true;
    bool removeEnabled_ = true;

    std::shared_ptr<CProductGroup> group_;
    std::shared_ptr<CProduct> product_;
    std::shared_ptr<CLength> length_;
    std::shared_ptr<CCustomer> customer_;
    std::shared_ptr<CCustLocation> location_;

    std::vector<std::shared_ptr<CProductGroup>> groups_;
    std::vector<std::shared_ptr<CProduct>> products_;
    std::vector<std::shared_ptr<CLength>> lengths_;
    std::vector<std::shared_ptr<CCustomer>> customers_;
    std::vector<std::shared_ptr<CCustLocation>> locations_;
};

}  // namespace reports
}  // namespace plankora
