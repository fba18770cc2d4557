#ifndef COMPRESSEDARCHIVE_H
#define COMPRESSEDARCHIVE_H

#include "extractdelegate.h"

#include <QByteArrayList>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLibrary;

namespace ZimbrelArchive {
class ArchiveBackend;
}

// Exit code a program ends with when the archive library cannot be loaded.
inline constexpr int archiveLibraryMissingExitCode = 700;

// A new, not yet loaded, library object for "utils/7z" beside the program.
QLibrary *load7zLibrary();

// One archive file opened for reading: its file entries (directories left
// out, in the archive's own order) and their bytes, one entry or many in one
// pass. Opening happens in the constructor; read the outcome with toolsLoaded()
// and isValid(). Belongs to the thread that created it; not thread-safe.
class CompressedArchive : public QObject
{
    Q_OBJECT
public:
    explicit CompressedArchive(const QString &filePath, QObject *parent = nullptr);
    ~CompressedArchive() override;

    CompressedArchive(const CompressedArchive &) = delete;
    CompressedArchive &operator=(const CompressedArchive &) = delete;

    // Why the last open or extraction failed; empty after a clean one.
    QString errorString() const;
    // Which archive reader serves this archive ("7zip" or "libarchive"), for logs and diagnostics.
    QString backendName() const;

public slots:
    int getNumFiles();
    int getNumEntries();
    // Extracts the entries at the given positions (all of them for an empty list)
    // in one pass. With a delegate every entry is reported to it and the result
    // is empty; without one the result holds the entries that extracted cleanly.
    // Every requested entry is reported exactly once, as data or as an error.
    QByteArrayList getAllData(const QList<quint32> &indexes, ExtractDelegate *delegate);
    QByteArrayList getAllData(const QList<quint32> &indexes);
    // The bytes of one entry, or an empty array with errorString() set when it
    // cannot be extracted whole.
    QByteArray getRawDataAtIndex(int index);
    QStringList getFileNames();
    bool isValid();
    bool toolsLoaded();

private:
    class Sink;
    friend class Sink;

    bool loadLibrary();
    void open(const QString &filePath);
    bool adoptBackend(std::unique_ptr<ZimbrelArchive::ArchiveBackend> backend, bool requireSameEntries);
    bool switchToFallback();
    void runExtraction(const QList<quint32> &items, Sink &sink, bool all);

    using FunctionPointer = void (*)();
    FunctionPointer m_createObject = nullptr;
    FunctionPointer m_getMethodProperty = nullptr;
    FunctionPointer m_getNumberOfMethods = nullptr;
    FunctionPointer m_getNumberOfFormats = nullptr;
    FunctionPointer m_getHandlerProperty = nullptr;
    FunctionPointer m_getHandlerProperty2 = nullptr;
    FunctionPointer m_setLargePageMode = nullptr;

    QLibrary *m_library = nullptr;
    std::unique_ptr<ZimbrelArchive::ArchiveBackend> m_backend;
    QString m_filePath;
    QString m_backendName;
    QString m_error;
    bool m_toolsLoaded = false;
    bool m_valid = false;
    bool m_fallbackAvailable = false;
    quint32 m_numEntries = 0;
    QStringList m_fileNames;
    QList<quint32> m_archiveIndices;
    QMap<quint32, int> m_indexMap;
};

#endif
