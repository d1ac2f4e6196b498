/*
 * Collects a mail message in text fields and string lists and, on Sendmail, turns them into Simple
 * MAPI records for a single MAPISendMail call. The setters only store, so their order is free, but
 * profile and password must be filled before sending. Both the early login check and the real call
 * end in Resultado, which picks the message box and event. The message content survives a send
 * until Reset empties it.
 */
#include "controls/MapiControl.h"

#include <QApplication>
#include <QWidget>

#include <vector>

#include "platform/core/AnsiText.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Mapi.h"

namespace {

// The file name of a path, whichever separator it uses.
QString NombreArchivo(const QString& ruta)
{
    // lastIndexOf gives -1 for a separator that is absent, so a bare name is returned whole from
    // position 0. In "C:\docs\a.pdf" the last separator is at 7 and mid(8) gives "a.pdf".
    const int corte = int(qMax(ruta.lastIndexOf(QLatin1Char('/')), ruta.lastIndexOf(QLatin1Char('\\'))));
    return ruta.mid(corte + 1);
}

MapiRecipDesc Destinatario(const QString& linea, ULONG clase)
{
    MapiRecipDesc r;
    r.ulRecipClass = clase;
    r.lpszName = StringToAnsi(linea);
    r.lpszAddress = "SMTP:" + StringToAnsi(linea);
    return r;
}

}  // namespace

TMapiControl::TMapiControl(TComponent* AOwner)
    : TComponent(AOwner),
      FTOAdr(std::make_unique<TStringList>()),
      FCCAdr(std::make_unique<TStringList>()),
      FBCCAdr(std::make_unique<TStringList>()),
      FAttachedFileName(std::make_unique<TStringList>()),
      FDisplayFileName(std::make_unique<TStringList>())
{
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // Read once, at creation: with no active window at that moment the handle stays 0 unless a
        // caller sets it.
        if (QWidget* w = app->activeWindow())
            ApplicationHandle = std::uintptr_t(w->winId());
    }
}

TMapiControl::~TMapiControl() = default;

// Copies the lines into the control's own list, so pointers obtained from Recipients() stay valid;
// null leaves the list unchanged. The three setters below work the same way.
void TMapiControl::SetRecipients(TStrings* v)
{
    if (v)
        FTOAdr->Assign(*v);
}

void TMapiControl::SetCopyTo(TStrings* v)
{
    if (v)
        FCCAdr->Assign(*v);
}

void TMapiControl::SetBlindCopyTo(TStrings* v)
{
    if (v)
        FBCCAdr->Assign(*v);
}

void TMapiControl::SetAttachedFiles(TStrings* v)
{
    if (v)
        FAttachedFileName->Assign(*v);
}

// Profile, password, ResolveName and ShowDialog are kept, so the next message can be filled in and
// sent without setting them again.
void TMapiControl::Reset()
{
    FSubject.clear();
    FMailtext.clear();
    FFromName.clear();
    FFromAdress.clear();
    FTOAdr->Clear();
    FCCAdr->Clear();
    FBCCAdr->Clear();
    FAttachedFileName->Clear();
    FDisplayFileName->Clear();
}

void TMapiControl::Sendmail()
{
    if (FProfile.isEmpty() || FPassword.isEmpty()) {
        Resultado(MAPI_E_LOGIN_FAILURE);
        return;
    }

    MapiRecipDesc origen;
    origen.ulRecipClass = MAPI_ORIG;
    origen.lpszName = StringToAnsi(FFromName);
    origen.lpszAddress = StringToAnsi(FFromAdress);

    std::vector<MapiRecipDesc> destinatarios;
    destinatarios.reserve(FTOAdr->Count() + FCCAdr->Count() + FBCCAdr->Count());
    for (const QString& linea : *FTOAdr) {
        if (!FResolveName) {
            destinatarios.push_back(Destinatario(linea, MAPI_TO));
            continue;
        }
        MapiRecipDesc* resuelto = nullptr;
        const ULONG rc = MAPIResolveName(0, 0, StringToAnsi(linea), MAPI_DIALOG, 0, &resuelto);
        if (rc == SUCCESS_SUCCESS && resuelto) {
            MapiRecipDesc copia = *resuelto;
            copia.ulRecipClass = MAPI_TO;
            // The entry ID lives in the buffer freed below, so the copy must not go on pointing at
            // it.
            copia.ulEIDSize = 0;
            copia.lpEntryID = nullptr;
            destinatarios.push_back(copia);
        }
        MAPIFreeBuffer(resuelto);
    }
    for (const QString& linea : *FCCAdr)
        destinatarios.push_back(Destinatario(linea, MAPI_CC));
    for (const QString& linea : *FBCCAdr)
        destinatarios.push_back(Destinatario(linea, MAPI_BCC));

    // Rebuilt on each send, so names from an earlier message do not pile up.
    FDisplayFileName->Clear();
    std::vector<MapiFileDesc> archivos;
    for (const QString& linea : *FAttachedFileName) {
        const QString nombre = NombreArchivo(linea);
        FDisplayFileName->Add(nombre);
        MapiFileDesc f;
        f.nPosition = MAPI_NO_POSITION;
        f.lpszPathName = StringToAnsi(linea);
        f.lpszFileName = StringToAnsi(nombre);
        archivos.push_back(f);
    }

    MapiMessage mensaje;
    mensaje.lpszSubject = StringToAnsi(FSubject);
    mensaje.lpszNoteText = StringToAnsi(FMailtext);
    mensaje.flFlags = MAPI_RECEIPT_REQUESTED;
    mensaje.lpOriginator = &origen;
    mensaje.nRecipCount = ULONG(destinatarios.size());
    // The message only borrows these arrays: neither vector may grow or go out of scope before
    // MAPISendMail returns.
    mensaje.lpRecips = destinatarios.empty() ? nullptr : destinatarios.data();
    mensaje.nFileCount = ULONG(archivos.size());
    mensaje.lpFiles = archivos.empty() ? nullptr : archivos.data();

    const FLAGS banderas = FShowDialog ? (MAPI_LOGON_UI | MAPI_NEW_SESSION | MAPI_DIALOG) : MAPI_DIALOG;
    Resultado(MAPISendMail(0, ApplicationHandle, &mensaje, banderas, 0));
}

// Success and user abort return from inside the switch; the other codes leave it and reach
// OnMapiError, after their box if they have one.
void TMapiControl::Resultado(unsigned code)
{
    switch (code) {
        case SUCCESS_SUCCESS:
            if (OnSuccess)
                OnSuccess(this);
            return;
        case MAPI_USER_ABORT:
            if (OnUserAbort)
                OnUserAbort(this);
            return;
        case MAPI_E_FAILURE:
            MessageDlg(QStringLiteral("Fallo en el Envio del Correo"), mtError, {mbOK}, 0);
            break;
        case MAPI_E_LOGIN_FAILURE:
            MessageDlg(QStringLiteral("Fallo al Iniciar Session"), mtError, {mbOK}, 0);
            break;
        default:
            break;
    }
    if (OnMapiError)
        OnMapiError(this, int(code));
}
