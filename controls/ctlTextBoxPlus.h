#pragma once

#include <QWidget>

class QLineEdit;

namespace plankora {

// A text box that knows what it holds: plain text, a password (typed
// characters masked), an integer, a decimal, a length with units or a date.
class ctlTextBoxPlus : public QWidget {
    Q_OBJECT
public:
    enum ContentsFormat { Text = 0, Password = 1, Integer = 2, Decimal = 3, Length = 4, Date = 5 };

    explicit ctlTextBoxPlus(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    int MaxLength() const;
    void setMaxLength(int length);
    int contentsFormat() const { return format_; }
    void setContentsFormat(int format);

    QLineEdit* innerTextBox() const { return edit_; }

signals:
    void textChanged(const QString& text);

private:
    QLineEdit* edit_;
    int format_ = Text;
};

}  // namespace plankora
