// Stand-in of the maker's report library. MostrarPantalla shows a modal
// report manager ("Administrador de Reportes") listing the stored reports
// (*.fr3, the report engine's own stored form) of C:\OSTRAK\Reportes under
// OSTRAK_HOME, by name. "Abrir" loads the chosen one into the report engine
// and shows its preview, modally; a file the engine refuses or cannot lay
// out gives an error box naming it and the manager stays open. "Cerrar"
// ends the call. Each call and each report opened go to the stand-in
// journal.
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>

#include "platform/office/frxClass.h"
#include "platform/ui/Dialogs.h"
#include "standins/StandinJournal.h"
#include "standins/StandinSupport.h"

namespace {

QString ReportFolder()
{
    return standin::MappedFolder(QStringLiteral("C:\\OSTRAK\\Reportes"));
}

void OpenReport(const QString& file)
{
    standin::Journal("ReportLib", "Abrir", {QFileInfo(file).fileName()});
    TfrxReport report;
    try {
        report.LoadFromFile(file);
        report.ShowReport();
    } catch (const EUnexpectedDialog&) {
        throw;
    } catch (const Exception& e) {
        ShowMessageBox(QStringLiteral("No se pudo abrir el reporte %1:\n%2")
                           .arg(QFileInfo(file).fileName(), e.Message()),
                       QStringLiteral("Administrador de Reportes"), MB_OK | MB_ICONERROR);
    }
}

}  // namespace

STANDIN_EXPORT void MostrarPantalla()
{
    standin::Journal("ReportLib", "MostrarPantalla", {});
    const QString folder = ReportFolder();
    standin::TFormPtr form =
        standin::MakeForm(QStringLiteral("FrmReportes"), QStringLiteral("Administrador de Reportes"));
    TForm* f = form.get();
    auto* label = new QLabel(QStringLiteral("Reportes guardados:"), f->Widget());
    auto* list = new QListWidget(f->Widget());
    list->setObjectName(QStringLiteral("LstReportes"));
    const QStringList files =
        QDir(folder).entryList({QStringLiteral("*.fr3")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& file : files)
        list->addItem(file);
    auto* open = new QPushButton(QStringLiteral("&Abrir"), f->Widget());
    open->setObjectName(QStringLiteral("BtnAbrir"));
    auto* close = new QPushButton(QStringLiteral("&Cerrar"), f->Widget());
    close->setObjectName(QStringLiteral("BtnCerrar"));
    QObject::connect(open, &QPushButton::clicked, f->Widget(), [f, list, folder] {
        SafeCall(
            [&] {
                if (!list->currentItem()) {
                    ShowMessageBox(QStringLiteral("Elija un reporte de la lista."),
                                   QStringLiteral("Administrador de Reportes"), MB_OK | MB_ICONINFORMATION);
                    return;
                }
                OpenReport(folder + u'/' + list->currentItem()->text());
            },
            f);
    });
    QObject::connect(close, &QPushButton::clicked, f->Widget(), [f] { f->SetModalResult(mrClose); });
    standin::Layout(f)->addWidget(label);
    standin::Layout(f)->addWidget(list);
    standin::Layout(f)->addWidget(open);
    standin::Layout(f)->addWidget(close);
    f->ShowModal();
}
