/*
 * Builds a window-modal help dialog for the search language, with a guide, a filterable table of
 * fields and a list of sample queries. The guide and the samples are fixed text, while the field
 * table and the count in its tab title come from the search field registry. The constructor builds
 * all three pages once. After that only the field filter and the copy menu of the samples react to
 * the user, through the proxy, view and tree kept as members.
 */
#include "searchsyntaxdialog.h"

#include "search/searchfieldregistry.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QFont fixedFont()
{
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

QLabel *wrappedLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

QLabel *codeLabel(const QString &code)
{
    auto *label = new QLabel(code);
    label->setFont(fixedFont());
    // The frame and margin set a sample query apart from the prose, and the interaction flags let
    // the user select it and copy it with mouse or keyboard.
    label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    label->setMargin(6);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

QGroupBox *exampleGroup(const QString &title, const QString &description, const QString &code)
{
    auto *group = new QGroupBox(title);
    // Maximum keeps the box from growing taller than its content, so a card with little text isn't
    // stretched when the window is enlarged.
    group->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *layout = new QVBoxLayout(group);
    layout->addWidget(wrappedLabel(description));
    layout->addWidget(codeLabel(code));
    return group;
}

QFormLayout *guideForm()
{
    // Returned without a parent: the caller hands it to a group box with setLayout(), which also
    // takes over the labels added until then.
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // A row too wide for the form puts its description under the code instead of squeezing it,
    // which matters for long samples such as the one with two writers.
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    form->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignTop);
    return form;
}

void addSyntaxRow(QFormLayout *form, const QString &code, const QString &description)
{
    auto *codeText = new QLabel(code);
    codeText->setFont(fixedFont());
    codeText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    form->addRow(codeText, wrappedLabel(description));
}

QString groupTitle(int group)
{
    // The numbers are the group values of the registry's fields. A new group needs a case here and
    // a higher bound in the loop of buildFieldsTab(); any other number gives an empty title. A
    // free function has no tr() of its own, so the dialog's is used, which also keeps the strings
    // in its translation context.
    switch (group) {
    case 0:
        return SearchSyntaxDialog::tr("Common");
    case 1:
        return SearchSyntaxDialog::tr("Credits");
    case 2:
        return SearchSyntaxDialog::tr("Story");
    case 3:
        return SearchSyntaxDialog::tr("Publication");
    case 4:
        return SearchSyntaxDialog::tr("Reading & files");
    case 5:
        return SearchSyntaxDialog::tr("Folders");
    }
    return {};
}

QStandardItem *fieldItem(const QString &text, bool fixed = false)
{
    auto *item = new QStandardItem(text);
    item->setEditable(false);
    // The view cuts long text with an ellipsis, so the tooltip is where the whole text can be
    // read.
    item->setToolTip(text);
    if (fixed)
        item->setFont(fixedFont());
    return item;
}

}

SearchSyntaxDialog::SearchSyntaxDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Search syntax"));
    // Blocks the parent window only, and has to be set before the dialog is shown to take effect.
    setWindowModality(Qt::WindowModal);
    setMinimumSize(760, 480);
    resize(900, 560);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(wrappedLabel(tr("Search every comic and folder field, or build precise queries.")));
    auto *tabs = new QTabWidget;
    tabs->addTab(buildGuideTab(), tr("Quick guide"));
    // The number counts the whole registry, while the table lists the fields of groups 0 to 5, so
    // the two agree as long as each field's group is in that range.
    tabs->addTab(buildFieldsTab(), tr("Fields (%1)").arg(SearchFieldRegistry::fields().size()));
    tabs->addTab(buildExamplesTab(), tr("Examples"));
    layout->addWidget(tabs, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // Close has the reject role in a button box, so its click arrives as rejected() and not as
    // accepted().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);
}

