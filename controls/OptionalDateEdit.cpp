/*
 * Joins a tick box and a date field into one optional date. The tick alone decides whether there
 * is a value; the field holds its date either way, so a cleared box that is ticked again brings
 * the same date back. Edits by the operator and by code both end in changed(), which is held back
 * while the value stays none.
 */
#include "OptionalDateEdit.h"

#include "ctlTextBoxPlus.h"

#include "core/text/Dates.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QSignalBlocker>

namespace plankora {

OptionalDateEdit::OptionalDateEdit(QWidget* parent) : QWidget(parent) {
    tick_ = new QCheckBox(this);
    tick_->setObjectName(QStringLiteral("chkDate"));
    date_ = new QDateEdit(this);
    date_->setObjectName(QStringLiteral("dtpDate"));
    date_->setCalendarPopup(true);
    date_->setDisplayFormat(ShortDateFormat());
    date_->setEnabled(false);
    setFocusProxy(date_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(tick_);
    layout->addWidget(date_, 1);
    connect(tick_, &QCheckBox::toggled, this, [this](bool on) {
        date_->setEnabled(on);
        emit changed();
    });
    connect(date_, &QDateEdit::dateChanged, this, [this] {
        if (tick_->isChecked())
            emit changed();
    });
}

std::optional<QDate> OptionalDateEdit::value() const {
    if (!tick_->isChecked())
        return std::nullopt;
    return date_->date();
}

void OptionalDateEdit::setValue(const std::optional<QDate>& date) {
    const auto before = value();
    {
        // Blocks this widget's own signals, not those of its parts, so the toggled handler still
        // enables the date while changed() waits until both parts are set.
        const QSignalBlocker quiet(this);
        if (date)
            date_->setDate(*date);
        tick_->setChecked(date.has_value());
    }
    if (before != value())
        emit changed();
}

QDate OptionalDateEdit::shownDate() const { return date_->date(); }

void OptionalDateEdit::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QString name = accessibleNameOf(*this);
    for (QWidget* part : {static_cast<QWidget*>(tick_), static_cast<QWidget*>(date_)})
        if (name.isEmpty())
            name = accessibleNameOf(*part);
    // A label's mnemonic mark and closing colon are not part of the name: "&Due:" becomes "Due".
    name.remove(QLatin1Char('&'));
    if (name.trimmed().endsWith(QLatin1Char(':')))
        name = name.trimmed().chopped(1);
    if (name.isEmpty())
        return;
    for (QWidget* part : {static_cast<QWidget*>(tick_), static_cast<QWidget*>(date_)})
        if (part->accessibleName().isEmpty())
            part->setAccessibleName(name);
}

}  // namespace plankora
