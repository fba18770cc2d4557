/*
 * Checks ThemeStore, which lists built-in themes from one folder and user themes from another and
 * saves, imports and removes the user ones, together with the small helpers for ids, metadata and
 * JSON files. Each test or data row gets a temporary folder of its own, so files can be counted
 * and failed writes provoked without effect on other rows. The user folder below it does not exist
 * at first: some tests create it to place files by hand, others rely on the store to make it when
 * saving. Most use the built-in themes from the resources; one builds its own set to test the
 * order.
 */
#include "themejson.h"
#include "themestore.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Reports a failed open or write to the caller's QVERIFY. The file is closed on return, so its
// content is on disk before a store reads it.
bool writeJson(const QString &path, const QJsonDocument &document)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(document.toJson()) > 0;
}

// The colour is in lower case on purpose: saving must turn #a1b2c3 into #A1B2C3, which
// saveGivesIdsAndNormalises() looks for.
QJsonObject themeWithMeta(const QJsonObject &meta)
{
    return QJsonObject{{QStringLiteral("meta"), meta},
                       {QStringLiteral("comicFlow"), QJsonObject{{QStringLiteral("textColor"), QStringLiteral("#a1b2c3")}}}};
}

// Keeps the order of the list, so that tests can check the sorting with a single comparison.
QStringList ids(const QList<ThemeStore::ThemeInfo> &themes)
{
    QStringList result;
    for (const ThemeStore::ThemeInfo &info : themes)
        result.append(info.id);
    return result;
}

// Every file below root, relative to it.
QStringList filesBelow(const QString &root)
{
    QStringList result;
    const QDir dir(root);
    // Without NoDotAndDotDot the folder would list itself and its parent, and the recursion would
    // not end.
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (info.isDir()) {
            // Each level puts its own folder name in front of what the level below returned, so
            // themes/user/x.json is built from the inside out. An empty folder adds nothing.
            for (const QString &inner : filesBelow(info.filePath()))
                result.append(info.fileName() + QLatin1Char('/') + inner);
        } else {
            result.append(info.fileName());
        }
    }
    return result;
}

} // namespace

class TestThemeStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void builtinThemesInStoreOrder();
    void builtinOrderOfOtherNames();
    void builtinJsonCarriesTheEntryId();
    void userThemesFromTheFolder();
    void saveGivesIdsAndNormalises();
    void saveNeverWritesOutsideTheFolder_data();
    void saveNeverWritesOutsideTheFolder();
    void saveReportsAFailedWrite();
    void importChecksTheFile_data();
    void importChecksTheFile();
    void importTwiceGivesTwoThemes();
    void remove();
    void helpers();

private:
    // Only names the place. Whether the folder exists is part of what the tests check.
    QString userFolder() const { return m_dir->filePath(QStringLiteral("themes/user")); }
    // Held by pointer so that init() can replace it for each row; the folder of the row before is
    // deleted with its content at that moment.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestThemeStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestThemeStore::builtinThemesInStoreOrder()
{
    ThemeStore store(QStringLiteral(":/themes"), userFolder(), QStringLiteral("ZimbrelLibrary"));
    const QList<ThemeStore::ThemeInfo> themes = store.availableThemes();
    const QList<std::tuple<QString, QString, ThemeVariant>> expected = {
        {"builtin/classic", "Default Classic", ThemeVariant::Dark},
        {"builtin/light", "Default Light", ThemeVariant::Light},
        {"builtin/dark", "Default Dark", ThemeVariant::Dark},
        {"builtin/dark1", "Monodark", ThemeVariant::Dark},
        {"builtin/dark2", "Late Night", ThemeVariant::Dark},
        {"builtin/dark3", "Retro Dark", ThemeVariant::Dark},
        {"builtin/dark4", "Frozen Dark", ThemeVariant::Dark},
        {"builtin/light1", "Pastel", ThemeVariant::Light},
        {"builtin/light2", "Late Day", ThemeVariant::Light},
        {"builtin/light3", "Fadegreen", ThemeVariant::Light},
        {"builtin/light4", "Rose", ThemeVariant::Light},
        {"builtin/light5", "Lotus", ThemeVariant::Light},
    };
    // Has to come before the loop: a different number ends the test here, and at(i) below can't
    // run past the end of the expected list.
    QCOMPARE(themes.size(), expected.size());
    for (int i = 0; i < themes.size(); ++i) {
        const auto &[id, name, variant] = expected.at(i);
        QCOMPARE(themes.at(i).id, id);
        QCOMPARE(themes.at(i).displayName, name);
        QCOMPARE(themes.at(i).variant, variant);
        QVERIFY(themes.at(i).builtin);
    }
    // The user folder is not made just by looking.
    QVERIFY(!QFileInfo::exists(userFolder()));
}

