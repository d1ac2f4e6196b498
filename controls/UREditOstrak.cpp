/*
 * Turns a template into a finished document inside the control in three ordered steps: load the
 * file, replace header placeholders, expand detail lines. Both replacing passes work alike: they
 * find a delimiter, select it by document position, swap it through ReemplazarSeleccion and go on
 * behind the inserted text. What keeps inserted values from being read as placeholders is a
 * private character property, kGenerado, which ReemplazarSeleccion sets and the searches check.
 * The passes read FQueryDatos and FQueryDetalle, which CrearDocumento points at the assigned
 * datasets; Notification clears these pointers when a dataset goes away.
 */
#include "controls/UREditOstrak.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "data/USClientDataSet.h"
#include "platform/core/SysUtils.h"
#include "platform/core/WinPaths.h"

namespace {

const QString kSinDatos = QStringLiteral("No Existe Set de Datos Para Generar Documento!!!");
const QString kSinPlantilla = QStringLiteral("Plantilla Para Documento No Existe!!!");
const QString kErrorPlantilla = QStringLiteral("Problemas Abriendo Plantilla Para Generar Documento!!!");

// Marks the characters the generation inserted, so that they are never taken
// for placeholders or markers.
constexpr int kGenerado = QTextFormat::UserProperty + 0x51;

// Returns exactly ancho characters: with 8, "Madrid" gains two blanks and "Barcelona" becomes
// "Barcelon". The detail columns line up because of this.
QString Ajustar(const QString& texto, int ancho)
{
    return texto.size() > ancho ? texto.left(ancho) : texto.leftJustified(ancho, QLatin1Char(' '));
}

// A plain ftDate does not count here, so in the header it keeps its AsString text; TextoDetalle
// formats ftDate as well.
bool EsFechaHora(TFieldType tipo)
{
    return tipo == ftDateTime || tipo == ftTimeStamp;
}

QVector<bool> MarcasGeneradas(const QTextBlock& bloque)
{
    // A block's length includes its separator, which text() leaves out, so one is taken off to get
    // one mark per character of the line.
    QVector<bool> marcas(bloque.length() - 1, false);
    for (auto it = bloque.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (!f.charFormat().boolProperty(kGenerado))
            continue;
        // Fragment positions count from the start of the document, while the marks are indexed
        // from the start of the line.
        const int desde = f.position() - bloque.position();
        for (int i = 0; i < f.length() && desde + i < marcas.size(); ++i)
            marcas[desde + i] = true;
    }
    return marcas;
}

// The next occurrence of c at or after desde that the generation did not insert.
int Buscar(const QString& texto, const QVector<bool>& generado, QChar c, int desde)
{
    for (int i = texto.indexOf(c, desde); i >= 0; i = texto.indexOf(c, i + 1))
        if (i >= generado.size() || !generado[i])
            return i;
    return -1;
}

}  // namespace

TREditOstrak::TREditOstrak(TComponent* AOwner) : TRichEdit(AOwner)
{
    // Without an owner the control itself owns the two initial datasets, so they still have
    // somebody to free them.
    TComponent* dueno = AOwner ? AOwner : this;
    FQueryDatos = new SClientDataSet(dueno);
    FQueryDetalle = new SClientDataSet(dueno);
    FQueryDatos->FreeNotification(this);
    FQueryDetalle->FreeNotification(this);
}

TREditOstrak::~TREditOstrak()
{
    if (FSetDatos)
        FSetDatos->RemoveFreeNotification(this);
    if (FSetDetalle)
        FSetDetalle->RemoveFreeNotification(this);
}

void TREditOstrak::SetSetDatos(TDataSet* value)
{
    if (FSetDatos == value)
        return;
    // A dataset still in use keeps telling us when it goes.
    if (FSetDatos && FSetDatos != FQueryDatos && FSetDatos != FQueryDetalle)
        FSetDatos->RemoveFreeNotification(this);
    FSetDatos = value;
    if (FSetDatos)
        FSetDatos->FreeNotification(this);
}

