/*
 * Shows two lists, one above the other: a change of the current company row runs a new query that
 * refills the employee list below. The models and views are built once in the constructor and then
 * reused; only the lower model's query changes afterwards.
 */
#include "HostWindow.h"

#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>

namespace {
QTableView* makeView(QSqlQueryModel* model, QWidget* parent)
{
    auto* view = new QTableView(parent);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->horizontalHeader()->setStretchLastSection(true);
    view->verticalHeader()->hide();
    return view;
}
}  // namespace

HostWindow::HostWindow(const QSqlDatabase& db, QWidget* parent)
    : QMainWindow(parent), m_db(db), m_companies(new QSqlQueryModel(this)),
      m_employees(new QSqlQueryModel(this))
{
    setWindowTitle(QStringLiteral("Ostrak - Empresas y empleados"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* splitter = new QSplitter(Qt::Vertical, central);

    m_companies->setQuery(QStringLiteral("SELECT COD_EMPR, INI_EMPR, NOM_EMPR, CAST(NIT_EMPR AS bigint) AS NIT_EMPR, EMP_DEFA "
                                         "FROM GN_EMPRE ORDER BY COD_EMPR"),
                          m_db);
    // A view created as a child of the splitter gets its own pane, so the order of the two
    // makeView calls puts the companies on top.
    m_companyView = makeView(m_companies, splitter);
    m_companyView->resizeColumnsToContents();
    m_employeeView = makeView(m_employees, splitter);

    layout->addWidget(new QLabel(QStringLiteral("Empresas"), central));
    layout->addWidget(splitter);
    setCentralWidget(central);

    // setModel installs a new selection model, so this connects after makeView. It must also
    // precede selectRow below, or the first company's employees would not load.
    connect(m_companyView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // Column 0 is COD_EMPR, so that column has to stay first in the SELECT above.
                showEmployeesOf(m_companies->record(current.row()).value(0).toInt());
            });
    if (m_companies->rowCount() > 0)
        m_companyView->selectRow(0);
    resize(900, 600);
}

void HostWindow::showEmployeesOf(int company)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT CAST(COD_EMPL AS bigint) AS COD_EMPL, NOM_EMPL, APE_EMPL, TIP_DOCU, FEC_NACI "
                             "FROM BI_EMPLE WHERE COD_EMPR = :PSM_COD_EMPR ORDER BY COD_EMPL"));
    q.bindValue(QStringLiteral(":PSM_COD_EMPR"), company);
    q.exec();
    // The model takes over the executed query, and the old rows go with the query it replaces.
    m_employees->setQuery(std::move(q));
    m_employeeView->resizeColumnsToContents();
}
