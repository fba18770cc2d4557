// Translation files are found and loaded the way both GUI programs do it, on real .qm files
// made here by Qt's lrelease.
#include "testsupport.h"
#include "translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

// Qt Test runs the slots in the order they are declared, with initTestCase() first. The load tests
// therefore see just the folders made there, and the junk that listLanguages() adds to the second
// folder comes after them.
class tst_Translations : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // The order in which these two folders are passed is the search order. Both hold a
    // zimbrel_de.qm, so a test can tell which one was preferred.
    QString m_first;
    QString m_second;
    // QLocale::setDefault() acts on the whole process, so the starting value is kept here for
    // cleanup() to put back.
    QLocale m_savedDefault;

    // Each file translates "Open" to a text naming the file, so a test sees which one loaded.
    bool make(const QString &folder, const QString &name)
    {
        QString error;
        // section() with -1 takes the last part of the folder path, so a file zimbrel_de.qm in
        // ".../first" translates "Open" to "first/zimbrel_de.qm". The "loaded" column uses the
        // same form, and it is also the path relative to m_dir.
        const bool ok = TestSupport::makeTranslation(folder + QLatin1Char('/') + name, QStringLiteral("xx"),
                                                     QStringLiteral("Viewer"),
                                                     { { QStringLiteral("Open"), folder.section(QLatin1Char('/'), -1)
                                                                                     + QLatin1Char('/') + name } },
                                                     &error);
        // The callers' QVERIFY would show just a false result, so the reason is printed here.
        if (!ok)
            qWarning("%s", qPrintable(error));
        return ok;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_first = m_dir.filePath(QStringLiteral("first"));
        m_second = m_dir.filePath(QStringLiteral("second"));
        // The library's French file starts with "zimbrel" too, so a prefix match that is too loose
        // would show up in the "fr" rows below.
        for (const char *name : { "zimbrel_pt_BR.qm", "zimbrel_de.qm", "zimbrellibrary_fr.qm" })
            QVERIFY(make(m_first, QString::fromLatin1(name)));
        for (const char *name : { "zimbrel_de.qm", "zimbrel_es.qm" })
            QVERIFY(make(m_second, QString::fromLatin1(name)));
        // A default-constructed QLocale is a copy of the current default, so this must run before
        // a test calls setDefault().
        m_savedDefault = QLocale();
    }

    // Runs after each test function and each data row, also when a QCOMPARE has returned early, so
    // no row inherits the locale of the one before it.
    void cleanup() { QLocale::setDefault(m_savedDefault); }

    void folderBesideTheProgram()
    {
        QCOMPARE(translationDirectories(),
                 QStringList{ QCoreApplication::applicationDirPath() + QStringLiteral("/languages") });
    }

    // What is loaded for a language text, with German as the default locale; "" means nothing.
    void loadForLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("defaultLocale");
        QTest::addColumn<QString>("loaded");
        QTest::addRow("exact locale") << "pt_BR" << "de_DE" << "first/zimbrel_pt_BR.qm";
        QTest::addRow("dash for underscore") << "pt-BR" << "de_DE" << "first/zimbrel_pt_BR.qm";
        QTest::addRow("blanks trimmed") << "  pt_BR\t" << "de_DE" << "first/zimbrel_pt_BR.qm";
        // Qt's search for pt_PT never tries pt_BR; the language part alone does.
        QTest::addRow("other territory, same language") << "pt_PT" << "de_DE" << "first/zimbrel_pt_BR.qm";
        QTest::addRow("language only") << "pt" << "de_DE" << "first/zimbrel_pt_BR.qm";
        // The default is Spanish here, so a German result can't have come from the fallback. It
        // has to be the requested language, found in the first of the two folders that hold it.
        QTest::addRow("first folder wins") << "de" << "es_ES" << "first/zimbrel_de.qm";
        QTest::addRow("later folder searched") << "es" << "de_DE" << "second/zimbrel_es.qm";
        QTest::addRow("empty: default locale") << "" << "de_DE" << "first/zimbrel_de.qm";
        QTest::addRow("blank: default locale") << "   " << "es_ES" << "second/zimbrel_es.qm";
        // There is no zimbrel_fr.qm in either folder, so the search starts again with es_ES and
        // ends at the second folder's Spanish file.
        QTest::addRow("missing language: default locale") << "fr" << "es_ES" << "second/zimbrel_es.qm";
        QTest::addRow("nonsense: default locale") << "zz_QQ" << "de_DE" << "first/zimbrel_de.qm";
        QTest::addRow("nothing at all") << "fr" << "it_IT" << "";
        // Neither French nor Italian has a file for "zimbrel". The one French file in reach is
        // zimbrellibrary_fr.qm, and it must not match.
        QTest::addRow("other program's file not taken") << "fr_FR" << "it_IT" << "";
    }
    void loadForLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, defaultLocale);
        QFETCH(QString, loaded);
        // Has to come before the load, because the fallback rows depend on the default locale at
        // that moment.
        QLocale::setDefault(QLocale(defaultLocale));
        QTranslator translator;
        const bool ok = loadTranslatorForLanguage(translator, QStringLiteral("zimbrel"), language, { m_first, m_second });
        // An empty "loaded" expects both signs of failure: a false return and a translator that
        // holds nothing.
        QCOMPARE(ok, !loaded.isEmpty());
        QCOMPARE(translator.isEmpty(), loaded.isEmpty());
        if (ok) {
            QCOMPARE(translator.translate("Viewer", "Open"), loaded);
            // The path is checked besides the text, and cleaned first so that a different spelling
            // of the same path doesn't fail the test.
            QCOMPARE(QDir::cleanPath(translator.filePath()), m_dir.filePath(loaded));
        }
    }

    void loadFromFolders()
    {
        QTranslator translator;
        // The search has to get past a folder that doesn't exist and one without a Spanish file
        // before it reaches the match.
        QVERIFY(loadTranslatorFromFolders(translator, QStringLiteral("zimbrel"), QLocale(QStringLiteral("es_ES")),
                                          { m_dir.filePath(QStringLiteral("missing")), m_first, m_second }));
        QCOMPARE(translator.translate("Viewer", "Open"), QStringLiteral("second/zimbrel_es.qm"));
        QVERIFY(!loadTranslatorFromFolders(translator, QStringLiteral("zimbrel"), QLocale(QStringLiteral("es_ES")), {}));

        // A file that is not a translation is not loaded.
        const QString broken = m_dir.filePath(QStringLiteral("broken"));
        // The bad file gets a folder of its own, so it can't be found by the other tests.
        QVERIFY(QDir().mkpath(broken));
        // The name is right for it_IT, so it is the content that makes the load fail.
        QFile file(broken + QStringLiteral("/zimbrel_it.qm"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a translation file");
        file.close();
        QTranslator other;
        QVERIFY(!loadTranslatorFromFolders(other, QStringLiteral("zimbrel"), QLocale(QStringLiteral("it_IT")), { broken }));
        QVERIFY(other.isEmpty());
    }

    void listLanguages()
    {
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        // Noise beside the real files: no code, another suffix, another prefix.
        for (const char *name : { "zimbrel_.qm", "zimbrel_it.qm.bak", "zimbrelx_nl.qm" }) {
            QFile file(m_second + QLatin1Char('/') + QLatin1String(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        using Languages = QList<QPair<QString, QString>>;
        // German is in both folders but is listed once. Spanish comes from the second folder and
        // still stands before pt_BR from the first, so the list is ordered by code and not by
        // folder.
        const Languages expected = { { "de", "Deutsch (Deutschland)" },
                                     { "es", "español de España (España)" },
                                     { "pt_BR", "português (Brasil)" } };
        QCOMPARE(availableLanguages(QStringLiteral("zimbrel"),
                                    { m_first, m_dir.filePath(QStringLiteral("missing")), m_second }),
                 expected);
        QCOMPARE(availableLanguages(QStringLiteral("zimbrellibrary"), { m_first, m_second }),
                 (Languages{ { "fr", "français (France)" } }));
        QVERIFY(availableLanguages(QStringLiteral("zimbrel"), { m_dir.filePath(QStringLiteral("missing")) }).isEmpty());
        QVERIFY(availableLanguages(QStringLiteral("zimbrel"), {}).isEmpty());

        // The prefix is taken literally, also where it holds pattern characters.
        const QString odd = m_dir.filePath(QStringLiteral("odd"));
        // Read as a regular expression, the plus signs would be quantifiers and the prefix would
        // not match this file name.
        QVERIFY(make(odd, QStringLiteral("c++_nl.qm")));
        QCOMPARE(availableLanguages(QStringLiteral("c++"), { odd }), (Languages{ { "nl", "Nederlands (Nederland)" } }));
    }
};

QTEST_GUILESS_MAIN(tst_Translations)
#include "tst_translations.moc"