void TREditOstrak::SetSetDetalle(TDataSet* value)
{
    if (FSetDetalle == value)
        return;
    // A dataset still in use keeps telling us when it goes.
    if (FSetDetalle && FSetDetalle != FQueryDatos && FSetDetalle != FQueryDetalle)
        FSetDetalle->RemoveFreeNotification(this);
    FSetDetalle = value;
    if (FSetDetalle)
        FSetDetalle->FreeNotification(this);
}

void TREditOstrak::Notification(TComponent* component, TOperation operation)
{
    TRichEdit::Notification(component, operation);
    if (operation != opRemove)
        return;
    // One dataset can sit in several of these pointers at once, because CrearDocumento copies the
    // assigned ones into the query pointers. The four tests are therefore independent, not
    // alternatives.
    if (component == FSetDatos)
        FSetDatos = nullptr;
    if (component == FSetDetalle)
        FSetDetalle = nullptr;
    if (component == FQueryDatos)
        FQueryDatos = nullptr;
    if (component == FQueryDetalle)
        FQueryDetalle = nullptr;
}

void TREditOstrak::CrearDocumento()
{
    // The cast gives null both for no dataset and for one of another class, so both end in the
    // same error. The checks come before any change: when one fails, the text and the query
    // pointers are as they were.
    auto* datos = qobject_cast<SClientDataSet*>(FSetDatos);
    if (!datos)
        throw Exception(kSinDatos);
    SClientDataSet* detalle = nullptr;
    if (FIncluirDetalle) {
        detalle = qobject_cast<SClientDataSet*>(FSetDetalle);
        if (!detalle)
            throw Exception(kSinDatos);
    }
    FQueryDatos = datos;
    FQueryDatos->FreeNotification(this);
    if (detalle) {
        FQueryDetalle = detalle;
        FQueryDetalle->FreeNotification(this);
    }
    // The header pass must run before the detail pass. A header value standing in a detail line
    // then already has its final length when LeerLineaDetalle measures the gaps.
    AbrirPlantillaDocumento();
    GenerarDocumento();
    GenerarDocumentoBase();
}

void TREditOstrak::AbrirPlantillaDocumento()
{
    // Tested before Clear, so a missing template name leaves the current text alone; a load that
    // fails later finds it already cleared.
    if (FPlantilla.isEmpty())
        throw Exception(kSinPlantilla);
    Clear();
    try {
        const QString archivo = IsWindowsPath(FPlantilla) ? MapWindowsPath(FPlantilla) : FPlantilla;
        LoadFromFile(archivo);
    } catch (const Exception&) {
        throw Exception(kErrorPlantilla);
    }
}

bool TREditOstrak::EsGenerado(int posicion) const
{
    QTextCursor c(Document());
    // A cursor reports the format of the character before it, so it has to stand one past the
    // character asked about.
    c.setPosition(posicion + 1);
    return c.charFormat().boolProperty(kGenerado);
}

void TREditOstrak::Seleccionar(int inicio, int largo)
{
    SetFocus();
    SetSelStart(inicio);
    SetSelLength(largo);
}

void TREditOstrak::ReemplazarSeleccion(const QString& texto)
{
    QTextCursor c = Editor()->textCursor();
    QTextCursor muestra(Document());
    // The same one-past rule applies here: the sample is the first selected character, or the one
    // before the cursor when nothing is selected. It must be read before the removal, which takes
    // that character away.
    muestra.setPosition(c.hasSelection() ? c.selectionStart() + 1 : c.selectionStart());
    QTextCharFormat formato = muestra.charFormat();
    formato.setProperty(kGenerado, true);
    // The edit block makes the removal and the insertion a single undo step.
    c.beginEditBlock();
    c.removeSelectedText();
    c.insertText(texto, formato);
    c.endEditBlock();
    Editor()->setTextCursor(c);
}

void TREditOstrak::ErrorDelimitadores(int numeroLinea, const QString& linea) const
{
    throw Exception(QStringLiteral("Delimitadores de campo sin pareja en la linea %1 de la plantilla: \"%2\"")
                        .arg(numeroLinea)
                        .arg(linea.trimmed()));
}

