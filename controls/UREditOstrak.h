#pragma once
// TREditOstrak: a rich-edit control that turns a template document into a
// finished one (CrearDocumento). It loads the template file Plantilla,
// replaces "[NAME]" placeholders with the values of SetDatos' current record
// and, with IncluirDetalle, expands the line that an "@" marker opens into
// one line per record of SetDetalle, whose "{NAME}" placeholders take the
// detail record's values. The document stays in the control.
//
// Placeholders:
//   [NAME]        the header value, trimmed, unpadded; a date-time field
//                 formatted with FormatoFecha when it is set.
//   [NAME   ]     the same text truncated or padded with blanks to the
//                 placeholder's length, brackets included.
//   {NAME}        in a detail line, the detail value at the placeholder's
//                 length: 8-bit strings as they are, numbers by their text,
//                 dates (date, date-time, timestamp) with FormatoFecha when
//                 it is set, other scalar kinds by their text; a null value,
//                 a blob or binary value gives blanks.
//   {NAME   }     the trimmed text of the detail value at that length.
//   @             a detail marker: the first, third ... open a detail line,
//                 the second, fourth ... close it.
// In a generated detail line the text before each placeholder becomes as
// many blanks and the text after the last one is dropped. The generated
// lines replace the template line's text (its line break stays); with no
// detail record left the template line stays, without its marker. The
// detail dataset is read from its current record to its end.
//
// Replacements take the format of the placeholder's first character. Text
// the generation inserts is never scanned again, so a value holding "[",
// "]", "{", "}" or "@" stays as it is. Delimiters that do not pair up within
// a line stop the generation with an error naming the line; a placeholder
// naming a field the dataset lacks stops it with the dataset's error. The
// control then holds the partly generated document and has the focus.

#include <QList>
#include <QString>
#include <QVector>

#include "platform/db/DB.h"
#include "platform/ui/RichEdit.h"

class SClientDataSet;

class TREditOstrak : public TRichEdit {
    Q_OBJECT
    Q_PROPERTY(QString FormatoFecha READ FormatoFecha WRITE SetFormatoFecha)
    Q_PROPERTY(bool IncluirDetalle READ IncluirDetalle WRITE SetIncluirDetalle)
    Q_PROPERTY(TDataSet* SetDatos READ SetDatos WRITE SetSetDatos)
    Q_PROPERTY(TDataSet* SetDetalle READ SetDetalle WRITE SetSetDetalle)
    Q_PROPERTY(QString Plantilla READ Plantilla WRITE SetPlantilla)
public:
    explicit TREditOstrak(TComponent* AOwner);
    ~TREditOstrak() override;

    void CrearDocumento();

    QString FormatoFecha() const { return FFormatoFecha; }
    void SetFormatoFecha(const QString& value) { FFormatoFecha = value; }
    bool IncluirDetalle() const { return FIncluirDetalle; }
    void SetIncluirDetalle(bool value) { FIncluirDetalle = value; }
    TDataSet* SetDatos() const { return FSetDatos; }
    void SetSetDatos(TDataSet* value);
    TDataSet* SetDetalle() const { return FSetDetalle; }
    void SetSetDetalle(TDataSet* value);
    QString Plantilla() const { return FPlantilla; }
    void SetPlantilla(const QString& value) { FPlantilla = value; }

    // The datasets in use (empty ones until the first CrearDocumento).
    SClientDataSet* QueryDatos() const { return FQueryDatos; }
    SClientDataSet* QueryDetalle() const { return FQueryDetalle; }

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    struct Pieza {
        int Hueco = 0;  // blanks before the placeholder
        QString Campo;
        int Ancho = 0;
        bool ConBlanco = false;
    };

    void AbrirPlantillaDocumento();
    void GenerarDocumento();
    void GenerarDocumentoBase();
    QList<Pieza> LeerLineaDetalle(const QString& linea, const QVector<bool>& generado, int numeroLinea) const;
    QString GenerarDetalle(const QList<Pieza>& piezas) const;
    QString TextoCabecera(const QString& campo) const;
    QString TextoDetalle(const Pieza& pieza) const;
    void Seleccionar(int inicio, int largo);
    void ReemplazarSeleccion(const QString& texto);
    bool EsGenerado(int posicion) const;
    [[noreturn]] void ErrorDelimitadores(int numeroLinea, const QString& linea) const;

    QString FFormatoFecha;
    SClientDataSet* FQueryDatos = nullptr;
    SClientDataSet* FQueryDetalle = nullptr;
    bool FIncluirDetalle = false;
    TDataSet* FSetDatos = nullptr;
    TDataSet* FSetDetalle = nullptr;
    QString FPlantilla;
};
