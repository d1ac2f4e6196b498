#pragma once
// Main window of the stand-in host program: the demo companies, and the
// employees of the company picked in the first list.

#include <QMainWindow>
#include <QSqlDatabase>

class QSqlQueryModel;
class QTableView;

class HostWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit HostWindow(const QSqlDatabase& db, QWidget* parent = nullptr);

private:
    void showEmployeesOf(int company);

    QSqlDatabase m_db;
    QSqlQueryModel* m_companies;
    QSqlQueryModel* m_employees;
    QTableView* m_companyView;
    QTableView* m_employeeView;
};
