#ifndef ZIMBRELLIBRARIES_H
#define ZIMBRELLIBRARIES_H

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

// One registered library.
struct LibraryEntry {
    QString name;
    QString path;
    int id = 0;
    QUuid uuid;

    bool operator==(const LibraryEntry &other) const = default;
};

// The user's libraries as kept under the settings key "LIBRARIES" of the library programs'
// settings file. Construction loads the stored list. Changes reach the file only through `save`.
// An object is used on one thread; copies share nothing (each holds its own list).
class ZimbrelLibraries : public QObject
{
    Q_OBJECT
public:
    explicit ZimbrelLibraries(QObject *parent = nullptr);
    ZimbrelLibraries(const ZimbrelLibraries &other);
    ZimbrelLibraries &operator=(const ZimbrelLibraries &other);
    ~ZimbrelLibraries() override;

    // The settings file of the library programs: <app local data>/<application name>.ini.
    static QString settingsFilePath();
    // The library's id file: <library>/.zimbrellibrary/id.
    static QString idFilePath(const QString &libraryPath);
    // The uuid that id file holds; null when there is none.
    static QUuid readIdFile(const QString &libraryPath);

    QStringList getNames() const;
    QString getPath(const QString &name) const;
    QString getPath(int id) const;
    QString getName(int id) const;
    int getId(const QString &name) const;          // -1 when unknown
    QUuid getUuid(const QString &name) const;      // null when unknown
    bool contains(const QString &name) const;
    void remove(const QString &name);
    void rename(const QString &oldName, const QString &newName);
    QList<LibraryEntry> sortedByName() const;

    QList<LibraryEntry> getLibraries() const { return m_libraries; }
    int count() const { return m_libraries.size(); }
    bool isEmpty() const { return m_libraries.isEmpty(); }

public slots:
    // Appends {name, path, largest id + 1, uuid of the id file (written when missing)}. No save,
    // no duplicate check.
    void addLibrary(const QString &name, const QString &path);
    // Replaces the list by the stored one; an absent key leaves it unchanged.
    void load();
    // True when the settings file is writable.
    bool save();

private:
    QList<LibraryEntry> m_libraries;
};

#endif
