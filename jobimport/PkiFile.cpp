/*
 * Turns the text of an item list into the items of one level at a time. Reading only numbers the
 * lines and splits them into fields; the values are judged later, in itemsOfLevel, so a file with
 * bad values still opens and lists its levels. A caller takes a name from levels and asks for its
 * items. One bad line empties the result, so a level is never returned in part.
 */
#include "PkiFile.h"

#include "core/text/NumberRules.h"

#include <QFile>

namespace plankora::pkifile {

namespace {

constexpr int kTypeMismatch = 13;
constexpr int kOverflow = 6;
constexpr int kFieldMissing = 9;

// A whole number or a decimal, blanks around it allowed.
bool numberField(const QString& field) { return isNumeric(field.trimmed()); }

}  // namespace

PkiFile PkiFile::open(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        // read_ stays false here, which sets an unreadable file apart from one that was read but
        // holds no items.
        PkiFile pki;
        pki.problem_ = QStringLiteral("The item list \"%1\" cannot be read: %2").arg(path, f.errorString());
        return pki;
    }
    return fromBytes(f.readAll());
}

PkiFile PkiFile::fromBytes(const QByteArray& bytes) {
    PkiFile pki;
    pki.read_ = true;
    // Single-byte text; CR LF, LF or a lone CR end a line.
    const QString text = QString::fromLatin1(bytes);
    int number = 0;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        // Lines without a "|" count as well, so the number in an error matches the line's place in
        // the file.
        ++number;
        const QString line = text.mid(start, end - start);
        // A split line has at least two fields, so the other methods use fields 0 and 1 without a
        // size check.
        if (line.contains(u'|'))
            pki.lines_.push_back({number, line.split(u'|')});
        if (end >= text.size())
            break;
        // CR LF is passed as one line end: in "a|b\r\nc|d" the first line ends at 3 and the next
        // starts at 5.
        start = end + ((text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ? 2 : 1);
    }
    return pki;
}

QStringList PkiFile::levels() const {
    QStringList levels;
    QString previous;
    for (const auto& line : lines_) {
        const QString name = line.fields[0].trimmed();
        if (name != previous) {
            previous = name;
            levels << name;
        }
    }
    return levels;
}

std::vector<PkiItem> PkiFile::itemsOfLevel(const QString& levelName, PkiLineError* error) const {
    std::vector<PkiItem> items;
    const QString wanted = levelName.trimmed();
    auto fail = [&](int number, int lineNumber, const QString& description) {
        if (error)
            *error = {number, lineNumber, QStringLiteral("Line %1: %2").arg(lineNumber).arg(description)};
        items.clear();
        return items;
    };
    for (const auto& line : lines_) {
        const QStringList& f = line.fields;
        if (f[0].trimmed() != wanted)
            continue;
        PkiItem item;
        item.lineNumber = line.number;
        if (numberField(f[1])) {
            item.kind = PkiItem::Kind::Product;
            // This must come before fields 3 to 7 are used, as a short line would be indexed past
            // its end.
            if (f.size() < 8)
                return fail(kFieldMissing, line.number, QStringLiteral("a product line needs eight fields."));
        } else if (!f[1].startsWith(QLatin1String("Not Found"))) {
            item.kind = PkiItem::Kind::Hanger;
            if (f.size() < 7)
                return fail(kFieldMissing, line.number, QStringLiteral("a hanger line needs seven fields."));
        } else {
            // Leaves before the quantity is looked at, so such a line cannot fail the level.
            continue;
        }
        item.itemID = f[1].trimmed();
        if (!numberField(f[3]))
            return fail(kTypeMismatch, line.number, QStringLiteral("the quantity \"%1\" is not a number.").arg(f[3]));
        try {
            // 40000 is a number but does not fit 16 bits, so it is reported as out of range.
            item.quantity = toInt16(leadingValue(f[3]));
        } catch (const NumberError&) {
            return fail(kOverflow, line.number, QStringLiteral("the quantity \"%1\" is out of range.").arg(f[3].trimmed()));
        }
        item.plotLabel = f[6].trimmed();
        if (item.kind == PkiItem::Kind::Product) {
            try {
                item.itemKey = leadingValue(item.itemID);
            } catch (const NumberError&) {
                return fail(kOverflow, line.number, QStringLiteral("the item id is out of range."));
            }
            item.description = f[2];
            item.lengthText = f[5];
            item.blockingText = f[7];
            // Asked of products only; a hanger line may leave its length empty.
            if (!numberField(f[5]))
                return fail(kTypeMismatch, line.number, QStringLiteral("the length \"%1\" is not a number.").arg(f[5]));
            try {
                item.lengthInches = toSingle(leadingValue(f[5]));
            } catch (const NumberError&) {
                return fail(kOverflow, line.number, QStringLiteral("the length \"%1\" is out of range.").arg(f[5].trimmed()));
            }
        }
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace plankora::pkifile
