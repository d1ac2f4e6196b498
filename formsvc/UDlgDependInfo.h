#pragma once
// TDlgDependInfo: the "Librerías Vinculadas" window of the forms' "?" menu.
// It lists the suite's run-time packages that the process can load, in the
// order DsComps, RtComps, MasterComp, MasterSolo, ProcBase, ProcForm,
// RepParams, each with the folder it loads from (with a trailing separator),
// its file version and its file date. A package that cannot be found or
// loaded gives no row; one whose version cannot be read shows empty version
// and date.
//
// getLibraryInfo looks a package up by the platform's library search
// (lib<Name>.so through OSTRAK_LIB_PATH and the executable's folder, see
// platform/core/DynLibs.h). A library the process already holds is taken as
// it is (a no-load open); any other is loaded for the look and released
// again. The folder is the one the loader reports for the loaded module.

#include <QString>
#include <QStringList>

#include "platform/ui/Forms.h"

class TBitBtn;
class TClientDataSet;
class TDBGrid;
class TDataSource;

struct TDependInfo {
    QString FileName;
    QString Ruta;
    QString Version;
    QString Fecha;
};

class TDlgDependInfo : public TForm {
    Q_OBJECT
public:
    explicit TDlgDependInfo(TComponent* AOwner);
    ~TDlgDependInfo() override;

    // The packages looked for, in order.
    static const QStringList& Paquetes();

    // Fills the table again and returns to its first row.
    void MostrarInfoDependencias();
    static TDependInfo getLibraryInfo(const QString& FileName);

    TClientDataSet* CdsDependInfo() const { return m_cds; }
    TDBGrid* DBGrid() const { return m_grid; }

private:
    TClientDataSet* m_cds = nullptr;
    TDataSource* m_source = nullptr;
    TDBGrid* m_grid = nullptr;
    TBitBtn* m_ok = nullptr;
};