void TestThemeStore::builtinOrderOfOtherNames()
{
    const QString folder = m_dir->filePath(QStringLiteral("builtin"));
    QVERIFY(QDir().mkpath(folder));
    // Three of these must not be listed: builtin_.json has nothing left for an id,
    // builtin_broken.json is overwritten below with text that does not parse, and other.json lacks
    // the prefix.
    const QStringList names = {"builtin_zeta.json", "builtin_dark.json", "builtin_Alpha.json", "builtin_classic.json",
                               "builtin_light.json", "builtin_.json", "builtin_broken.json", "other.json"};
    // All files claim the id "ignored". The ids expected below come from the file names instead.
    for (const QString &name : names)
        QVERIFY(writeJson(folder + QLatin1Char('/') + name, QJsonDocument(themeWithMeta({{"id", "ignored"}}))));
    QFile broken(folder + QStringLiteral("/builtin_broken.json"));
    QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("{ not json");
    broken.close();

    ThemeStore store(folder, userFolder(), QStringLiteral("ZimbrelLibrary"));
    // The sort key is themeFamilyOrder() first: classic 0, light 1, dark 2 and anything else 3.
    // Within the last group the name decides, so Alpha comes before zeta.
    QCOMPARE(ids(store.availableThemes()), (QStringList{"builtin/classic", "builtin/light", "builtin/dark",
                                                        "builtin/Alpha", "builtin/zeta"}));
}

void TestThemeStore::builtinJsonCarriesTheEntryId()
{
    ThemeStore store(QStringLiteral(":/themes"), userFolder(), QStringLiteral("ZimbrelLibrary"));
    const QJsonObject json = store.themeJson(QStringLiteral("builtin/light3"));
    QCOMPARE(json.value("meta").toObject().value("id").toString(), QStringLiteral("builtin/light3"));
    QVERIFY(json.contains(QStringLiteral("navigationTree")));
    QVERIFY(store.themeJson(QStringLiteral("builtin/none")).isEmpty());
    // Ids are compared with regard to case.
    QVERIFY(!store.contains(QStringLiteral("builtin/Light")));
}

void TestThemeStore::userThemesFromTheFolder()
{
    QVERIFY(QDir().mkpath(userFolder()));
    const QString folder = userFolder() + QLatin1Char('/');
    // Six files, four of them listed. This one has no metadata at all: its id comes from the file
    // name, as user/plain, and its variant is the default, Dark.
    QVERIFY(writeJson(folder + "plain.json", QJsonDocument(QJsonObject{{"comicFlow", QJsonObject{}}})));
    QVERIFY(writeJson(folder + "noid.json", QJsonDocument(themeWithMeta({{"displayName", "No Id"}, {"variant", "light"}}))));
    // A user file may claim a built-in id. It is listed, but it can't take the built-in theme's
    // place when the id is looked up.
    QVERIFY(writeJson(folder + "shadow.json", QJsonDocument(themeWithMeta({{"id", "builtin/dark"}, {"displayName", "Shadow"}}))));
    QVERIFY(writeJson(folder + "mine.json", QJsonDocument(themeWithMeta({{"id", "user/mine"}, {"variant", "Light"}}))));
    // Valid JSON, but not an object, so it is left out. The text file below is left out for its
    // ending.
    QVERIFY(writeJson(folder + "array.json", QJsonDocument(QJsonArray{1, 2})));
    QVERIFY(writeJson(folder + "notes.txt", QJsonDocument(themeWithMeta({{"id", "user/txt"}}))));

    ThemeStore store(QStringLiteral(":/themes"), userFolder(), QStringLiteral("ZimbrelLibrary"));
    QList<ThemeStore::ThemeInfo> themes = store.availableThemes();
    QCOMPARE(themes.size(), 12 + 4);
    // The twelve built-in themes come first in the list; what remains are the user themes.
    themes = themes.mid(12);
    // Sorted here so that the checks by index don't depend on the order in which the store lists
    // user files. After this 0 is the shadow file, 1 mine, 2 noid and 3 plain.
    std::sort(themes.begin(), themes.end(), [](const auto &a, const auto &b) { return a.id < b.id; });
    QCOMPARE(ids(themes), (QStringList{"builtin/dark", "user/mine", "user/noid", "user/plain"}));
    QCOMPARE(themes.at(1).variant, ThemeVariant::Dark); // "Light" is not "light"
    QCOMPARE(themes.at(2).variant, ThemeVariant::Light);
    QCOMPARE(themes.at(3).variant, ThemeVariant::Dark);
    QVERIFY(!themes.at(3).builtin);

    // A file without an id is handed out as stored; the built-in theme wins its own id.
    QCOMPARE(store.themeJson("user/plain"), (QJsonObject{{"comicFlow", QJsonObject{}}}));
    QCOMPARE(store.themeJson("builtin/dark").value("meta").toObject().value("displayName").toString(),
             QStringLiteral("Default Dark"));
    // Refused because of the id, although a user file carries it; that file must still be there
    // afterwards.
    QVERIFY(!store.removeUserTheme("builtin/dark"));
    QVERIFY(QFile::exists(folder + "shadow.json"));
    // Read anew at every request.
    QVERIFY(writeJson(folder + "mine.json", QJsonDocument(themeWithMeta({{"id", "user/mine"}, {"version", "2"}}))));
    QCOMPARE(store.themeJson("user/mine").value("meta").toObject().value("version").toString(), QStringLiteral("2"));
    QVERIFY(QFile::remove(folder + "mine.json"));
    QVERIFY(store.themeJson("user/mine").isEmpty());
}

