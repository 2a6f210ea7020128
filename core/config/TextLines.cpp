#include "TextLines.h"

#include "FilePlacing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <stdexcept>
#include <utility>

namespace plankora {

namespace {

bool isReturn(char c) { return c == '\r'; }
bool isReturn(QChar c) { return c == u'\r'; }
bool isNewline(char c) { return c == '\n'; }
bool isNewline(QChar c) { return c == u'\n'; }

// The lines of a text, each with its end: CR LF, LF or a lone CR; the last
// line's end is empty when the text does not end in one.
template <typename Text>
std::vector<std::pair<Text, Text>> splitLines(const Text& text) {
    std::vector<std::pair<Text, Text>> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isReturn(text[i]) && !isNewline(text[i]))
            continue;
        const qsizetype endLength = isReturn(text[i]) && i + 1 < text.size() && isNewline(text[i + 1]) ? 2 : 1;
        lines.emplace_back(text.mid(start, i - start), text.mid(i, endLength));
        i += endLength - 1;
        start = i + 1;
    }
    if (start < text.size())
        lines.emplace_back(text.mid(start), Text());
    return lines;
}

// A line's text: its UTF-8, or its Latin-1 when the bytes are no UTF-8.
QString decodedLine(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

}  // namespace

TextLines TextLines::read(const QString& path) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return parse(in.readAll());
}

TextLines TextLines::parse(QByteArray bytes) {
    TextLines file;
    if (bytes.startsWith("\xFF\xFE"))
        file.encoding_ = Encoding::Utf16LittleEndian;
    else if (bytes.startsWith("\xFE\xFF"))
        file.encoding_ = Encoding::Utf16BigEndian;
    file.byteOrderMark_ = file.encoding_ != Encoding::Utf8 ? bytes.left(2) : bytes.startsWith("\xEF\xBB\xBF") ? bytes.left(3) : QByteArray();
    bytes.remove(0, file.byteOrderMark_.size());

    if (file.encoding_ == Encoding::Utf8) {
        for (auto& [line, end] : splitLines(bytes))
            file.lines_.push_back({decodedLine(line), line, end});
    } else {
        QStringDecoder decode(file.encoding_ == Encoding::Utf16LittleEndian ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        for (auto& [line, end] : splitLines(QString(decode(bytes))))
            file.lines_.push_back({line, file.encoded(line), file.encoded(end)});
    }
    file.lineEnd_ = !file.lines_.empty() && !file.lines_.front().end.isEmpty() ? file.lines_.front().end : file.encoded(QStringLiteral("\n"));
    return file;
}

QByteArray TextLines::encoded(const QString& text) const {
    switch (encoding_) {
    case Encoding::Utf16LittleEndian: return QStringEncoder(QStringEncoder::Utf16LE)(text);
    case Encoding::Utf16BigEndian: return QStringEncoder(QStringEncoder::Utf16BE)(text);
    case Encoding::Utf8: break;
    }
    return text.toUtf8();
}

void TextLines::replace(qsizetype i, const QString& text) {
    Line& line = lines_.at(static_cast<size_t>(i));
    line.text = text;
    line.bytes = encoded(text);
}

void TextLines::insert(qsizetype i, const QString& text) {
    if (lineEnd_.isEmpty())
        lineEnd_ = encoded(QStringLiteral("\n"));  // a file never read
    // A last line without its end gets one before a line follows it.
    if (i == size() && !lines_.empty() && lines_.back().end.isEmpty())
        lines_.back().end = lineEnd_;
    lines_.insert(lines_.begin() + i, Line{text, encoded(text), lineEnd_});
}

void TextLines::remove(qsizetype i, qsizetype count) { lines_.erase(lines_.begin() + i, lines_.begin() + i + count); }

QByteArray TextLines::bytes() const {
    QByteArray content = byteOrderMark_;
    for (const Line& line : lines_)
        content += line.bytes + line.end;
    return content;
}

void TextLines::update(const QString& path, const std::function<bool(TextLines&)>& change) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written beside it and moved over it whole, made durable: a write that
    // fails part-way (a full disk) leaves the file as it was. Another
    // program changing it at the same moment waits for this one, and
    // changes what this one wrote.
    const Placed written = RewriteFileThroughLink(path, [&](const QByteArray& now) -> std::optional<QByteArray> {
        TextLines lines = parse(now);
        if (!change(lines))
            return std::nullopt;
        return lines.bytes();
    });
    if (!written)
        throw std::runtime_error(written.failureOf(path).toStdString());
}

}  // namespace plankora
