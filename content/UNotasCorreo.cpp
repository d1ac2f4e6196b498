// The alert mail of the notes window: the default company's SMTP settings,
// the sender's name, mailbox and password (a packed password is unpacked
// through the general-functions library), the message of the current note and
// its sending.
#include "content/UNotas.h"

#include <QFileInfo>
#include <QRegularExpression>

#include "data/USClientDataSet.h"
#include "data/Zdbcmcod.h"
#include "platform/core/DynLibs.h"
#include "platform/core/Classes.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/db/DB.h"
#include "platform/net/MimeMessage.h"
#include "platform/net/SmtpClient.h"
#include "platform/ui/Dialogs.h"

namespace {

// One row is expected: the company marked 'S' in EMP_DEFA. EnviarMail treats an empty result as a
// settings failure and raises before it connects.
const QString kCorreoAjustes = QStringLiteral(
    "SELECT SER_CORR,PUE_RTOC,USA_ESSL, USA_EXCH,USA_ETLS,USA_GMAI,VER_TLSS FROM GN_EMPRE WHERE EMP_DEFA = 'S'");
const QString kCorreoRemitente = QStringLiteral(
    "SELECT NOM_USUA, USU_MBOX, PAS_MBOX FROM GN_USUAR WHERE (UPPER (COD_USUA) = UPPER (:P_COD_USUA))");
const QString kCorreoBuzon = QStringLiteral("select usu_mbox from gn_usuar where (cod_usua = :P_COD_USUA)");
const QString kCorreoSinLibreria =
    QStringLiteral("No fue posible encontrar la librería de funciones generales de Ostrak.");

// The general-functions library, loaded once for the process's life.
HMODULE CorreoLibreriaGeneral()
{
    // The handle is static, so a library once loaded is reused by later calls and not released
    // here. A failed load leaves it 0, which means the next call tries again instead of
    // remembering the failure.
    static HMODULE h = 0;
    if (!h)
        h = LoadLibrary(QStringLiteral("SundryLib.dll"));
    return h;
}

// The text of a note's field, empty for Null.
QString CorreoTexto(TDataSet* d, const char* campo)
{
    // FindField answers null for a column the dataset lacks, where FieldByName would raise. A
    // missing column and a Null value therefore both come back as an empty string, and
    // CuerpoCorreo drops the line in either case.
    TField* f = d->FindField(QString::fromLatin1(campo));
    return f && !f->IsNull() ? f->AsString() : QString();
}

// Separates failures to reach or enter the server from the rest. EnviarMail rewords the four kinds
// listed here with the server's name; other kinds, such as the Refused it raises itself when there
// is no recipient, keep their class name and message.
bool CorreoEsDeConexion(const ENetError& e)
{
    switch (e.Kind()) {
        case TNetErrorKind::Connect:
        case TNetErrorKind::TLS:
        case TNetErrorKind::Login:
        case TNetErrorKind::TimeOut:
            return true;
        default:
            return false;
    }
}

TTlsVersion CorreoTlsMinima(int verTlss)
{
    // Only the ranges that start at TLS 1.0 differ from the library's
    // default; TLS 1.0 alone (the other values) is what no current peer
    // accepts, so those take the default (TLS 1.2 and later).
    return verTlss == 1 || verTlss == 2 ? TTlsVersion::Tls10 : TTlsVersion::Default;
}

// Pairs with CorreoTlsMinima and must test the same values, or the two ends of the range would
// disagree. Values 1 and 2 give Tls10 to Tls13; 0, 3 or anything else gives the library's default
// at both ends.
TTlsVersion CorreoTlsMaxima(int verTlss)
{
    return verTlss == 1 || verTlss == 2 ? TTlsVersion::Tls13 : TTlsVersion::Default;
}

}  // namespace

