#pragma once
// TZAccessExport: copies chosen fields of any dataset into a new desktop
// database (the SQLite stand-in for Access, TDesktopDatabase) under the file
// the user picks, showing the wait form while it works.
//
// ExportarDataSet asks for the file with the save dialog ("Base de Datos
// Microsoft Access 2007 - 2013 (*.accdb)|*.accdb|Base de Datos Microsoft
// Access 2002-2003 (*.mdb)|*.mdb", extension "accdb"); a cancelled dialog
// ends it silently with nothing written. The database gets one table named
// after the dataset component with one column per chosen data field, in the
// order of Campos, by field type: ftString VARCHAR (size), ftSmallint
// SMALLINT, ftInteger INTEGER, ftFloat DOUBLE, ftDate and ftDateTime
// DATETIME, ftBlob LONGBINARY, ftMemo MEMO; other types, calculated and
// lookup fields and names not in the dataset get no column. CreateTableSQL
// keeps the statement as the export states it ("CREATE TABLE CdsEmple
// (COD_EMPL INTEGER,NOM_EMPL VARCHAR (40))"); the database itself quotes
// every name.
//
// Every record is copied: Null stays NULL (a null number too); a date is
// written unless it is Null or the zero date (30/12/1899), earlier dates
// included. Nothing exists under the chosen name until the last record is in:
// an existing file, a refused column or value raise with their own message
// and leave no file behind.
//
// For the copy the dataset's OnCalcFields, AfterScroll and BeforeScroll
// handlers are set aside and its controls disabled; afterwards, on every
// path, the handlers it had are back, the dataset is on its first record and
// the controls are enabled. No message is shown on success.

#include <QString>

#include <memory>

#include "controls/UGnEspera.h"
#include "platform/core/Classes.h"
#include "platform/core/Component.h"
#include "platform/db/DB.h"
#include "platform/ui/Dialogs.h"

class TZAccessExport : public TComponent {
    Q_OBJECT
public:
    explicit TZAccessExport(TComponent* AOwner = nullptr);
    ~TZAccessExport() override;

    TSaveDialog* SaveDialog() const { return FSaveDialog; }
    TStrings* Campos() const { return FCampos.get(); }
    // Copies the list's contents.
    void SetCampos(const TStrings* campos);
    TDataSet* Dataset() const { return FDataSet; }
    void SetDataSet(TDataSet* dataSet) { FDataSet = dataSet; }

    void ExportarDataSet();

    // The statement text of the last export's table, and its connection text.
    QString CreateTableSQL() const { return FCreateTableSQL; }
    QString ConnectionText() const { return FConnectionText; }

private:
    TSaveDialog* FSaveDialog = nullptr;
    TDataSet* FDataSet = nullptr;
    std::unique_ptr<TStringList> FCampos;
    QString FCreateTableSQL;
    QString FConnectionText;
    TWaitPump FPump;
};