void TestThemeStore::saveGivesIdsAndNormalises()
{
    ThemeStore store(QStringLiteral(":/themes"), userFolder(), QStringLiteral("ZimbrelLibrary"));
    const QString fresh = store.saveUserTheme(themeWithMeta({{"displayName", "Fresh"}}));
    QVERIFY(fresh.startsWith(QStringLiteral("user/")));
    // The prefix user/ has 5 characters and the generated part 36, the length of a UUID without
    // braces.
    QCOMPARE(fresh.size(), 5 + 36);
    QVERIFY(store.contains(fresh));
    // Read from disk and not through the store, to check the file itself. mid(5) cuts off user/,
    // and the rest of the id is the file's base name.
    const QJsonObject saved = readJsonObjectFile(userFolder() + QLatin1Char('/') + fresh.mid(5) + QStringLiteral(".json"));
    QCOMPARE(saved.value("meta").toObject().value("id").toString(), fresh);
    // The store's application name is filled in where the metadata has none. The theme saved next
    // names another one and keeps it.
    QCOMPARE(saved.value("meta").toObject().value("targetApp").toString(), QStringLiteral("ZimbrelLibrary"));
    QCOMPARE(saved.value("comicFlow").toObject().value("textColor").toString(), QStringLiteral("#A1B2C3"));

    // A theme that carries a built-in id is saved as a new user theme with an id of its own, so
    // editing a built-in theme creates a copy.
    const QString fromBuiltin = store.saveUserTheme(themeWithMeta({{"id", "builtin/dark"}, {"targetApp", "Elsewhere"}}));
    QVERIFY(fromBuiltin.startsWith(QStringLiteral("user/")));
    QVERIFY(fromBuiltin != fresh);
    QCOMPARE(store.themeJson(fromBuiltin).value("meta").toObject().value("targetApp").toString(), QStringLiteral("Elsewhere"));

    // Saving under an existing user id replaces that theme's file.
    const QString again = store.saveUserTheme(themeWithMeta({{"id", fresh}, {"displayName", "Renamed"}}));
    QCOMPARE(again, fresh);
    // Two user themes and not three: the last save went into the file of the first.
    QCOMPARE(store.availableThemes().size(), 12 + 2);
    QCOMPARE(store.themeJson(fresh).value("meta").toObject().value("displayName").toString(), QStringLiteral("Renamed"));
}

