#ifndef ZIMBRELSETTINGSWIDGET_H
#define ZIMBRELSETTINGSWIDGET_H

#include <QWidget>

class QIcon;
class QListWidget;
class QSplitter;
class QStackedWidget;

// The options dialogs' section list beside a stack of pages; choosing a section shows its
// page. Pages are owned by the stack.
class ZimbrelSettingsWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ZimbrelSettingsWidget(QWidget *parent = nullptr);

    // Returns the page's index; the first page added becomes current.
    int addSection(QWidget *page, const QString &title, const QIcon &icon);

    QSize sizeHint() const override;

    QListWidget *sectionList;
    QStackedWidget *pages;
    QSplitter *splitter;

private:
    int listWidth() const;
    int pageWidth() const;
};

#endif
