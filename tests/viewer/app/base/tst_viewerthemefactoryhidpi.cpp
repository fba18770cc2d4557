/*
 * Builds a theme from JSON holding nothing but an id and checks that its find-folder icon is drawn
 * for the application's pixel ratio: 13 logical pixels at ratio 2 make one 26 by 26 pixmap.
 */
#include "theme.h"

#include <QApplication>
#include <QtTest>

// Runs with QT_SCALE_FACTOR=2, so the application's device pixel ratio is 2.
class TestViewerThemeFactoryHiDpi : public QObject {
    Q_OBJECT

private slots:
    void findFolderIconFollowsPixelRatio()
    {
        QCOMPARE(qApp->devicePixelRatio(), 2.0);
        const Theme theme
            = viewerThemeFromJson(QJsonObject { { "meta", QJsonObject { { "id", "test/hidpi" } } } });
        const QIcon icon = theme.dialogIcons.findFolderIcon;
        QCOMPARE(icon.availableSizes(), QList<QSize> { QSize(26, 26) });
        const QPixmap pixmap = icon.pixmap(QSize(13, 13), 2.0);
        QCOMPARE(pixmap.size(), QSize(26, 26));
        QCOMPARE(pixmap.devicePixelRatio(), 2.0);
    }
};

QTEST_MAIN(TestViewerThemeFactoryHiDpi)
#include "tst_viewerthemefactoryhidpi.moc"