// Runs on the shared QryTemporal and leaves it closed, so a caller must copy what it still needs
// from that dataset first. The three output strings are cleared even when no user matches, so old
// contents never survive the call.
bool TFrmNotas::DatosUsuario(const QString& usuario, QString& nombre, QString& buzon, QString& clave)
{
    QryTemporal->Close();
    QryTemporal->SetCommandText(kCorreoRemitente);
    QryTemporal->Params().ParamByName(QStringLiteral("P_COD_USUA"))->SetAsString(usuario);
    QryTemporal->Open();
    nombre.clear();
    buzon.clear();
    clave.clear();
    if (!QryTemporal->IsEmpty()) {
        nombre = QryTemporal->FieldByName(QStringLiteral("NOM_USUA"))->AsString().trimmed();
        buzon = QryTemporal->FieldByName(QStringLiteral("USU_MBOX"))->AsString().trimmed();
        clave = QryTemporal->FieldByName(QStringLiteral("PAS_MBOX"))->AsString();
    }
    QryTemporal->Close();
    // Character 96 is the packed mark. The password is read without trimming, unlike the name and
    // mailbox, so the mark counts only as the very first character. Any other password is handed
    // back exactly as stored, and the library is not loaded for it.
    if (clave.startsWith(QChar(96))) {
        const HMODULE h = CorreoLibreriaGeneral();
        if (!h)
            throw Exception(kCorreoSinLibreria);
        using TSundryFn = const char* (*)(const char*);
        auto desempaquetar = GetProcAddressAs<TSundryFn>(h, "FstGn_Desempaquetar");
        auto desencriptar = GetProcAddressAs<TSundryFn>(h, "FStGn_DesencriptaClave");
        if (desempaquetar && desencriptar) {
            // The local QByteArray has to stay alive during the call, because constData points
            // into it.
            const QByteArray guardada = clave.toLocal8Bit();
            const char* abierta = desempaquetar(guardada.constData());
            // Copies the library's result before the second call, so it need not outlast that
            // call, and drops its first byte. A null result becomes an empty string, for which
            // mid(1) is empty as well.
            const QByteArray resto = QByteArray(abierta ? abierta : "").mid(1);
            const char* texto = desencriptar(resto.constData());
            clave = QString::fromLocal8Bit(texto ? texto : "");
        }
    }
    return !buzon.isEmpty() || !clave.isEmpty();
}

// Also uses QryTemporal, so it discards whatever row was open there. The text is returned
// untrimmed and may hold several mailboxes; EnviarMail splits it and trims the parts.
QString TFrmNotas::GetMailUsuar(const QString& usuario)
{
    QString buzon;
    QryTemporal->Close();
    QryTemporal->SetCommandText(kCorreoBuzon);
    QryTemporal->Params().ParamByName(QStringLiteral("P_COD_USUA"))->SetAsString(usuario);
    QryTemporal->Open();
    if (!QryTemporal->IsEmpty() && !QryTemporal->Fields()[0]->IsNull() &&
        !QryTemporal->Fields()[0]->AsString().isEmpty())
        buzon = QryTemporal->Fields()[0]->AsString();
    QryTemporal->Close();
    return buzon;
}