QString TREditOstrak::TextoCabecera(const QString& campo) const
{
    // A null field gives an empty text, so "[NAME]" vanishes while a placeholder with blanks still
    // fills its width.
    const TField* f = FQueryDatos->FieldByName(campo);
    if (f->IsNull())
        return QString();
    if (EsFechaHora(f->DataType()) && !FFormatoFecha.isEmpty())
        return FormatDateTime(FFormatoFecha, f->AsDateTime());
    return f->AsString().trimmed();
}

// Header fields: "[" and "]". The scan goes on right after each inserted
// value, line by line of the template.
void TREditOstrak::GenerarDocumento()
{
    QTextDocument* doc = Document();
    int posicion = 0;
    int saltosInsertados = 0;
    while (true) {
        // The block is looked up and read again on every round, since each replacement changes its
        // text and marks.
        const QTextBlock bloque = doc->findBlock(posicion);
        if (!bloque.isValid())
            break;
        const QString linea = bloque.text();
        const QVector<bool> generado = MarcasGeneradas(bloque);
        const int desde = posicion - bloque.position();
        const int abrir = Buscar(linea, generado, QLatin1Char('['), desde);
        const int cerrar = Buscar(linea, generado, QLatin1Char(']'), desde);
        const int numeroLinea = bloque.blockNumber() - saltosInsertados + 1;
        if (abrir < 0 && cerrar < 0) {
            if (!bloque.next().isValid())
                break;
            posicion = bloque.next().position();
            continue;
        }
        if (abrir < 0 || cerrar < abrir)
            ErrorDelimitadores(numeroLinea, linea);
        // A second "[" before the "]" is refused, so "[A[B]" raises an error and is not read as
        // field "A[B".
        const int siguiente = Buscar(linea, generado, QLatin1Char('['), abrir + 1);
        if (cerrar < 0 || (siguiente >= 0 && siguiente < cerrar))
            ErrorDelimitadores(numeroLinea, linea);

        const QString marcador = linea.mid(abrir, cerrar - abrir + 1);
        // The name ends at the first blank and the whole placeholder gives the width. "[NOMBRE
        // ]" is 11 characters long with its blank at index 7, so the field is NOMBRE (7 - 1 = 6
        // characters) and the value takes 11.
        const int blanco = marcador.indexOf(QLatin1Char(' '));
        QString texto;
        if (blanco < 0) {
            texto = TextoCabecera(marcador.mid(1, marcador.size() - 2));
        } else {
            texto = Ajustar(TextoCabecera(marcador.mid(1, blanco - 1)), int(marcador.size()));
        }
        Seleccionar(bloque.position() + abrir, int(marcador.size()));
        ReemplazarSeleccion(texto);
        saltosInsertados += int(texto.count(QLatin1Char('\n')));
        posicion = bloque.position() + abrir + int(texto.size());
    }
}

QList<TREditOstrak::Pieza> TREditOstrak::LeerLineaDetalle(const QString& linea, const QVector<bool>& generado,
                                                          int numeroLinea) const
{
    // Only the distances between placeholders are kept, not the text there. "  {COD} x {NOM   }"
    // gives COD with Hueco 2 and Ancho 5, then NOM with Hueco 3 and Ancho 8. A line without
    // placeholders gives an empty list.
    QList<Pieza> piezas;
    int desde = 0;
    while (true) {
        const int abrir = Buscar(linea, generado, QLatin1Char('{'), desde);
        const int cerrar = Buscar(linea, generado, QLatin1Char('}'), desde);
        if (abrir < 0 && cerrar < 0)
            break;
        if (abrir < 0 || cerrar < abrir)
            ErrorDelimitadores(numeroLinea, linea);
        const int siguiente = Buscar(linea, generado, QLatin1Char('{'), abrir + 1);
        if (cerrar < 0 || (siguiente >= 0 && siguiente < cerrar))
            ErrorDelimitadores(numeroLinea, linea);
        const QString marcador = linea.mid(abrir, cerrar - abrir + 1);
        const int blanco = marcador.indexOf(QLatin1Char(' '));
        Pieza p;
        p.Hueco = abrir - desde;
        p.Ancho = int(marcador.size());
        p.ConBlanco = blanco >= 0;
        p.Campo = p.ConBlanco ? marcador.mid(1, blanco - 1) : marcador.mid(1, marcador.size() - 2);
        piezas.append(p);
        desde = cerrar + 1;
    }
    return piezas;
}