QWidget *SearchSyntaxDialog::buildGuideTab()
{
    auto *tab = new QWidget;
    auto *layout = new QVBoxLayout(tab);

    auto *simple = new QGroupBox(tr("Start with a simple search"));
    auto *simpleLayout = new QVBoxLayout(simple);
    simpleLayout->addWidget(wrappedLabel(tr("Just start typing. Plain text search across all metadata.")));
    simpleLayout->addWidget(codeLabel(QStringLiteral("san -> searchs `san` in any field of the database")));
    layout->addWidget(simple);

    auto *examples = new QHBoxLayout;
    examples->addWidget(exampleGroup(tr("1. Search everywhere"), tr("Type any text or quoted text."),
                                     QStringLiteral("\"hidden kingdom\"")),
                        1, Qt::AlignTop);
    examples->addWidget(exampleGroup(tr("2. Target a field"), tr("Use a field name followed by : or ="),
                                     QStringLiteral("writer:Smith")),
                        1, Qt::AlignTop);
    examples->addWidget(exampleGroup(tr("3. Combine conditions"), tr("Use AND, OR, NOT and parentheses."),
                                     QStringLiteral("read:false AND rating>=4")),
                        1, Qt::AlignTop);
    layout->addLayout(examples);

    auto *reference = new QHBoxLayout;
    auto *operators = new QGroupBox(tr("Operators"));
    operators->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto *operatorForm = guideForm();
    addSyntaxRow(operatorForm, tr(": or ="), tr("contains the text"));
    addSyntaxRow(operatorForm, QStringLiteral("=="), tr("matches the complete value"));
    addSyntaxRow(operatorForm, QStringLiteral(">  >="), tr("greater than / at least"));
    addSyntaxRow(operatorForm, QStringLiteral("<  <="), tr("less than / at most"));
    addSyntaxRow(operatorForm, tr("\"quoted text\""), tr("keeps spaces inside one value"));
    operators->setLayout(operatorForm);
    reference->addWidget(operators, 1);

    auto *dates = new QGroupBox(tr("Dates and grouping"));
    dates->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto *datesForm = guideForm();
    // The number is an age in days but the comparison is between dates, so the signs read the
    // other way round: a comic added 3 days ago has a later date than 7 days ago and matches
    // added>7, while one added 40 days ago matches added<30. The note on the fields tab and the
    // samples state the same rule; keep them in step.
    addSyntaxRow(datesForm, QStringLiteral("added>7"), tr("added in the last 7 days"));
    addSyntaxRow(datesForm, QStringLiteral("added<30"), tr("added more than 30 days ago"));
    addSyntaxRow(datesForm, QStringLiteral("(writer:Smith OR writer:Jones)"), tr("group alternatives"));
    dates->setLayout(datesForm);
    reference->addWidget(dates, 1);
    layout->addLayout(reference);

    layout->addWidget(wrappedLabel(tr("Tips:\nSpaces act like AND, and searches are not case-sensitive.\n"
                                      "Use quotes to include spaces in a value.")));
    // Takes up the spare height so that the groups stay together at the top.
    layout->addStretch();
    return tab;
}

QWidget *SearchSyntaxDialog::buildFieldsTab()
{
    auto *tab = new QWidget;
    auto *layout = new QVBoxLayout(tab);

    auto *filter = new QLineEdit;
    filter->setClearButtonEnabled(true);
    filter->setPlaceholderText(tr("Find a field\u2026"));
    layout->addWidget(filter);

    auto *note = wrappedLabel(tr("Text can be entered plainly or in quotes. Integer fields support <, <=, > and >=. "
                                 "For date fields, the integer is a number of days (added>7 means added within "
                                 "the last 7 days)."));
    // The note contains < and > as operators; plain text keeps the label from ever reading them as
    // markup.
    note->setTextFormat(Qt::PlainText);
    layout->addWidget(note);

    // A view doesn't own its model, so the model and the proxy are children of the dialog and live
    // as long as it does.
    auto *model = new QStandardItemModel(this);
    model->setHorizontalHeaderLabels({tr("Field"), tr("Description"), tr("Input"), tr("Example")});
    const QList<SearchField> &fields = SearchFieldRegistry::fields();
    // Builds a two-level tree: one bold heading row per group, with its fields as children in
    // registry order. The heading row gets three blank items so that it fills all four columns.
    // The registry is scanned once per group, so its fields needn't be sorted by group.
    for (int group = 0; group <= 5; ++group) {
        auto *title = fieldItem(groupTitle(group));
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        QList<QStandardItem *> groupRow{title, fieldItem({}), fieldItem({}), fieldItem({})};
        for (const SearchField &field : fields) {
            if (field.group != group)
                continue;
            title->appendRow({fieldItem(field.key, true), fieldItem(field.description), fieldItem(field.typeLabel),
                              fieldItem(field.example, true)});
        }
        model->appendRow(groupRow);
    }

    m_fieldsProxy = new QSortFilterProxyModel(this);
    m_fieldsProxy->setSourceModel(model);
    m_fieldsProxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // Column -1 searches all columns, so a word from a description or an example finds the field
    // as well as its name does.
    m_fieldsProxy->setFilterKeyColumn(-1);
    // Keeps a heading visible when one of its fields matches. Without it a heading that doesn't
    // match itself would be dropped and take its matching fields along.
    m_fieldsProxy->setRecursiveFilteringEnabled(true);

    m_fieldsView = new QTreeView;
    m_fieldsView->setModel(m_fieldsProxy);
    m_fieldsView->setAlternatingRowColors(true);
    m_fieldsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_fieldsView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Lets the view measure one row and use that height for the rest; it holds because each row
    // shows a single line of text.
    m_fieldsView->setUniformRowHeights(true);
    m_fieldsView->setTextElideMode(Qt::ElideRight);
    QHeaderView *header = m_fieldsView->header();
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(80);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // Widths for the four columns, which exist only once the view has its model, so this must
    // follow setModel(). They add up to 845 pixels: within the starting width of 900, but past the
    // minimum of 760, where the table scrolls sideways. The last section isn't stretched, so it
    // keeps its 225.
    const int widths[] = {165, 205, 250, 225};
    for (int column = 0; column < 4; ++column)
        header->resizeSection(column, widths[column]);
    m_fieldsView->expandAll();
    layout->addWidget(m_fieldsView, 1);

    connect(filter, &QLineEdit::textChanged, this, [this](const QString &text) {
        // A fixed string takes characters such as ( or * literally instead of as a pattern.
        // Clearing the box brings all rows back.
        m_fieldsProxy->setFilterFixedString(text);
        // Rows that return after being filtered out come back collapsed, so the tree is opened
        // again after each change.
        m_fieldsView->expandAll();
    });
    return tab;
}

