#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

namespace plankora {

// A settings file as lines, for a writer that changes some of them: every
// line it leaves alone is written back byte for byte, with its own line end
// (CR LF, LF or a lone CR) and its own bytes, whatever they are.
//
// The text of a line is its UTF-8, or its Latin-1 when its bytes are no
// UTF-8 (a dealer may edit the file in an editor that saves Latin-1). A
// file with a byte-order mark keeps it; one in UTF-16 is read and written in
// UTF-16. Lines written anew are UTF-8 (UTF-16 in such a file) and end as
// the file's first line does (LF in a new file).
class TextLines {
public:
    // The lines of the file; none when it is missing or cannot be read.
    static TextLines read(const QString& path);
    // The lines of a file's bytes.
    static TextLines parse(QByteArray bytes);

    qsizetype size() const { return static_cast<qsizetype>(lines_.size()); }
    bool isEmpty() const { return lines_.empty(); }
    const QString& operator[](qsizetype i) const { return lines_[static_cast<size_t>(i)].text; }

    // The line takes the text and keeps its line end.
    void replace(qsizetype i, const QString& text);
    // A new line before line i (at the end for i = size()).
    void insert(qsizetype i, const QString& text);
    void append(const QString& text) { insert(size(), text); }
    void remove(qsizetype i, qsizetype count = 1);

    // Changes the file: `change` is given its lines as they stand at the
    // moment the file is replaced, read under the lock every writer of it
    // takes (RewriteFileThroughLink), so that two programs changing lines of
    // one file at the same moment keep both changes; it returns whether it
    // changed them. The file is then replaced whole (made when missing,
    // with its folder), so that a reader never sees half of it, made
    // durable. A file that is a link is written where it leads; a link to
    // no file is refused. Raises std::runtime_error naming the file
    // ("cannot write ...") where it is left as it was, or, where the new
    // file is in place but the write failed after (Placed::inPlaceNote), saying that
    // it is written and what the disk holds.
    static void update(const QString& path, const std::function<bool(TextLines&)>& change);

private:
    enum class Encoding { Utf8, Utf16LittleEndian, Utf16BigEndian };

    struct Line {
        QString text;
        QByteArray bytes;  // as the file holds them, without the line end
        QByteArray end;    // empty only for a last line without one
    };

    QByteArray encoded(const QString& text) const;
    // The file's bytes.
    QByteArray bytes() const;

    std::vector<Line> lines_;
    Encoding encoding_ = Encoding::Utf8;
    QByteArray byteOrderMark_;
    QByteArray lineEnd_;
};

}  // namespace plankora
