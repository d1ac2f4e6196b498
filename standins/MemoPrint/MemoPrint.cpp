// Stand-in of the maker's note-printing library. PImprimirNota prints the
// notes that the notes window's command text selects to a PDF with the report
// engine: C:\OSTRAK\Notas\<screen>.pdf under OSTRAK_HOME (the screen name
// made safe as a file name), written whole through a temporary file. One page
// head names the screen (and the record, when a field is given) and the user;
// then one block per note: number, subject, note date, alert date and the five
// lines and free text that are not empty.
//
// The command text comes without its parameter values, so they are bound
// from the other arguments by the parameter's name: ...FOR_NOTA the screen
// name, ...USU_NOTA the user code, ...CAM_NOTA the field name, ...CON_CAMP the
// value text (each upper-cased, and LIKE-escaped where the statement compares
// it with LIKE ... ESCAPE), ...TIP_ALER "G". A parameter none of these names
// (the note number of a single-note window) is bound Null: it selects no
// rows and the PDF says "Sin notas".
//
// Each call goes to the stand-in journal with its six texts, and each PDF
// written with its file name and the numbers of the notes it holds. A command text
// the server refuses gives an error box and writes nothing; nothing is
// raised to the window.
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "platform/core/Exceptions.h"
#include "platform/core/DynLibs.h"
#include "platform/db/DBClient.h"
#include "platform/office/frxClass.h"
#include "platform/office/frxExport.h"
#include "platform/ui/Dialogs.h"
#include "standins/StandinJournal.h"
#include "standins/StandinSupport.h"

namespace {

QString MemoPrintLike(const QString& valor)
{
    QString r;
    for (const QChar c : valor) {
        if (c == u'%' || c == u'_' || c == u'\\')
            r += u'\\';
        r += c;
    }
    return r;
}

// The value of a parameter of the window's statements, from the arguments.
QVariant MemoPrintParam(const QString& sql, const QString& name, const QString& usuario, const QString& forma,
                        const QString& campo, const QString& valor)
{
    const QString upper = name.toUpper();
    QString texto;
    if (upper.endsWith(QLatin1String("FOR_NOTA")))
        texto = forma.toUpper();
    else if (upper.endsWith(QLatin1String("USU_NOTA")))
        texto = usuario.toUpper();
    else if (upper.endsWith(QLatin1String("CAM_NOTA")))
        texto = campo.toUpper();
    else if (upper.endsWith(QLatin1String("CON_CAMP")))
        texto = valor.toUpper();
    else if (upper.endsWith(QLatin1String("TIP_ALER")))
        return QStringLiteral("G");
    else
        return QVariant::fromValue(nullptr);
    const QRegularExpression escaped(QStringLiteral(":%1\\)?\\s+ESCAPE\\b").arg(QRegularExpression::escape(name)),
                                     QRegularExpression::CaseInsensitiveOption);
    return sql.contains(escaped) ? MemoPrintLike(texto) : texto;
}

TfrxMemoView* MemoPrintMemo(TfrxComponent* band, double top, double width, const QString& text, bool bold = false)
{
    auto* memo = new TfrxMemoView(band);
    memo->SetBounds(0, top, width, 18);
    memo->SetText(text);
    memo->SetStretchMode(TfrxStretchMode::smActualHeight);
    if (bold)
        memo->SetFontStyle(fsBold);
    return memo;
}

}  // namespace