// Pieces are joined with a leading CR, and TStringList later turns them into lines. With no date,
// no priority, DES_NOT1 "Llamar" and DES_NOT3 "Pagar", texto is CR CR "1: Llamar" CR "3: Pagar":
// two empty lines, then the two texts. The numbers are the field positions, so a skipped field
// leaves a gap.
QString TFrmNotas::CuerpoCorreo(QStringList* archivos) const
{
    TDataSet* d = QryGnNotas;
    QString texto;
    TField* fecha = d->FieldByName(QStringLiteral("FEC_ALER"));
    if (!fecha->IsNull())
        texto += QStringLiteral("\rFecha: ") + DateTimeToStr(fecha->AsDateTime());
    // The priority is taken from the combo's selected item and not from PRI_ALER, so the mail
    // names what the window shows. Index -1, nothing selected, leaves the line out.
    const int prioridad = DBCCBPrio ? NotasPrioridadIndice(DBCCBPrio) : -1;
    if (prioridad >= 0 && prioridad < DBCCBPrio->Items()->Count())
        texto += QStringLiteral("\rPrioridad: ") + DBCCBPrio->Items()->Strings(prioridad);
    texto += u'\r';
    for (int i = 1; i <= 5; ++i) {
        // The temporary byte array lives until the end of this full expression, which is what
        // keeps the char pointer valid during the call.
        const QString linea = CorreoTexto(d, QStringLiteral("DES_NOT%1").arg(i).toLatin1().constData());
        if (!linea.isEmpty())
            texto += QStringLiteral("\r%1: ").arg(i) + linea;
    }
    const QString libre = CorreoTexto(d, "LIT_NOTA");
    if (!libre.isEmpty())
        texto += QStringLiteral("\rTexto: \r") + libre;

    QString textoArchivos;
    if (QryGnNfile->Active()) {
        // The walk moves the file dataset's own cursor and ends past the last row, although the
        // method is const. The body shows the bare file name, while archivos receives the whole
        // path for AttachFile.
        for (QryGnNfile->First(); !QryGnNfile->Eof(); QryGnNfile->Next()) {
            const QString ruta = CorreoTexto(QryGnNfile, "RUT_FILE").trimmed();
            if (archivos)
                *archivos << ruta;
            textoArchivos += QStringLiteral("\rArchivo: ") + QFileInfo(ruta).fileName() + u'\r' +
                             CorreoTexto(QryGnNfile, "DES_FILE");
        }
    }
    // The text as the message's lines: CR, LF or CR LF end a line, a final
    // line ending adds none; each line then ends in CR LF.
    TStringList lineas;
    lineas.SetText(texto);
    return lineas.Text() + u'\r' + textoArchivos;
}

