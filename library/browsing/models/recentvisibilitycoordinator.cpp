/*
 * Copies the two stored settings into the folder and comic models, once at construction and again
 * when a slot asks. The settings are the only state: toggleVisibility writes its value before
 * applying it, while updateTimeRange only reads, so a new day count has to be stored before it is
 * called. The comic model's views are told through dataChanged, and only when its value differs.
 */
#include "recentvisibilitycoordinator.h"

#include "comicmodel.h"
#include "foldermodel.h"

#include <QSettings>

namespace {

// Relative to the group the window keeps open on its settings ("libraryConfig").
const QString visibilityKey = QStringLiteral("DISPLAY_RECENTLY_INDICATOR");
const QString daysKey = QStringLiteral("NUM_DAYS_TO_CONSIDER_RECENT");

} // namespace

RecentVisibilityCoordinator::RecentVisibilityCoordinator(QSettings *settings, FolderModel *folderModel,
                                                         ComicModel *comicModel)
    : m_settings(settings)
    , m_folderModel(folderModel)
    , m_comicModel(comicModel)
{
    applyVisibility();
    updateTimeRange();
}

void RecentVisibilityCoordinator::toggleVisibility(bool visibility)
{
    m_settings->setValue(visibilityKey, visibility);
    applyVisibility();
}

void RecentVisibilityCoordinator::applyVisibility()
{
    const bool visible = m_settings->value(visibilityKey, true).toBool();
    m_folderModel->setShowRecent(visible);
    if (m_comicModel->showRecent() != visible) {
        m_comicModel->setShowRecent(visible);
        const int rows = m_comicModel->rowCount();
        // With no rows, rows - 1 would be -1 and give an invalid index, so an empty model sends no
        // signal.
        if (rows > 0)
            emit m_comicModel->dataChanged(m_comicModel->index(0, 0), m_comicModel->index(rows - 1, 0),
                                           { ComicModel::ShowRecentRole });
    }
}

void RecentVisibilityCoordinator::updateTimeRange()
{
    const int days = m_settings->value(daysKey, 1).toInt();
    m_folderModel->setRecentRange(days);
    if (m_comicModel->recentDays() != days) {
        m_comicModel->setRecentDays(days);
        const int rows = m_comicModel->rowCount();
        if (rows > 0)
            emit m_comicModel->dataChanged(m_comicModel->index(0, 0), m_comicModel->index(rows - 1, 0),
                                           { ComicModel::RecentRangeRole });
        // In Recent mode the range decides which comics are listed, so a repaint is not enough and
        // the rows are fetched again.
        if (m_comicModel->mode() == ComicModel::Recent)
            m_comicModel->reload();
    }
}
