/*
 * Turns a row number into an index of the comic model and hands the edit to that model; without a
 * model, or once it has been destroyed, the calls do nothing.
 */
#include "zimbrelcomicinfohelper.h"

#include "models/comicmodel.h"

ZimbrelComicInfoHelper::ZimbrelComicInfoHelper(QObject *parent)
    : QObject(parent)
{
}

void ZimbrelComicInfoHelper::rate(int row, int rating)
{
    if (m_model)
        m_model->updateRating(rating, m_model->index(row, 0));
}

void ZimbrelComicInfoHelper::setRead(int row, bool read)
{
    if (m_model)
        m_model->markComicsRead({ m_model->index(row, 0) }, read ? Zimbrel::Read : Zimbrel::Unread);
}

void ZimbrelComicInfoHelper::addToFavorites(int row)
{
    if (m_model)
        m_model->addIndexesToFavorites({ m_model->index(row, 0) });
}

void ZimbrelComicInfoHelper::removeFromFavorites(int row)
{
    if (m_model)
        m_model->deleteComicsFromFavorites({ m_model->index(row, 0) });
}