void TestThemeStore::saveNeverWritesOutsideTheFolder_data()
{
    QTest::addColumn<QString>("id");
    // If it were used as a file name, this id would lead to themes/escaped.json, one level above
    // the user folder. In all these rows the given id must be dropped and a generated one used.
    QTest::newRow("parent element") << "user/../escaped";
    QTest::newRow("parent only") << "user/..";
    QTest::newRow("current") << "user/.";
    QTest::newRow("empty name") << "user/";
    QTest::newRow("nested") << "user/a/b";
    // A backslash separates folders on Windows, so it is refused in a name like a slash.
    QTest::newRow("backslash") << "user/..\\escaped";
    QTest::newRow("absolute") << "/tmp/escaped";
    // Cutting off user/ leaves /tmp/escaped, an absolute path that would ignore the user folder.
    QTest::newRow("absolute after prefix") << "user//tmp/escaped";
    QTest::newRow("other prefix") << "mine/../../escaped";
    QTest::newRow("no prefix") << "escaped";
}

void TestThemeStore::saveNeverWritesOutsideTheFolder()
{
    QFETCH(QString, id);
    ThemeStore store(QStringLiteral(":/themes"), userFolder(), QStringLiteral("ZimbrelLibrary"));
    const QString saved = store.saveUserTheme(themeWithMeta({{"id", id}}));
    QVERIFY(saved.startsWith(QStringLiteral("user/")));
    QCOMPARE(saved.size(), 5 + 36);
    // The only file anywhere in the temporary folder is the new theme's.
    QCOMPARE(filesBelow(m_dir->path()), QStringList{QStringLiteral("themes/user/") + saved.mid(5) + QStringLiteral(".json")});
    // The listing above covers just the temporary folder, so the target of the absolute ids is
    // checked separately.
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/escaped.json")));
}

void TestThemeStore::saveReportsAFailedWrite()
{
    // The user folder's place is taken by a file: nothing can be written there.
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("themes"))));
    QFile blocker(userFolder());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    ThemeStore store(QStringLiteral(":/themes"), userFolder(), QStringLiteral("ZimbrelLibrary"));
    QString error;
    // An empty id signals the failure, and the reason goes to the error string. Only the fixed
    // beginning is compared below, as the rest depends on the cause.
    QCOMPARE(store.saveUserTheme(themeWithMeta({{"id", "user/blocked"}}), &error), QString());
    QVERIFY(error.startsWith(QStringLiteral("The theme could not be saved: ")));
    QVERIFY(!store.contains(QStringLiteral("user/blocked")));

    const QString source = m_dir->filePath(QStringLiteral("import.json"));
    // The source is readable and names no other application, so the import gets as far as writing
    // and fails there.
    QVERIFY(writeJson(source, QJsonDocument(themeWithMeta({}))));
    // The message of the failed save must go, or it would satisfy the check for the import.
    error.clear();
    QCOMPARE(store.importThemeFile(source, &error), QString());
    QVERIFY(!error.isEmpty());
}

void TestThemeStore::importChecksTheFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");

    // One message covers an unreadable file, broken JSON, a top level that is not an object and an
    // empty object.
    const QString unreadable = QStringLiteral("The file could not be read or is not valid JSON.");
    QTest::newRow("array") << QByteArray("[1, 2]") << unreadable;
    QTest::newRow("empty object") << QByteArray("{}") << unreadable;
    QTest::newRow("broken") << QByteArray("{\"meta\": ") << unreadable;
    // Empty content tells the test not to create the file at all.
    QTest::newRow("missing file") << QByteArray() << unreadable;
    // A theme made for another application is refused, and the message names both applications.
    QTest::newRow("viewer theme") << QByteArray(R"({"meta": {"targetApp": "Zimbrel"}})")
                                  << QStringLiteral("This theme is for Zimbrel, not ZimbrelLibrary.");
    // A missing target is accepted, and the saved copy is given the store's application. The
    // built-in id in the file is replaced by a new user id.
    QTest::newRow("no target") << QByteArray(R"({"meta": {"id": "builtin/light"}})") << QString();
    QTest::newRow("our target") << QByteArray(R"({"meta": {"targetApp": "ZimbrelLibrary"}, "sidebar": {}})") << QString();
}

