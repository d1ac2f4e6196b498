/*
 * Shows a read-only grid of a fixed set of packages with the folder, version and date of each.
 * Every time the form is shown, the in-memory dataset behind the grid is emptied and refilled, one
 * row per package. Each name is resolved to a library file, which is opened through the dynamic
 * loader to learn its folder; version and date are then read from the file there. A package that
 * cannot be found, opened or placed in a folder gets no row.
 */
#include "formsvc/UDlgDependInfo.h"

#include <QFile>
#include <QFileInfo>

#include <climits>
#include <dlfcn.h>
#include <link.h>

#include "formsvc/VersionInfo.h"
#include "platform/core/DynLibs.h"
#include "platform/db/DBClient.h"
#include "platform/db/DataSource.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/ui/StdControls.h"

namespace {

// The folder a loaded module came from, with a trailing separator; "" when
// the loader cannot tell.
QString ModuleFolder(void* handle)
{
    // dlinfo takes no buffer size for the origin, so the array must have room for a full path
    // beforehand.
    char origin[PATH_MAX + 1] = {};
    if (dlinfo(handle, RTLD_DI_ORIGIN, origin) != 0 || origin[0] == 0)
        return QString();
    QString folder = QFile::decodeName(origin);
    // The caller appends the file name directly: "/opt/lib" becomes "/opt/lib/", while "/" stays
    // as it is.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

}  // namespace

TDlgDependInfo::TDlgDependInfo(TComponent* AOwner) : TForm(AOwner)
{
    SetName(QStringLiteral("DlgDependInfo"));
    SetCaption(QStringLiteral("Librerías Vinculadas"));
    SetBounds(0, 0, 720, 300);

    m_cds = new TClientDataSet(this);
    m_cds->SetName(QStringLiteral("CdsDependInfo"));
    struct Column {
        const char* name;
        int size;
        const char* label;
        int width;
    };
    const Column columns[] = {{"LIB_NOMB", 255, "Nombre", 20},
                              {"LIB_FILE", 1024, "Ruta", 40},
                              {"LIB_VERS", 80, "Versión", 14},
                              {"LIB_FECH", 80, "Fecha", 24}};
    for (const Column& c : columns)
        m_cds->FieldDefs().Add(QString::fromUtf8(c.name), ftString, c.size);
    // The definitions must be complete by now, and the fields looked up below exist only after
    // this call.
    m_cds->CreateDataSet();
    for (const Column& c : columns) {
        TField* f = m_cds->FieldByName(QString::fromUtf8(c.name));
        f->SetDisplayLabel(QString::fromUtf8(c.label));
        f->SetDisplayWidth(c.width);
    }

    m_source = new TDataSource(this);
    m_source->SetName(QStringLiteral("DtsDependInfo"));
    m_source->SetDataSet(m_cds);

    m_grid = new TDBGrid(this);
    m_grid->SetName(QStringLiteral("DBGDependInfo"));
    m_grid->SetParent(this);
    m_grid->SetBounds(4, 4, 712, 252);
    m_grid->SetReadOnly(true);
    m_grid->SetDataSource(m_source);

    m_ok = new TBitBtn(this);
    m_ok->SetName(QStringLiteral("BtnOk"));
    m_ok->SetParent(this);
    m_ok->SetKind(bkOK);
    m_ok->SetBounds(636, 264, 80, 28);

    OnShow = [this](TComponent*) { MostrarInfoDependencias(); };
}

TDlgDependInfo::~TDlgDependInfo() = default;

const QStringList& TDlgDependInfo::Paquetes()
{
    static const QStringList names = {QStringLiteral("DsComps"),    QStringLiteral("RtComps"),
                                      QStringLiteral("MasterComp"), QStringLiteral("MasterSolo"),
                                      QStringLiteral("ProcBase"),   QStringLiteral("ProcForm"),
                                      QStringLiteral("RepParams")};
    return names;
}

void TDlgDependInfo::MostrarInfoDependencias()
{
    m_cds->EmptyDataSet();
    for (const QString& paquete : Paquetes()) {
        const TDependInfo info = getLibraryInfo(paquete);
        // An empty folder is the failure signal, covering a failed search, a failed load and an
        // unknown origin, even if the file name was filled in.
        if (info.Ruta.trimmed().isEmpty())
            continue;
        if (m_cds->State() == dsEdit || m_cds->State() == dsInsert)
            m_cds->Cancel();
        m_cds->Append();
        m_cds->FieldByName(QStringLiteral("LIB_NOMB"))->SetAsString(info.FileName);
        m_cds->FieldByName(QStringLiteral("LIB_FILE"))->SetAsString(info.Ruta);
        m_cds->FieldByName(QStringLiteral("LIB_VERS"))->SetAsString(info.Version);
        m_cds->FieldByName(QStringLiteral("LIB_FECH"))->SetAsString(info.Fecha);
        m_cds->Post();
    }
    // Appending leaves the cursor on the last row.
    m_cds->First();
}

TDependInfo TDlgDependInfo::getLibraryInfo(const QString& FileName)
{
    TDependInfo result;
    const QString path = FindLibraryFile(FileName);
    if (path.isEmpty())
        return result;
    const QByteArray encoded = QFile::encodeName(path);
    // RTLD_NOLOAD yields a handle only if the library is already in the process; otherwise the
    // second dlopen really loads it, running its initializers.
    void* handle = dlopen(encoded.constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        handle = dlopen(encoded.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return result;
    result.FileName = QFileInfo(path).fileName();
    result.Ruta = ModuleFolder(handle);
    // Both assignments follow the read, so an Exception leaves version and date empty together.
    try {
        const TEXEVersionData data = GetEXEVersionData(result.Ruta + result.FileName);
        result.Version = data.FileVersion;
        result.Fecha = data.DateModified;
    } catch (const Exception&) {
        // The version stays unknown; the package is still listed.
    }
    // Releases the one reference taken by whichever dlopen succeeded; a library that was already
    // loaded stays loaded.
    dlclose(handle);
    return result;
}
