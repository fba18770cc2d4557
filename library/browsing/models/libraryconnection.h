#ifndef LIBRARYCONNECTION_H
#define LIBRARYCONNECTION_H

#include "databasemanagement.h"

#include <QSqlDatabase>
#include <QString>

// One short-lived connection of the calling thread to a library's database, removed by name
// when the object goes. Every query on it must be gone before that: declare queries in an inner
// scope or after this object.
class LibraryConnection
{
public:
    explicit LibraryConnection(const QString &libraryDataPath)
        : m_db(DataBaseManagement::loadDatabase(libraryDataPath))
    {
    }
    ~LibraryConnection()
    {
        if (m_transaction)
            m_db.rollback();
        DataBaseManagement::removeConnection(m_db);
    }
    LibraryConnection(const LibraryConnection &) = delete;
    LibraryConnection &operator=(const LibraryConnection &) = delete;

    bool isOpen() const { return m_db.isValid() && m_db.isOpen(); }
    QSqlDatabase &db() { return m_db; }

    // A write transaction that is rolled back unless commit() succeeds.
    [[nodiscard]] bool begin(QString *error = nullptr)
    {
        m_transaction = DataBaseManagement::beginWriteTransaction(m_db, error);
        return m_transaction;
    }
    [[nodiscard]] bool commit()
    {
        if (!m_transaction)
            return false;
        if (m_db.commit()) {
            m_transaction = false;
            return true;
        }
        return false; // rolled back by the destructor
    }
    void rollback()
    {
        if (m_transaction)
            m_db.rollback();
        m_transaction = false;
    }

private:
    QSqlDatabase m_db;
    bool m_transaction = false;
};

#endif
