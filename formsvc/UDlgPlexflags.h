#pragma once
// TDlgPlexflags: the "Plexflags asociados al proceso" window of the forms'
// "?" menu. It lists, read-only, the program variables (GN_PLEXF) of the
// codes it was given, with the values that apply to the current company
// (gStCodiEmpr, formsvc/GnSesion.h) and its country: rows stored for that
// company or for every company (0), and for that country or for every
// country (0). A company missing from GN_EMPRE counts as country 1.
//
// The codes go into the statement as quoted literals (apostrophes doubled).
// Opened with no code, the list is empty and no statement is run.

#include <QString>
#include <QStringList>

#include "platform/ui/Forms.h"

class SDCOMConnection;
class TBitBtn;
class TClientDataSet;
class TDBGrid;
class TDataSource;
class TStrings;

class TDlgPlexflags : public TForm {
    Q_OBJECT
public:
    TDlgPlexflags(TComponent* AOwner, SDCOMConnection* pConexionDcom, const TStrings* pCodigos);
    TDlgPlexflags(TComponent* AOwner, SDCOMConnection* pConexionDcom, const QStringList& pCodigos);
    ~TDlgPlexflags() override;

    // The variables statement for the codes, as the dialog sends it; "" for
    // no code.
    static QString SentenciaVariables(const QStringList& pCodigos);

    TClientDataSet* CdsPlexflags() const { return m_cds; }
    TDBGrid* DBGrid() const { return m_grid; }
    qint16 PaisEmpresa() const { return fSmPaiEmpr; }
    QStringList Codigos() const { return fArCodVari; }

private:
    void Construir();
    void FormShow();

    qint16 fSmPaiEmpr = 1;
    QStringList fArCodVari;
    SDCOMConnection* fDcomConnection = nullptr;
    TClientDataSet* m_cds = nullptr;
    TDataSource* m_source = nullptr;
    TDBGrid* m_grid = nullptr;
    TBitBtn* m_ok = nullptr;
};
