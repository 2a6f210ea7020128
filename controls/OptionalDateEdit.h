#pragma once

#include <QDate>
#include <QWidget>

#include <optional>

class QCheckBox;
class QDateEdit;

namespace plankora {

// A date picker that can be left without a date: a tick box beside the
// date. With the box clear the picker still shows a date, greyed, and its
// value is none.
class OptionalDateEdit : public QWidget {
    Q_OBJECT
public:
    explicit OptionalDateEdit(QWidget* parent = nullptr);

    std::optional<QDate> value() const;
    // Sets the date and ticks the box; none clears the box and keeps the date
    // shown.
    void setValue(const std::optional<QDate>& date);
    QDate shownDate() const;

    QCheckBox* checkBox() const { return tick_; }
    QDateEdit* dateEdit() const { return date_; }

signals:
    // The value changed, by the operator or by code.
    void changed();

protected:
    // Both parts take the picker's name (its own, or its label's, or the one
    // a part was given), so assistive tools read the tick and the date by it.
    void showEvent(QShowEvent* event) override;

private:
    QCheckBox* tick_;
    QDateEdit* date_;
};

}  // namespace plankora