// Mails the current row of QryGnNotas with the rows open in QryGnNfile. The settings are copied
// into locals first, because DatosUsuario and GetMailUsuar both reopen QryTemporal with other
// statements.
void TFrmNotas::EnviarMail()
{
    // 1. The settings of the default company; these failures go to the caller.
    QryTemporal->Close();
    QryTemporal->SetCommandText(kCorreoAjustes);
    QryTemporal->Open();
    if (QryTemporal->IsEmpty())
        throw Exception(QStringLiteral("No se encontró información para envío de correos en el Maestro de Empresas"));
    if (!QryTemporal->FindField(QStringLiteral("SER_CORR")))
        throw Exception(QStringLiteral("No se encontró campo con parametrización de servidor de correo."));
    const QString servidor = QryTemporal->FieldByName(QStringLiteral("SER_CORR"))->AsString().trimmed();
    if (servidor.isEmpty())
        throw Exception(QStringLiteral("No se encontró el Servidor de Correos, Verificar Maestro Empresas"));
    const int puerto = quint16(QryTemporal->FieldByName(QStringLiteral("PUE_RTOC"))->AsInteger());
    const QString usaEtls = QryTemporal->FieldByName(QStringLiteral("USA_ETLS"))->AsString().trimmed();
    const QString usaGmai = QryTemporal->FieldByName(QStringLiteral("USA_GMAI"))->AsString().trimmed();
    TField* verTlssCampo = QryTemporal->FieldByName(QStringLiteral("VER_TLSS"));
    // Null and negative values become 0, which selects the default TLS range.
    const int verTlss = verTlssCampo->IsNull() ? 0 : qMax(0, verTlssCampo->AsInteger());

    // 2. From here on every failure is shown, never raised.
    try {
        QString nombre, buzon, clave;
        // Neither mailbox nor password: the method ends here with no mail and no message.
        if (!DatosUsuario(FUsuario, nombre, buzon, clave))
            return;
        TNetSettings ajustes = DefaultNetSettings();
        ajustes.TlsMin = CorreoTlsMinima(verTlss);
        ajustes.TlsMax = CorreoTlsMaxima(verTlss);
        TSmtpClient smtp(ajustes);
        smtp.Host = servidor;
        smtp.Port = puerto;
        // USA_GMAI matters only together with USA_ETLS "S". So "S"/"S" sends without credentials,
        // "S"/"N" logs in with one of four mechanisms, and "N"/"S" falls to the last branch, where
        // LOGIN is the one mechanism offered.
        if (usaEtls == QLatin1String("S") && usaGmai == QLatin1String("S")) {
            // No authentication: no password travels, TLS when offered.
            smtp.StartTls = TSmtpStartTls::WhenOffered;
        } else if (usaEtls == QLatin1String("S")) {
            smtp.StartTls = TSmtpStartTls::Required;
            smtp.UserName = buzon;
            smtp.Password = clave;
            smtp.Mechanisms = {TSaslMechanism::CramMD5, TSaslMechanism::DigestMD5, TSaslMechanism::Plain,
                               TSaslMechanism::Login};
        } else {
            smtp.StartTls = TSmtpStartTls::Required;
            smtp.UserName = buzon;
            smtp.Password = clave;
            smtp.Mechanisms = {TSaslMechanism::Login};
        }

        TMimeMessage mensaje;
        mensaje.Subject = QryGnNotas->FieldByName(QStringLiteral("TEM_NOTA"))->AsString();
        mensaje.From = {nombre, buzon};
        QStringList archivos;
        mensaje.Body = CuerpoCorreo(&archivos);
        const QString destino = GetMailUsuar(QryGnNotas->FieldByName(QStringLiteral("USU_ALTE"))->AsString());
        // Commas and semicolons both separate mailboxes: "ana; luis,," gives two recipients, "ana"
        // and "luis". The trimmed test also drops parts made of blanks, which SkipEmptyParts
        // keeps.
        for (const QString& d : destino.split(QRegularExpression(QStringLiteral("[,;]")), Qt::SkipEmptyParts))
            if (!d.trimmed().isEmpty())
                mensaje.To << TMailAddress{QString(), d.trimmed()};
        try {
            for (const QString& ruta : archivos)
                mensaje.AttachFile(ruta);
            // No recipient: refused here, before any connection.
            if (mensaje.To.isEmpty())
                throw ENetError(TNetErrorKind::Refused, QStringLiteral("El usuario alterno no tiene buzón de correo"));
            smtp.Send(mensaje);
        } catch (const EUnexpectedDialog&) {
            throw;
        } catch (const Exception& e) {
            // The cast gives null for an exception that is not a network error, so red is tested
            // before it is dereferenced. A connection failure is thrown again as a plain Exception
            // for the outer handler to show; the others are shown here, so each failure appears
            // once.
            const auto* red = dynamic_cast<const ENetError*>(&e);
            if (red && CorreoEsDeConexion(*red))
                throw Exception(QStringLiteral("Imposible conectar con el servidor \"") + servidor +
                                QStringLiteral("\"\r") + e.Message());
            ShowMessageBox(QStringLiteral("Error enviando correo electrónico. \r\n") + e.ClassName() +
                               QStringLiteral(": ") + e.Message(),
                           FTituloForma, MB_OK | MB_ICONERROR);
        }
    } catch (const EUnexpectedDialog&) {
        throw;
    } catch (const Exception& e) {
        ShowMessage(e.Message());
    }
}

// Settings failures raised by EnviarMail pass through to whoever dispatches the click, whereas
// EnviarMailGuardado catches and shows them.
void TFrmNotas::BitBtnEnviarMailClick(TComponent*)
{
    EnviarMail();
}

void TFrmNotas::EnviarMailGuardado()
{
    // Only a note the server holds is mailed; settings failures are shown
    // and do not undo the save.
    try {
        // By the time this returns, failures after the settings stage have already been shown, so
        // the handler below is left with the settings ones.
        EnviarMail();
    } catch (const EUnexpectedDialog&) {
        throw;
    } catch (const Exception& e) {
        ShowMessageBox(e.Message(), FTituloForma, MB_OK | MB_ICONERROR);
    }
}