STANDIN_EXPORT void PImprimirNota(TMakerWindow aplicacion, TCustomRemoteServer* servidor, const QString& usuario,
                                  const QString& forma, const QString& campo, const QString& valor,
                                  const QString& alias, const QString& comando)
{
    Q_UNUSED(aplicacion);
    standin::Journal("MemoPrint", "PImprimirNota", {usuario, forma, campo, valor, alias, comando});
    const QString caption = QStringLiteral("Impresión de Notas");
    try {
        TClientDataSet notas;
        notas.SetRemoteServer(servidor);
        notas.SetProviderName(QStringLiteral("DtsPTemporal"));
        notas.SetCommandText(comando);
        for (int i = 0; i < notas.Params().Count(); ++i) {
            TParam* p = notas.Params()[i];
            p->SetValue(MemoPrintParam(comando, p->Name(), usuario, forma, campo, valor));
        }
        notas.Open();

        TfrxReport report;
        report.SetName(QStringLiteral("frxNotas"));
        auto* datos = new TfrxDBDataset(&report);
        datos->SetName(QStringLiteral("frxDBNotas"));
        datos->SetUserName(QStringLiteral("Notas"));
        datos->SetDataSet(&notas);
        auto* page = new TfrxReportPage(&report);
        page->SetName(QStringLiteral("Page1"));
        const double ancho = 180 * fr1mm;
        auto* cabeza = new TfrxHeader(page);
        cabeza->SetName(QStringLiteral("Cabeza"));
        cabeza->SetBounds(0, 0, ancho, 60);
        QString titulo = QStringLiteral("Notas de ") + forma;
        if (!campo.trimmed().isEmpty())
            titulo += QStringLiteral(" - ") + campo.trimmed() + QStringLiteral(": ") + valor;
        MemoPrintMemo(cabeza, 0, ancho, titulo, true);
        MemoPrintMemo(cabeza, 22, ancho, QStringLiteral("Usuario: ") + usuario);
        if (notas.IsEmpty()) {
            MemoPrintMemo(cabeza, 40, ancho, QStringLiteral("Sin notas"));
        } else {
            auto* band = new TfrxMasterData(page);
            band->SetName(QStringLiteral("Nota"));
            band->SetDataSetName(QStringLiteral("Notas"));
            band->SetBounds(0, 64, ancho, 40);
            band->SetStretched(true);
            double top = 0;
            auto linea = [&](const QString& text, bool bold = false) {
                MemoPrintMemo(band, top, ancho, text, bold);
                top += 18;
            };
            auto campoDe = [&](const char* f) { return notas.FindField(QString::fromLatin1(f)) != nullptr; };
            if (campoDe("RMT_NOTA") && campoDe("TEM_NOTA"))
                linea(QStringLiteral("[Notas.\"RMT_NOTA\"]. [Notas.\"TEM_NOTA\"]"), true);
            if (campoDe("FEC_NOTA"))
                linea(QStringLiteral("Fecha: [Notas.\"FEC_NOTA\"]"));
            if (campoDe("FEC_ALER"))
                linea(QStringLiteral("Alerta: [Notas.\"FEC_ALER\"]"));
            for (int i = 1; i <= 5; ++i)
                if (notas.FindField(QStringLiteral("DES_NOT%1").arg(i)))
                    linea(QStringLiteral("%1: [Notas.\"DES_NOT%1\"]").arg(i));
            if (campoDe("LIT_NOTA"))
                linea(QStringLiteral("[Notas.\"LIT_NOTA\"]"));
            band->SetHeight(top + 6);
        }
        report.PrepareReport();
        TfrxPDFExport pdf;
        pdf.SetFileName(standin::MappedFolder(QStringLiteral("C:\\OSTRAK\\Notas")) + u'/' +
                        standin::SafeFileName(forma) + QStringLiteral(".pdf"));
        pdf.Export(report);
        QStringList numeros;
        if (TField* numero = notas.FindField(QStringLiteral("RMT_NOTA")))
            for (notas.First(); !notas.Eof(); notas.Next())
                numeros << numero->AsString();
        standin::Journal("MemoPrint", "Impreso", {QFileInfo(pdf.TargetName()).fileName(), numeros.join(u',')});
    } catch (const EUnexpectedDialog&) {
        throw;
    } catch (const Exception& e) {
        ShowMessageBox(QStringLiteral("No se pudieron imprimir las notas:\n") + e.Message(), caption,
                       MB_OK | MB_ICONERROR);
    }
}