QWidget *SearchSyntaxDialog::buildExamplesTab()
{
    auto *tab = new QWidget;
    auto *layout = new QVBoxLayout(tab);
    layout->addWidget(new QLabel(tr("Examples show the pattern\u2014replace the values with your own.")));

    m_examples = new QTreeWidget;
    m_examples->setColumnCount(2);
    m_examples->setHeaderLabels({tr("Query"), tr("What it finds")});
    m_examples->setAlternatingRowColors(true);
    m_examples->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Makes the tree emit customContextMenuRequested, which opens the copy menu; under the default
    // policy the signal wouldn't come.
    m_examples->setContextMenuPolicy(Qt::CustomContextMenu);

    struct Example {
        const char *query;
        QString description;
    };
    const auto addCategory = [this](const QString &title, const QList<Example> &examples) {
        auto *category = new QTreeWidgetItem(m_examples, {title});
        for (const Example &example : examples) {
            const QString query = QString::fromUtf8(example.query);
            auto *item = new QTreeWidgetItem(category, {query, example.description});
            item->setFont(0, fixedFont());
            // Only sample rows carry the query in this role. Category rows leave it unset, and
            // showExampleMenu() uses that to tell the two apart.
            item->setData(0, Qt::UserRole, query);
        }
    };
    addCategory(tr("Common filters"), {{"read:false", tr("Unread comics")},
                                       {"hasBeenOpened:true AND read:false", tr("Comics in progress")},
                                       {"rating>=4", tr("Highly rated comics")},
                                       {"added>7", tr("Comics added in the last 7 days")}});
    addCategory(tr("Metadata"), {{"series:\"Starfall Chronicles\"", tr("Search by series")},
                                 {"writer:Smith", tr("Search by writer")},
                                 {"type:manga", tr("Manga comics")},
                                 {"tags:\"to review\"", tr("Search textual tags")}});
    addCategory(tr("Advanced combinations"),
                {{"writer:Smith OR writer:Jones", tr("Match either writer")},
                 {"(publisher:ExamplePress OR publisher:StoryHouse) read:false", tr("Group alternatives")},
                 {"NOT format:annual", tr("Exclude a value")},
                 {"added<30 AND rating>=4", tr("Older, highly rated comics")}});
    m_examples->expandAll();
    // The query column is as wide as its longest entry, so queries aren't cut, and the description
    // takes what is left.
    m_examples->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_examples->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    connect(m_examples, &QWidget::customContextMenuRequested, this, &SearchSyntaxDialog::showExampleMenu);
    layout->addWidget(m_examples, 1);

    layout->addWidget(wrappedLabel(tr("Spaces behave like AND. Use quotes for phrases and parentheses to control "
                                      "grouping.")));
    return tab;
}

void SearchSyntaxDialog::showExampleMenu(const QPoint &position)
{
    // The position is in viewport coordinates, as scroll areas report it, so it fits itemAt()
    // directly and is mapped to the screen through the viewport, not the tree, whose header would
    // shift it. Blank space below the rows gives no item.
    const QTreeWidgetItem *item = m_examples->itemAt(position);
    if (!item)
        return;
    const QString query = item->data(0, Qt::UserRole).toString();
    if (query.isEmpty())
        return;
    QMenu menu(this);
    const QAction *copy = menu.addAction(tr("Copy query"));
    // exec() blocks until the menu closes and returns null if it is dismissed, which never equals
    // the copy action, so the clipboard changes only on a real choice.
    if (menu.exec(m_examples->viewport()->mapToGlobal(position)) == copy)
        QApplication::clipboard()->setText(query);
}