void TestThemeStore::importChecksTheFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, error);

    const QString path = m_dir->filePath(QStringLiteral("import.json"));
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    ThemeStore store(QStringLiteral(":/themes"), userFolder(), QStringLiteral("ZimbrelLibrary"));
    // On success the error string must not be touched, not even cleared. The preset text makes
    // that visible.
    QString reported = QStringLiteral("untouched");
    const QString id = store.importThemeFile(path, &reported);
    if (error.isEmpty()) {
        QVERIFY(id.startsWith(QStringLiteral("user/")));
        QCOMPARE(reported, QStringLiteral("untouched"));
        QCOMPARE(store.themeJson(id).value("meta").toObject().value("targetApp").toString(), QStringLiteral("ZimbrelLibrary"));
        QVERIFY(store.contains(QStringLiteral("builtin/light")));
    } else {
        QCOMPARE(id, QString());
        QCOMPARE(reported, error);
        // A refused import may leave the user folder missing or empty, but must not leave a file
        // in it.
        QVERIFY(!QFileInfo::exists(userFolder()) || QDir(userFolder()).isEmpty());
    }
}

void TestThemeStore::importTwiceGivesTwoThemes()
{
    const QString path = m_dir->filePath(QStringLiteral("import.json"));
    // The file carries a proper user id. saveUserTheme() may keep such an id and replace the
    // theme; an import gives out a new one each time, so importing again overwrites nothing.
    QVERIFY(writeJson(path, QJsonDocument(themeWithMeta({{"id", "user/fixed"}}))));
    ThemeStore store(QStringLiteral(":/themes"), userFolder(), QStringLiteral("ZimbrelLibrary"));
    const QString first = store.importThemeFile(path);
    const QString second = store.importThemeFile(path);
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    QVERIFY(first != second);
    QVERIFY(first != QStringLiteral("user/fixed"));
    QCOMPARE(QDir(userFolder()).entryList(QDir::Files).size(), 2);
}

void TestThemeStore::remove()
{
    ThemeStore store(QStringLiteral(":/themes"), userFolder(), QStringLiteral("ZimbrelLibrary"));
    const QString id = store.saveUserTheme(themeWithMeta({}));
    // Built-in and unknown ids are refused with false. Removing the same theme a second time below
    // counts as unknown too.
    QVERIFY(!store.removeUserTheme(QStringLiteral("builtin/light")));
    QVERIFY(!store.removeUserTheme(QStringLiteral("user/unknown")));
    QVERIFY(store.removeUserTheme(id));
    QVERIFY(!store.contains(id));
    QVERIFY(QDir(userFolder()).isEmpty());
    QVERIFY(!store.removeUserTheme(id));
}

void TestThemeStore::helpers()
{
    // The prefix builtin_ and the ending .json are cut off independently of each other, and both
    // only in this exact case, as the next three lines show.
    QCOMPARE(themeIdFromFileName(QStringLiteral("builtin_light.json")), QStringLiteral("light"));
    QCOMPARE(themeIdFromFileName(QStringLiteral("light.json")), QStringLiteral("light"));
    QCOMPARE(themeIdFromFileName(QStringLiteral("builtin_light.JSON")), QStringLiteral("light.JSON"));
    QCOMPARE(themeIdFromFileName(QStringLiteral("Builtin_x.json")), QStringLiteral("Builtin_x"));
    QCOMPARE(themeFamilyOrder(QStringLiteral("classic")), 0);
    QCOMPARE(themeFamilyOrder(QStringLiteral("light")), 1);
    QCOMPARE(themeFamilyOrder(QStringLiteral("dark")), 2);
    // Any other spelling falls into the last group, which is sorted by name.
    QCOMPARE(themeFamilyOrder(QStringLiteral("Dark")), 3);

    // A number is not converted to text, so the id 4 reads as empty while the other fields are
    // still used.
    const ThemeMeta meta = readThemeMeta(QJsonObject{{"meta", QJsonObject{{"id", 4}, {"variant", "light"}, {"version", "1.0.0"}}}});
    QCOMPARE(meta.id, QString());
    QCOMPARE(meta.variant, ThemeVariant::Light);
    QCOMPARE(meta.version, QStringLiteral("1.0.0"));
    // Dark is the default without metadata, in line with the listing, where just the exact text
    // "light" gives a light theme.
    QCOMPARE(readThemeMeta(QJsonObject()).variant, ThemeVariant::Dark);
    QVERIFY(readJsonObjectFile(m_dir->filePath(QStringLiteral("missing.json"))).isEmpty());
}

QTEST_GUILESS_MAIN(TestThemeStore)
#include "tst_themestore.moc"
