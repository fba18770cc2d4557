/*
 * Builds a small widget window styled by the theme, shows it on screen and checks the colours
 * really drawn in light and dark mode. Each widget carries one function that copies its part of
 * the theme onto itself, and a theme change runs it through restyle. The test function runs once
 * per data row, sharing one window, store and configuration through static locals, so the second
 * row restyles widgets that already exist. Each run sets the mode, lets the window repaint, saves
 * a screenshot and then compares single pixels with the row's colours.
 */
#include "appearanceconfiguration.h"
#include "colorschemesource.h"
#include "themable.h"
#include "thememanager.h"
#include "themestore.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWindow>

#include <functional>

namespace {

// Any widget class, themed by one function of the theme.
template<class Base>
class Themed : public Base, public Themable
{
public:
    using Apply = std::function<void(Base *, const Theme &)>;
    explicit Themed(Apply apply)
        : m_apply(std::move(apply))
    {
        // The function is stored in the initializer list before this call. Inside this constructor
        // body a virtual call to restyle already reaches the override above, so even a restyle
        // made during watchTheme would find m_apply set.
        watchTheme(this);
    }

protected:
    void restyle(const Theme &theme) override { m_apply(this, theme); }

private:
    Apply m_apply;
};

// A small library window: tool bar, side bar with a folder tree, search field, comics
// table, the read ribbon and an empty-state title, each following the theme.
class SampleWindow : public QWidget
{
public:
    SampleWindow()
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);

        toolbar = new Themed<QToolBar>([](QToolBar *bar, const Theme &theme) {
            bar->setStyleSheet(theme.comicsViewToolbar.toolbarQSS);
            // The actions are read afresh on every restyle, because they are added only after the
            // bar is constructed. With no actions yet, the loop simply does nothing.
            const QList<QAction *> actions = bar->actions();
            const QIcon icons[] = {theme.comicsViewToolbar.openComicIcon, theme.comicsViewToolbar.setReadIcon,
                                   theme.comicsViewToolbar.trashIcon};
            // Open, Read and Trash sit at indexes 0 to 2 and match the icons by position. The
            // separator is also an action, at index 3, and the bound of 3 keeps it from reading
            // past the icon array.
            for (int i = 0; i < actions.size() && i < 3; ++i)
                actions.at(i)->setIcon(icons[i]);
        });
        toolbar->setIconSize(QSize(24, 24));
        toolbar->setFixedHeight(36);
        for (const char *name : {"Open", "Read", "Trash"})
            toolbar->addAction(QString::fromLatin1(name));
        toolbar->addSeparator();
        layout->addWidget(toolbar);

        auto *splitter = new Themed<QSplitter>([](QSplitter *s, const Theme &theme) {
            s->setStyleSheet(theme.contentSplitter.horizontalSplitterQSS);
        });
        layout->addWidget(splitter, 1);

        sidebar = new Themed<QWidget>([](QWidget *w, const Theme &theme) {
            // The selector names the object, so the background applies to the side bar alone and
            // does not cascade into the tree inside it. It must match the object name set below.
            w->setStyleSheet(QStringLiteral("QWidget#sidebar { background-color: %1; }")
                                 .arg(theme.sidebar.backgroundColor.name()));
        });
        sidebar->setObjectName(QStringLiteral("sidebar"));
        sidebar->setAttribute(Qt::WA_StyledBackground);
        auto *sideLayout = new QVBoxLayout(sidebar);
        tree = new Themed<QTreeView>([](QTreeView *view, const Theme &theme) {
            view->setStyleSheet(theme.navigationTree.treeViewQSS);
        });
        // The view does not take ownership of its model, so the tree is made the model's parent
        // and deletes it.
        auto *folders = new QStandardItemModel(tree);
        for (const char *name : {"Marvel", "DC", "Indie"}) {
            auto *item = new QStandardItem(QString::fromLatin1(name));
            item->appendRow(new QStandardItem(QStringLiteral("Issues")));
            folders->appendRow(item);
        }
        tree->setModel(folders);
        tree->setHeaderHidden(true);
        sideLayout->addWidget(tree);
        sidebar->setMinimumWidth(180);
        splitter->addWidget(sidebar);

        auto *content = new QWidget;
        auto *contentLayout = new QVBoxLayout(content);
        contentLayout->setContentsMargins(8, 8, 8, 8);
        search = new Themed<QLineEdit>([](QLineEdit *edit, const Theme &theme) {
            // Each arg call fills the lowest-numbered marker left in the template: 24 goes in
            // first, 16 into the next one. Swapping the calls would swap the values.
            edit->setStyleSheet(theme.searchLineEdit.lineEditQSS.arg(24).arg(16));
        });
        search->setPlaceholderText(QStringLiteral("Search"));
        search->setFixedHeight(26);
        contentLayout->addWidget(search);
        table = new Themed<QTableView>([](QTableView *view, const Theme &theme) {
            view->setStyleSheet(theme.comicsViewTable.tableViewQSS);
        });
        auto *comics = new QStandardItemModel(3, 3, table);
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                comics->setItem(row, column, new QStandardItem(QStringLiteral("Comic %1.%2").arg(row).arg(column)));
        table->setModel(comics);
        table->setAlternatingRowColors(true);
        table->verticalHeader()->hide();
        contentLayout->addWidget(table, 1);
        auto *bottom = new QHBoxLayout;
        ribbon = new Themed<QLabel>([](QLabel *label, const Theme &theme) { label->setPixmap(theme.comicFlow.readRibbon); });
        ribbon->setFixedSize(100, 136);
        bottom->addWidget(ribbon);
        title = new Themed<QLabel>([](QLabel *label, const Theme &theme) {
            label->setStyleSheet(theme.emptyContainer.titleLabelQSS);
        });
        title->setText(QStringLiteral("Nothing here"));
        bottom->addWidget(title, 1);
        contentLayout->addLayout(bottom);
        splitter->addWidget(content);
        // The two sizes add up to the 640 pixel window width set on the next line.
        splitter->setSizes({200, 440});
        resize(640, 440);
    }

    // Kept as plain Qt types because the test needs only their geometry. The layouts and the
    // splitter make them descendants of the window, which owns them.
    QToolBar *toolbar;
    QWidget *sidebar;
    QTreeView *tree;
    QLineEdit *search;
    QTableView *table;
    QLabel *ribbon;
    QLabel *title;
};

} // namespace

