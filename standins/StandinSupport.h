#pragma once
// Helpers of the stand-ins that work on the platform library: folders under
// OSTRAK_HOME reached through the Windows-path mapper, file names made safe
// from outside text, statements run through a connection's ad-hoc provider
// "DtsPTemporal", and plain modal forms built in code. The forms' widgets
// carry object names, so a test finds them under TForm::Widget() and drives
// them through the dialog service.

#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

#include "platform/core/WinPaths.h"
#include "platform/db/DBClient.h"
#include "platform/db/Params.h"
#include "platform/db/RemoteServer.h"
#include "platform/ui/Forms.h"

namespace standin {

// The local folder of a Windows folder of the suite, made when missing.
inline QString MappedFolder(const QString& windowsFolder)
{
    const QString local = MapWindowsPath(windowsFolder);
    QDir().mkpath(local);
    return local;
}

// A text fit to be one file name: letters, digits, '-', '_' and '.' kept,
// anything else (separators included) turned into '_'; never "." or "..".
inline QString SafeFileName(const QString& text)
{
    QString safe;
    for (QChar c : text)
        safe += (c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.') ? c : u'_';
    while (safe.startsWith(u'.'))
        safe[0] = u'_';
    return safe.isEmpty() ? QStringLiteral("_") : safe;
}

using TNamedValues = std::vector<std::pair<QString, QVariant>>;

// A client dataset opened on the connection's DtsPTemporal with the command
// text and its parameters.
inline std::unique_ptr<TClientDataSet> OpenTemporal(TCustomRemoteServer* server, const QString& sql,
                                                    const TNamedValues& params = {})
{
    auto cds = std::make_unique<TClientDataSet>();
    cds->SetRemoteServer(server);
    cds->SetProviderName(QStringLiteral("DtsPTemporal"));
    cds->SetCommandText(sql);
    for (const auto& [name, value] : params)
        cds->Params().ParamByName(name)->SetValue(value);
    cds->Open();
    return cds;
}

struct TFormFree {
    void operator()(TForm* form) const { form->Free(); }
};
using TFormPtr = std::unique_ptr<TForm, TFormFree>;

// A form with a vertical layout; widgets go into Layout(form).
inline TFormPtr MakeForm(const QString& name, const QString& caption)
{
    TFormPtr form(TForm::Create<TForm>(nullptr));
    form->SetName(name);
    form->SetCaption(caption);
    auto* layout = new QVBoxLayout(form->Widget());
    layout->setObjectName(QStringLiteral("Layout"));
    return form;
}

inline QVBoxLayout* Layout(TForm* form)
{
    return form->Widget()->findChild<QVBoxLayout*>(QStringLiteral("Layout"));
}

// An OK/Cancel row: Cancel closes with mrCancel; OK runs accept, which sets
// the modal result when the form's contents are acceptable.
template <typename F>
QPushButton* AddOkCancel(TForm* form, const QString& okCaption, F accept)
{
    auto* box = new QDialogButtonBox(form->Widget());
    auto* ok = box->addButton(okCaption, QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("BtnAceptar"));
    auto* cancel = box->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("BtnCancelar"));
    QObject::connect(ok, &QPushButton::clicked, form->Widget(),
                     [form, accept] { SafeCall([&] { accept(); }); });
    QObject::connect(cancel, &QPushButton::clicked, form->Widget(),
                     [form] { form->SetModalResult(mrCancel); });
    Layout(form)->addWidget(box);
    return ok;
}

}  // namespace standin
