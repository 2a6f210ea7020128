// The help document as the build lays it out in the stage: every link and
// picture of every page leads to something that is there, every page can be
// reached from the contents, and the pictures are the screenshots listed in
// help/CMakeLists.txt.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

const QString kHelp = QStringLiteral(PLANKORA_HELP_DIR);

QString read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QStringList pages() { return QDir(kHelp).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name); }

struct Link {
    QString attribute;  // href or src
    QString target;
};

std::vector<Link> linksOf(const QString& html) {
    std::vector<Link> links;
    static const QRegularExpression re(QStringLiteral(R"re(\b(href|src)\s*=\s*"([^"]*)")re"));
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        links.push_back({m.captured(1), m.captured(2)});
    }
    return links;
}

bool hasAnchor(const QString& html, const QString& id) {
    return html.contains(QStringLiteral("id=\"%1\"").arg(id));
}

TEST(HelpDocument, EveryLinkAndPictureOfEveryPageIsThere) {
    ASSERT_TRUE(QFileInfo(kHelp + "/index.html").isFile()) << kHelp.toStdString();
    for (const QString& page : pages()) {
        SCOPED_TRACE(page.toStdString());
        const QString html = read(kHelp + "/" + page);
        EXPECT_TRUE(html.contains("<title>")) << "a page without a title";
        for (const Link& link : linksOf(html)) {
            SCOPED_TRACE(link.target.toStdString());
            const QUrl url(link.target);
            // The document works offline: no address outside it.
            ASSERT_TRUE(url.scheme().isEmpty() && url.host().isEmpty());
            const QString file = url.path().isEmpty() ? page : url.path();
            const QString path = QDir::cleanPath(kHelp + "/" + file);
            EXPECT_TRUE(path.startsWith(kHelp + "/")) << "leads out of the help folder";
            EXPECT_TRUE(QFileInfo(path).isFile()) << "missing";
            if (url.hasFragment()) {
                EXPECT_TRUE(hasAnchor(read(path), url.fragment())) << "no such section";
            }
            if (link.attribute == QLatin1String("src")) {
                EXPECT_TRUE(file.startsWith("images/") && file.endsWith(".png"));
            }
        }
    }
}

TEST(HelpDocument, EveryPageCanBeReachedFromTheContents) {
    QSet<QString> reached{QStringLiteral("index.html")};
    QStringList toVisit{QStringLiteral("index.html")};
    while (!toVisit.isEmpty()) {
        const QString page = toVisit.takeFirst();
        for (const Link& link : linksOf(read(kHelp + "/" + page))) {
            const QString file = QUrl(link.target).path();
            if (file.endsWith(".html") && !reached.contains(file)) {
                reached.insert(file);
                toVisit << file;
            }
        }
    }
    for (const QString& page : pages())
        EXPECT_TRUE(reached.contains(page)) << page.toStdString() << " is not linked from the contents";
    // The pages F1 opens on the main window's tabs.
    for (const char* page : {"orders.html", "cutting.html", "inventory.html"})
        EXPECT_TRUE(reached.contains(page)) << page;
}

// The pictures are exactly the screenshots help/CMakeLists.txt lists, and
// each of them is shown somewhere.
TEST(HelpDocument, ThePicturesAreTheListedScreenshotsAndAllAreShown) {
    const QStringList listed = QStringLiteral(PLANKORA_HELP_PICTURES).split(' ', Qt::SkipEmptyParts);
    QStringList expected;
    for (const QString& name : listed)
        expected << name + ".png";
    expected.sort();
    EXPECT_EQ(QDir(kHelp + "/images").entryList(QDir::Files, QDir::Name), expected);

    QSet<QString> shown;
    for (const QString& page : pages())
        for (const Link& link : linksOf(read(kHelp + "/" + page)))
            if (link.attribute == QLatin1String("src"))
                shown.insert(QUrl(link.target).path().mid(QStringLiteral("images/").size()));
    for (const QString& picture : expected)
        EXPECT_TRUE(shown.contains(picture)) << picture.toStdString() << " is listed but no page shows it";
}

}  // namespace