QString TREditOstrak::TextoDetalle(const Pieza& pieza) const
{
    const TField* f = FQueryDetalle->FieldByName(pieza.Campo);
    if (f->IsNull())
        return QString();
    // This comes before the choice by type, so a date in a placeholder with blanks appears as its
    // AsString text, without FormatoFecha.
    if (pieza.ConBlanco)
        return f->AsString().trimmed();
    const TFieldType tipo = f->DataType();
    switch (tipo) {
        case ftString:
        case ftFixedChar:
            return f->AsString();
        case ftFloat:
            return FloatToStr(f->AsFloat());
        case ftSmallint:
        case ftInteger:
            return IntToStr(f->AsInteger());
        case ftDate:
        case ftDateTime:
        case ftTimeStamp:
            return FFormatoFecha.isEmpty() ? f->AsString() : FormatDateTime(FFormatoFecha, f->AsDateTime());
        default:
            // Memos count as text; other binary kinds give an empty text, which GenerarDetalle
            // pads to blanks.
            if (IsBinaryType(tipo) && !IsMemoType(tipo))
                return QString();
            return f->AsString();
    }
}

QString TREditOstrak::GenerarDetalle(const QList<Pieza>& piezas) const
{
    // Each record gives a line of the same length, the sum of all Hueco and Ancho. With no pieces
    // the result is just a line break, so such a template line yields one empty line per record.
    QString salida;
    for (const Pieza& p : piezas) {
        salida += QString(p.Hueco, QLatin1Char(' '));
        salida += Ajustar(TextoDetalle(p), p.Ancho);
    }
    return salida + QLatin1Char('\n');
}

// Detail markers "@" and the lines they open.
void TREditOstrak::GenerarDocumentoBase()
{
    QTextDocument* doc = Document();
    bool abierto = false;
    int posicion = 0;
    while (true) {
        // The text is read afresh each round because the replacements move everything behind them.
        // A line break counts as one character in it, so its indexes serve as document positions.
        const QString texto = doc->toPlainText();
        int marca = -1;
        for (int i = texto.indexOf(QLatin1Char('@'), posicion); i >= 0;
             i = texto.indexOf(QLatin1Char('@'), i + 1))
            if (!EsGenerado(i)) {
                marca = i;
                break;
            }
        if (marca < 0)
            break;
        // Every marker flips the state and is removed, even with IncluirDetalle off; only an
        // opening one goes on to expand its line.
        abierto = !abierto;
        Seleccionar(marca, 1);
        ReemplazarSeleccion(QString());
        // The character after the marker has moved into its place, so the search resumes at the
        // same position.
        posicion = marca;
        if (!abierto || !FIncluirDetalle || !FQueryDetalle)
            continue;

        // Read after the marker is gone, so that "@" does not count in the first gap.
        const QTextBlock bloque = doc->findBlock(marca);
        const QString plantilla = bloque.text();
        const QList<Pieza> piezas =
            LeerLineaDetalle(plantilla, MarcasGeneradas(bloque), bloque.blockNumber() + 1);
        QString lineas;
        // The dataset is not rewound, so the first line expanded uses up the records and a later
        // detail line finds none and stays as it is.
        while (!FQueryDetalle->Eof()) {
            lineas += GenerarDetalle(piezas);
            FQueryDetalle->Next();
        }
        if (lineas.isEmpty())
            continue;
        // The generated lines take the template line's place; its line
        // break stays.
        const int inicio = bloque.position();
        Seleccionar(inicio, int(plantilla.size()));
        ReemplazarSeleccion(lineas);
        // The generated text ends in a line break and the template line's own break follows it, so
        // the search resumes on the empty line between them.
        posicion = inicio + int(lineas.size());
    }
}
