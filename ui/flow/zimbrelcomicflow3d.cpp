/*
 * Feeds a flow with cover images by pairing path i with slide i. Each updateImageData() call takes
 * in the loader's last answer and then requests at most one further cover, nearest to the centre
 * first. Answers are matched by index alone, so the methods that change the list reset the loader
 * before indexes shift. They also set lastCenter to -1, a value the centre does not take, which
 * makes the next update forget its failed attempts.
 */
#include "zimbrelcomicflow3d.h"

#include "imageloader3d.h"

ZimbrelComicFlow3D::ZimbrelComicFlow3D(QWidget *parent, Preset preset)
    : ZimbrelFlow3D(parent, preset)
    , loader(std::make_unique<ImageLoader3D>(this))
{
}

ZimbrelComicFlow3D::~ZimbrelComicFlow3D()
{
    // Join before the base goes: the thread queues calls to this flow.
    loader.reset();
}

void ZimbrelComicFlow3D::setImagePaths(const QStringList &newPaths)
{
    loader->resetRequest();
    clear();
    // Slides can be built at once only in an initialized flow; before that just their number is
    // noted.
    if (isInitialized())
        populate(int(newPaths.size()));
    else
        setPendingCount(int(newPaths.size()));
    paths = newPaths;
    triedIndexes.clear();
    lastCenter = -1;
}

void ZimbrelComicFlow3D::add(const QString &path, int index)
{
    // Path i belongs to slide i: an index the slides refuse must not shift the paths either.
    if (index < 0 || index > paths.size())
        return;
    loader->resetRequest();
    paths.insert(index, path);
    // Before the first show the slides are built from the count, later they are inserted.
    if (isInitialized())
        insertSlide(index);
    else
        setPendingCount(int(paths.size()));
    lastCenter = -1;
}

void ZimbrelComicFlow3D::remove(int index)
{
    loader->resetRequest();
    // The base drops the slide first, then the path goes under its own range check, as the two
    // lists can differ in length before the slides are built.
    ZimbrelFlow3D::remove(index);
    if (index >= 0 && index < paths.size())
        paths.removeAt(index);
    lastCenter = -1;
}

// newOrder lists old indexes by new place: {2, 0, 1} puts old slide 2 first. Slides keep their
// current position, so they glide to their new places, which is why the timer is started.
void ZimbrelComicFlow3D::resortCovers(const QList<int> &newOrder)
{
    loader->resetRequest();
    startAnimationTimer();
    FlowScene &scene = flowScene();
    QList<Zimbrel3DImageRHI> slides;
    QList<bool> loaded;
    QList<int> marks;
    QStringList newPaths;
    const bool keepMarks = !scene.marks.isEmpty();
    for (int old : newOrder) {
        if (!scene.isSlide(old))
            continue;
        Zimbrel3DImageRHI slide = scene.slides[old];
        slide.index = int(slides.size());
        slides.append(slide);
        loaded.append(old < scene.loaded.size() && scene.loaded[old]);
        if (keepMarks)
            marks.append(old < scene.marks.size() ? scene.marks[old] : 0);
        // An empty string stands in for an absent path, so later paths stay aligned with their
        // slides.
        newPaths.append(old < paths.size() ? paths[old] : QString());
    }
    // Slides left out of the new order are dropped with their textures.
    QSet<quint32> kept;
    for (const Zimbrel3DImageRHI &slide : std::as_const(slides))
        kept.insert(slide.texture);
    // This must run before scene.slides is overwritten, since the old list is the only record of
    // the dropped textures. The placeholder is shared and stays.
    for (const Zimbrel3DImageRHI &slide : std::as_const(scene.slides)) {
        if (slide.texture != scene.placeholderTexture && !kept.contains(slide.texture))
            releaseTexture(slide.texture);
    }
    scene.slides = slides;
    scene.loaded = loaded;
    scene.marks = marks;
    paths = newPaths;
    // The centre keeps its number, not its card, and falls back to the last slide when the row got
    // shorter.
    if (!scene.isSlide(scene.centerIndex))
        scene.centerIndex = std::max(0, scene.count() - 1);
    lastCenter = -1;
}

// The window counts each way, so level 2 considers up to 12 + 1 + 12 = 25 slides.
int ZimbrelComicFlow3D::windowForPerformance(int performance)
{
    switch (performance) {
    case 1:
        return 10;
    case 2:
        return 12;
    case 3:
        return 16;
    default:
        return 8;
    }
}

void ZimbrelComicFlow3D::updateImageData()
{
    const ImageLoader3D::State state = loader->state();
    if (state.busy)
        return;
    FlowScene &scene = flowScene();
    // A new centre gives covers that failed before another chance.
    if (scene.centerIndex != lastCenter) {
        triedIndexes.clear();
        lastCenter = scene.centerIndex;
    }

    const int pos = state.index;
    if (pos >= 0 && state.answered) {
        const QImage &image = state.result;
        if (!image.isNull() && scene.isSlide(pos) && pos < scene.loaded.size() && !scene.loaded[pos] && hasRenderer())
            attachImage(pos, image);
        // Still not loaded after an answer means the attempt failed; noting it keeps the same
        // cover from being requested again on each update.
        if (pos < scene.loaded.size() && !scene.loaded[pos])
            triedIndexes.insert(pos);
    }

    if (paths.isEmpty())
        return;
    const QList<int> candidates = FlowScene::nearestFirst(scene.centerIndex, windowForPerformance(performanceLevel()), scene.count());
    // With centre 5 loaded and 6 already tried, the next request goes to 4.
    for (int candidate : candidates) {
        const bool isLoaded = candidate < scene.loaded.size() && scene.loaded[candidate];
        if (isLoaded || triedIndexes.contains(candidate) || candidate >= paths.size())
            continue;
        loader->request(candidate, paths[candidate], performanceLevel());
        return;
    }
}

void ZimbrelComicFlow3D::renderingLost()
{
    // An image requested before the loss is given up, and with no tried indexes left each cover
    // can be requested again.
    loader->resetRequest();
    triedIndexes.clear();
    lastCenter = -1;
}
