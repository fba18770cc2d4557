#ifndef ZIMBRELCOMICINFOHELPER_H
#define ZIMBRELCOMICINFOHELPER_H

#include <QObject>
#include <QPointer>

class ComicModel;

// The edits the information document makes to one comic (rating, read, favourite), carried
// out on the comic model, which is not owned. GUI thread only.
class ZimbrelComicInfoHelper : public QObject
{
    Q_OBJECT
public:
    explicit ZimbrelComicInfoHelper(QObject *parent = nullptr);

    void setModel(ComicModel *model) { m_model = model; }

    Q_INVOKABLE void rate(int row, int rating);
    Q_INVOKABLE void setRead(int row, bool read);
    Q_INVOKABLE void addToFavorites(int row);
    Q_INVOKABLE void removeFromFavorites(int row);

private:
    QPointer<ComicModel> m_model;
};

#endif