class TestThemedWindow : public QObject
{
    Q_OBJECT

private slots:
    void capturedInLightAndDark_data();
    void capturedInLightAndDark();
};

void TestThemedWindow::capturedInLightAndDark_data()
{
    // Column names and types must match the QFETCH lines of the test, which looks values up by
    // name.
    QTest::addColumn<ThemeMode>("mode");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("toolbar");
    QTest::addColumn<QString>("sidebar");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("table");

    // The default themes' tables: tool bar, side bar, search field and table backgrounds.
    QTest::newRow("light") << ThemeMode::Light << "builtin_light.png" << "#f0f0f0" << "#fbfbfb" << "#333133" << "#fafafa";
    // Runs after the light row on the same window, so it also covers switching a live window from
    // light to dark.
    QTest::newRow("dark") << ThemeMode::Dark << "builtin_dark.png" << "#1f1f1f" << "#454545" << "#404040" << "#232323";
}

void TestThemedWindow::capturedInLightAndDark()
{
    QFETCH(ThemeMode, mode);
    QFETCH(QString, file);
    QFETCH(QString, toolbar);
    QFETCH(QString, sidebar);
    QFETCH(QString, search);
    QFETCH(QString, table);

    // Declared before the store and the configuration, whose paths lie inside it. Statics are
    // destroyed in reverse order, so the directory outlasts both.
    static QTemporaryDir dir;
    static ThemeStore store(QStringLiteral(":/themes"), dir.filePath(QStringLiteral("user")), QStringLiteral("ZimbrelLibrary"));
    static AppearanceConfiguration configuration(dir.filePath(QStringLiteral("settings.ini")));
    static SampleWindow *window = nullptr;
    if (window == nullptr) {
        // The manager gets its configuration and store before the first themed widget is
        // constructed.
        ThemeManager::instance()->initialize(&configuration, &store);
        window = new SampleWindow;
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    configuration.setThemeMode(mode);
    QCoreApplication::processEvents();
    // The grab below reads the screen, so the repaint must have got there first; processing events
    // once does not guarantee that.
    QTest::qWait(100);

    const QPixmap shot = window->screen()->grabWindow(window->winId());
    QVERIFY(!shot.isNull());
    // The temporary path is used only when the variable is unset. The picture is saved before any
    // colour is compared, so a failed comparison still leaves it to look at.
    const QString folder = qEnvironmentVariable("ZIMBREL_SCREENSHOT_DIR", QDir::tempPath());
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(shot.save(folder + QLatin1Char('/') + file));

    const QImage image = shot.toImage();
    const qreal ratio = shot.devicePixelRatio();
    const auto at = [&](QWidget *widget, QPoint point) {
        // Widget positions are in logical pixels, the image in device pixels. At a ratio of 2,
        // window point (20, 10) is read from image pixel (40, 20). The name comes back as
        // lower-case #rrggbb, so the expected strings must be written that way.
        const QPoint inWindow = widget->mapTo(window, point);
        return image.pixelColor(int(inWindow.x() * ratio), int(inWindow.y() * ratio)).name();
    };
    // Near the right end, past the three actions, where only the bar's background shows.
    QCOMPARE(at(window->toolbar, QPoint(window->toolbar->width() - 20, window->toolbar->height() / 2)), toolbar);
    // Four pixels in from the lower left corner lies in the layout margin around the tree, so the
    // side bar's own colour is read.
    QCOMPARE(at(window->sidebar, QPoint(4, window->sidebar->height() - 4)), sidebar);
    // The short placeholder text starts at the left, leaving the middle of the field blank.
    QCOMPARE(at(window->search, QPoint(window->search->width() / 2, window->search->height() / 2)), search);
    // Below the three rows, the table shows its own background.
    QWidget *viewport = window->table->viewport();
    QCOMPARE(at(viewport, QPoint(viewport->width() / 2, viewport->height() - 6)), table);
    // The ribbon is the theme's recoloured picture; its band is the read colour in both.
    QCOMPARE(at(window->ribbon, QPoint(50, 12)), QStringLiteral("#db4725"));
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here, after the definition.
QTEST_MAIN(TestThemedWindow)
#include "tst_themedwindow.moc"
