#ifndef RECENTVISIBILITYCOORDINATOR_H
#define RECENTVISIBILITYCOORDINATOR_H

#include <QObject>

class ComicModel;
class FolderModel;
class QSettings;

// Keeps the recently-added indicator's two settings (group "libraryConfig":
// DISPLAY_RECENTLY_INDICATOR, NUM_DAYS_TO_CONSIDER_RECENT) in the folder and comic models, and
// tells their views when either changes. Nothing is owned. GUI thread only.
class RecentVisibilityCoordinator : public QObject
{
    Q_OBJECT
public:
    RecentVisibilityCoordinator(QSettings *settings, FolderModel *folderModel, ComicModel *comicModel);

    void applyVisibility();

public slots:
    void toggleVisibility(bool visibility);
    void updateTimeRange();

private:
    QSettings *m_settings;
    FolderModel *m_folderModel;
    ComicModel *m_comicModel;
};

#endif
