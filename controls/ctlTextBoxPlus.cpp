#include "ctlTextBoxPlus.h"

#include <QHBoxLayout>
#include <QLineEdit>

namespace plankora {

ctlTextBoxPlus::ctlTextBoxPlus(QWidget* parent) : QWidget(parent), edit_(new QLineEdit(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit_);
    setFocusProxy(edit_);
    connect(edit_, &QLineEdit::textChanged, this, &ctlTextBoxPlus::textChanged);
}

QString ctlTextBoxPlus::text() const { return edit_->text(); }
void ctlTextBoxPlus::setText(const QString& text) { edit_->setText(text); }
int ctlTextBoxPlus::MaxLength() const { return edit_->maxLength(); }
void ctlTextBoxPlus::setMaxLength(int length) { edit_->setMaxLength(length); }

void ctlTextBoxPlus::setContentsFormat(int format) {
    format_ = format;
    edit_->setEchoMode(format == Password ? QLineEdit::Password : QLineEdit::Normal);
}

}  // namespace plankora
