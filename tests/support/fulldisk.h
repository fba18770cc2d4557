#ifndef FULLDISK_H
#define FULLDISK_H

// A folder on a file system that the test fills up and frees again. Where the test may mount
// (as root) it is a small tmpfs, filled with a filler file to the last byte; elsewhere the
// process's own file-size limit stands in, so that a write past `limitBytes` fails with EFBIG
// as a full disk fails with ENOSPC. One per test; freed and unmounted when it goes.
#include "testsupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <csignal>
#include <sys/resource.h>

class FullDisk
{
public:
    explicit FullDisk(const QString &folder, int sizeMiB = 8, rlim_t limitBytes = 8192)
        : m_folder(folder)
        , m_limit(limitBytes)
    {
        QDir().mkpath(folder);
        m_mounted = TestSupport::run(QStringLiteral("mount"),
                                     { QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                       QStringLiteral("size=%1m").arg(sizeMiB), QStringLiteral("tmpfs"), folder })
            == 0;
    }
    ~FullDisk()
    {
        free();
        if (m_mounted)
            TestSupport::run(QStringLiteral("umount"), { QStringLiteral("-l"), m_folder });
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    QString folder() const { return m_folder; }
    // A real file system of its own, not the size limit.
    bool mounted() const { return m_mounted; }

    // From now on nothing more fits.
    bool fill()
    {
        if (!m_mounted) {
            // A write past the limit raises SIGXFSZ, which would end the test.
            std::signal(SIGXFSZ, SIG_IGN);
            getrlimit(RLIMIT_FSIZE, &m_saved);
            rlimit limit = m_saved;
            limit.rlim_cur = m_limit;
            m_limited = setrlimit(RLIMIT_FSIZE, &limit) == 0;
            return m_limited;
        }
        QFile filler(fillerPath());
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        // Blocks of 64 KiB while they fit, then pages for what is left.
        for (const int size : { 64 * 1024, 4096 }) {
            const QByteArray block(size, 'f');
            while (filler.write(block) == block.size()) {
            }
        }
        filler.close();
        return true;
    }

    // The space is back.
    void free()
    {
        if (m_limited) {
            setrlimit(RLIMIT_FSIZE, &m_saved);
            m_limited = false;
        }
        QFile::remove(fillerPath());
    }

private:
    QString fillerPath() const { return m_folder + QStringLiteral("/.filler"); }

    QString m_folder;
    rlim_t m_limit;
    bool m_mounted = false;
    bool m_limited = false;
    rlimit m_saved {};
};

#endif
