#pragma once
// TMapiControl: hands one message, with its recipients and attached files,
// to the workstation's mail client through Simple MAPI (Sendmail), and
// reports the outcome through events and two message boxes.
//
// Sendmail builds the message (flags MAPI_RECEIPT_REQUESTED; originator
// FromName / FromAdress, class MAPI_ORIG; one recipient record per line of
// Recipients, CopyTo and BlindCopyTo in that order, classes MAPI_TO, MAPI_CC,
// MAPI_BCC, address "SMTP:" + line; one file record per line of
// AttachedFiles, position -1, file name without folder) and calls
// MAPISendMail with flags MAPI_LOGON_UI | MAPI_NEW_SESSION | MAPI_DIALOG when
// ShowDialog is set, else MAPI_DIALOG. With ResolveName the main recipients
// are resolved first (MAPIResolveName, MAPI_DIALOG); a name that does not
// resolve is left out.
//
// Results: SUCCESS_SUCCESS fires OnSuccess; MAPI_USER_ABORT OnUserAbort;
// MAPI_E_FAILURE shows "Fallo en el Envio del Correo" and MAPI_E_LOGIN_FAILURE
// "Fallo al Iniciar Session" (error boxes with OK), then OnMapiError with the
// code; any other code only OnMapiError. An empty Profile or Password is a
// login failure: the box and OnMapiError(MAPI_E_LOGIN_FAILURE), nothing sent.
// Neither value goes to the mail client. The password lives in memory only:
// it is not a published property and is never written anywhere.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "platform/core/Classes.h"
#include "platform/core/Component.h"
#include "platform/ui/ItemStrings.h"

using TMapiErrEvent = std::function<void(TComponent* Sender, int ErrorCode)>;

class TMapiControl : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Profile READ Profile WRITE SetProfile)
    Q_PROPERTY(bool ResolveName READ ResolveName WRITE SetResolveName)
    Q_PROPERTY(QString Subject READ Subject WRITE SetSubject)
    Q_PROPERTY(QString Body READ Body WRITE SetBody)
    Q_PROPERTY(QString FromName READ FromName WRITE SetFromName)
    Q_PROPERTY(QString FromAdress READ FromAdress WRITE SetFromAdress)
    Q_PROPERTY(TStrings* Recipients READ Recipients WRITE SetRecipients)
    Q_PROPERTY(TStrings* CopyTo READ CopyTo WRITE SetCopyTo)
    Q_PROPERTY(TStrings* BlindCopyTo READ BlindCopyTo WRITE SetBlindCopyTo)
    Q_PROPERTY(TStrings* AttachedFiles READ AttachedFiles WRITE SetAttachedFiles)
    Q_PROPERTY(TStrings* DisplayFileName READ DisplayFileName)
    Q_PROPERTY(bool ShowDialog READ ShowDialog WRITE SetShowDialog)
    Q_PROPERTY(bool UseAppHandle READ UseAppHandle WRITE SetUseAppHandle)
public:
    explicit TMapiControl(TComponent* AOwner = nullptr);
    ~TMapiControl() override;

    void Sendmail();
    void Reset();

    QString Profile() const { return FProfile; }
    void SetProfile(const QString& v) { FProfile = v; }
    void SetPassword(const QString& v) { FPassword = v; }
    bool HasPassword() const { return !FPassword.isEmpty(); }
    bool ResolveName() const { return FResolveName; }
    void SetResolveName(bool v) { FResolveName = v; }
    QString Subject() const { return FSubject; }
    void SetSubject(const QString& v) { FSubject = v; }
    QString Body() const { return FMailtext; }
    void SetBody(const QString& v) { FMailtext = v; }
    QString FromName() const { return FFromName; }
    void SetFromName(const QString& v) { FFromName = v; }
    QString FromAdress() const { return FFromAdress; }
    void SetFromAdress(const QString& v) { FFromAdress = v; }
    TStrings* Recipients() const { return FTOAdr.get(); }
    void SetRecipients(TStrings* v);
    TStrings* CopyTo() const { return FCCAdr.get(); }
    void SetCopyTo(TStrings* v);
    TStrings* BlindCopyTo() const { return FBCCAdr.get(); }
    void SetBlindCopyTo(TStrings* v);
    TStrings* AttachedFiles() const { return FAttachedFileName.get(); }
    void SetAttachedFiles(TStrings* v);
    TStrings* DisplayFileName() const { return FDisplayFileName.get(); }
    bool ShowDialog() const { return FShowDialog; }
    void SetShowDialog(bool v) { FShowDialog = v; }
    bool UseAppHandle() const { return FUseAppHandle; }
    void SetUseAppHandle(bool v) { FUseAppHandle = v; }

    TNotifyEvent OnUserAbort;
    TMapiErrEvent OnMapiError;
    TNotifyEvent OnSuccess;
    // The application's window handle, the parent of the mail client's dialog.
    std::uintptr_t ApplicationHandle = 0;

private:
    void Resultado(unsigned code);

    QString FProfile;
    QString FPassword;
    bool FResolveName = false;
    QString FSubject;
    QString FMailtext;
    QString FFromName;
    QString FFromAdress;
    std::unique_ptr<TStringList> FTOAdr;
    std::unique_ptr<TStringList> FCCAdr;
    std::unique_ptr<TStringList> FBCCAdr;
    std::unique_ptr<TStringList> FAttachedFileName;
    std::unique_ptr<TStringList> FDisplayFileName;
    bool FShowDialog = false;
    bool FUseAppHandle = false;
};
