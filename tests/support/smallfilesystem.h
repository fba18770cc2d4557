#ifndef SMALLFILESYSTEM_H
#define SMALLFILESYSTEM_H

// Disks that refuse writes, for tests of what the programs say then: a small tmpfs filled to the
// last byte or remounted read-only. Mounting needs root and a mount namespace of the test
// process alone (so nothing of it is seen outside, and it vanishes with the process): call
// SmallFileSystem::enterPrivateMounts() from a static initialiser of the test, before any thread
// runs, since a namespace entered later holds only the calling thread. Where that is not
// possible, FileSizeLimit makes every write of this process fail instead (RLIMIT_FSIZE).
// Header-only; Linux only.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

class SmallFileSystem
{
public:
    // True when this process has mount namespace of its own in which it may mount.
    static bool enterPrivateMounts()
    {
        static const bool entered = [] {
            if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0)
                return false;
            return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        }();
        return entered;
    }
    static bool available() { return enterPrivateMounts(); }

    SmallFileSystem() = default;
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;
    ~SmallFileSystem()
    {
        if (!m_folder.isEmpty())
            umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }

    // Mounts a tmpfs of `bytes` at `folder` (made when missing).
    bool mount(const QString &folder, qint64 bytes, QString *error = nullptr)
    {
        if (!available())
            return fail(error, QStringLiteral("no private mount namespace (needs root)"));
        QDir().mkpath(folder);
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) != 0)
            return fail(error, QString::fromLocal8Bit(std::strerror(errno)));
        m_folder = folder;
        return true;
    }

    // Writes a file until the file system has no byte left.
    bool fill()
    {
        const QByteArray path = QFile::encodeName(m_folder + QStringLiteral("/.filler"));
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'x');
        bool full = false;
        while (!full) {
            const ssize_t written = ::write(fd, block.constData(), size_t(block.size()));
            full = written < 0 && errno == ENOSPC;
            if (written < 0 && !full)
                break;
        }
        // The last few bytes of a page too.
        while (full && ::write(fd, "x", 1) == 1) {
        }
        ::close(fd);
        return full;
    }
    // Frees what fill took.
    bool unfill() { return QFile::remove(m_folder + QStringLiteral("/.filler")); }

    bool setReadOnly(bool readOnly)
    {
        const unsigned long flags = MS_REMOUNT | (readOnly ? static_cast<unsigned long>(MS_RDONLY) : 0UL);
        return ::mount("tmpfs", QFile::encodeName(m_folder).constData(), "tmpfs", flags, nullptr) == 0;
    }

private:
    static bool fail(QString *error, const QString &text)
    {
        if (error)
            *error = text;
        return false;
    }

    QString m_folder;
};

// Every write of this process past `bytes` of a file fails ("File too large") while the object
// lives. For tests where no small file system can be mounted.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, m_previous.rlim_max};
        m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool isActive() const { return m_active; }

private:
    rlimit m_previous{};
    void (*m_handler)(int) = nullptr;
    bool m_active = false;
};

// A disk to be made full: a small tmpfs where this process may mount one, else (fill) a file
// size limit of 0 for the whole process until free. The reasons the system then gives differ.
class FullDisk
{
public:
    // False when no file system could be mounted at `folder`: the library stays where it is.
    bool mount(const QString &folder, qint64 bytes)
    {
        m_mounted = SmallFileSystem::available() && m_disk.mount(folder, bytes);
        return m_mounted;
    }
    bool isMounted() const { return m_mounted; }
    bool fill()
    {
        if (m_mounted)
            return m_disk.fill();
        m_limit = std::make_unique<FileSizeLimit>(0);
        return m_limit->isActive();
    }
    bool free()
    {
        m_limit.reset();
        return !m_mounted || m_disk.unfill();
    }
    // What SQLite answers a write that found no room, and what a plain file write does.
    QString databaseReason() const
    {
        return m_mounted ? QStringLiteral("database or disk is full") : QStringLiteral("disk I/O error");
    }
    QString fileReason() const
    {
        return m_mounted ? QStringLiteral("No space left on device") : QStringLiteral("File too large");
    }

private:
    SmallFileSystem m_disk;
    std::unique_ptr<FileSizeLimit> m_limit;
    bool m_mounted = false;
};

#endif
