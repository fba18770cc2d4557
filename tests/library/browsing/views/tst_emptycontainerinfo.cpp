/*
 * The pages shown for empty folders, labels, reading lists, special lists and searches are checked
 * for picture, sentence and background. Each test starts in the light theme, and several switch to
 * the dark one while the page exists, to see that it takes the new pictures and keeps its own
 * choice of colour or kind. Pictures are compared by content with those of the theme that
 * useBuiltinTheme() returned.
 */
#include "builtintheme.h"
#include "views/emptyfolderwidget.h"
#include "views/emptylabelwidget.h"
#include "views/emptyreadinglistwidget.h"
#include "views/emptyspeciallistwidget.h"
#include "views/nosearchresultswidget.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

namespace {
// Two null pixmaps do not count as the same, so a picture missing from both the page and the theme
// fails the check.
bool samePicture(const QPixmap &a, const QPixmap &b)
{
    return !a.isNull() && !b.isNull() && a.toImage() == b.toImage();
}
}

class TestEmptyContainerInfo : public QObject
{
    Q_OBJECT
private slots:
    // Set before each test because some of them leave the dark theme active.
    void init() { m_light = useBuiltinTheme(QStringLiteral("builtin_light")); }
    void pagesShowTheirPictureAndSentence();
    void themeChangeKeepsTheLabelColour();
    void unknownLabelColourKeepsThePicture();
    void specialListWithoutKindHasNoPicture();
    void specialListKinds();
    void backgroundIsTheThemeColour_data();
    void backgroundIsTheThemeColour();

private:
    Theme m_light;
};

void TestEmptyContainerInfo::pagesShowTheirPictureAndSentence()
{
    EmptyFolderWidget folder;
    QVERIFY(samePicture(folder.pixmap(), m_light.emptyContainer.emptyFolderPixmap));
    QCOMPARE(folder.text(), QStringLiteral("This folder doesn't contain comics yet"));
    NoSearchResultsWidget results;
    QVERIFY(samePicture(results.pixmap(), m_light.emptyContainer.noResultsPixmap));
    QCOMPARE(results.text(), QStringLiteral("No results"));
    QCOMPARE(results.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EmptyReadingListWidget list;
    QVERIFY(samePicture(list.pixmap(), m_light.emptyContainer.emptyReadingListPixmap));
    EmptyLabelWidget label;
    QCOMPARE(label.text(), QStringLiteral("This label doesn't contain comics yet"));
    // A new label page reports red as its colour but shows no picture until setColor() is called.
    QVERIFY(label.pixmap().isNull());
    QCOMPARE(label.color(), Zimbrel::Red);

    // The pages made above are still alive and must change their pictures by themselves.
    const Theme dark = useBuiltinTheme(QStringLiteral("builtin_dark"));
    QVERIFY(samePicture(folder.pixmap(), dark.emptyContainer.emptyFolderPixmap));
    QVERIFY(samePicture(results.pixmap(), dark.emptyContainer.noResultsPixmap));
    QVERIFY(samePicture(list.pixmap(), dark.emptyContainer.emptyReadingListPixmap));
    // Proves that the two themes have different pictures. If they were equal, the checks above
    // would pass without any change.
    QVERIFY(!samePicture(folder.pixmap(), m_light.emptyContainer.emptyFolderPixmap));
}

void TestEmptyContainerInfo::themeChangeKeepsTheLabelColour()
{
    EmptyLabelWidget label;
    label.setColor(Zimbrel::Green);
    QVERIFY(samePicture(label.pixmap(), m_light.emptyContainer.emptyLabelPixmaps.value(Zimbrel::Green)));
    const Theme dark = useBuiltinTheme(QStringLiteral("builtin_dark"));
    QCOMPARE(label.color(), Zimbrel::Green);
    QVERIFY(samePicture(label.pixmap(), dark.emptyContainer.emptyLabelPixmaps.value(Zimbrel::Green)));
    // Red is the colour a new page starts with, so this rules out a fall back to it when the theme
    // changes.
    QVERIFY(!samePicture(label.pixmap(), dark.emptyContainer.emptyLabelPixmaps.value(Zimbrel::Red)));
}

// The value 99 has no picture in the theme, and the blue one set before stays.
void TestEmptyContainerInfo::unknownLabelColourKeepsThePicture()
{
    EmptyLabelWidget label;
    label.setColor(Zimbrel::Blue);
    label.setColor(static_cast<Zimbrel::LabelColors>(99));
    QVERIFY(samePicture(label.pixmap(), m_light.emptyContainer.emptyLabelPixmaps.value(Zimbrel::Blue)));
}

// The theme change must not bring up a picture either, as no kind was chosen.
void TestEmptyContainerInfo::specialListWithoutKindHasNoPicture()
{
    EmptySpecialListWidget page;
    QCOMPARE(page.kind(), int(EmptySpecialListWidget::NoKind));
    QVERIFY(page.pixmap().isNull());
    useBuiltinTheme(QStringLiteral("builtin_dark"));
    QVERIFY(page.pixmap().isNull());
}

void TestEmptyContainerInfo::specialListKinds()
{
    EmptySpecialListWidget page;
    page.setKind(EmptySpecialListWidget::Favorites);
    QVERIFY(samePicture(page.pixmap(), m_light.emptyContainer.emptyFavoritesPixmap));
    page.setKind(EmptySpecialListWidget::Reading);
    QVERIFY(samePicture(page.pixmap(), m_light.emptyContainer.emptyCurrentReadingsPixmap));
    page.setKind(EmptySpecialListWidget::Recent);
    // The Recent kind uses the theme's currentlyReadingPixmap, while Reading uses
    // emptyCurrentReadingsPixmap.
    QVERIFY(samePicture(page.pixmap(), m_light.emptyContainer.currentlyReadingPixmap));
    const Theme dark = useBuiltinTheme(QStringLiteral("builtin_dark"));
    QVERIFY(samePicture(page.pixmap(), dark.emptyContainer.currentlyReadingPixmap));
    page.setKind(EmptySpecialListWidget::NoKind);
    // Going back to NoKind does not clear the page: the last picture remains, unlike on a page
    // that never had a kind.
    QVERIFY(samePicture(page.pixmap(), dark.emptyContainer.currentlyReadingPixmap));
}

void TestEmptyContainerInfo::backgroundIsTheThemeColour_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addRow("light") << QStringLiteral("builtin_light");
    QTest::addRow("dark") << QStringLiteral("builtin_dark");
}

void TestEmptyContainerInfo::backgroundIsTheThemeColour()
{
    QFETCH(QString, theme);
    const Theme current = useBuiltinTheme(theme);
    EmptyFolderWidget page;
    page.resize(900, 700);
    const QImage image = page.grab().toImage();
    const qreal ratio = page.devicePixelRatioF();
    // Points two pixels inside each corner of the 900 by 700 page, where the last pixels are 899
    // and 699. They lie away from the picture and the sentence, so only background is read.
    for (const QPoint &corner : { QPoint(2, 2), QPoint(897, 2), QPoint(2, 697), QPoint(897, 697) })
        QCOMPARE(image.pixelColor(corner * ratio).name(), current.emptyContainer.backgroundColor.name());
    // The sentence is drawn in the theme's title style.
    auto *title = page.findChildren<QLabel *>().last();
    QCOMPARE(title->styleSheet(), current.emptyContainer.titleLabelQSS);
}

QTEST_MAIN(TestEmptyContainerInfo)
#include "tst_emptycontainerinfo.moc"
