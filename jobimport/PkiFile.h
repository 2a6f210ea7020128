#pragma once

// The design program's item list: a text file, one item a line, fields
// separated by "|": level name, item id, description, quantity, (unused),
// length in inches, plot label, blocking flag. A numeric item id names a
// product, any other id a hanger, and an id beginning with "Not Found" no
// item at all. Lines without a "|" are skipped.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace plankora::pkifile {

struct PkiItem {
    enum class Kind { Product, Hanger };
    Kind kind = Kind::Product;
    int lineNumber = 0;      // from 1
    QString itemID;          // trimmed
    double itemKey = 0;      // the product id as a number (products)
    QString description;     // as written (products)
    int16_t quantity = 0;
    QString lengthText;      // field 5 as written (products)
    float lengthInches = 0;  // products
    QString plotLabel;       // trimmed
    QString blockingText;    // field 7 as written (products)
};

// A line of a level that cannot become an item: what is wrong with it.
struct PkiLineError {
    int number = 0;  // 13 a value that is no number, 6 a value out of range, 9 a field missing
    int lineNumber = 0;
    QString description;
};

class PkiFile {
public:
    static PkiFile open(const QString& path);
    static PkiFile fromBytes(const QByteArray& bytes);

    bool isRead() const { return read_; }
    QString problem() const { return problem_; }

    // One entry per run of lines with the same trimmed level name, in file
    // order: a level that comes back after another one is listed again.
    QStringList levels() const;

    // Every product and hanger line of the level (the lines whose trimmed
    // level name equals the trimmed name), in file order. The first line of
    // the level that cannot be read stops the reading: `error` receives it
    // and the result is empty.
    std::vector<PkiItem> itemsOfLevel(const QString& levelName, PkiLineError* error) const;

private:
    struct Line {
        int number = 0;
        QStringList fields;
    };
    bool read_ = false;
    QString problem_;
    std::vector<Line> lines_;  // only lines holding a "|"
};

}  // namespace plankora::pkifile
